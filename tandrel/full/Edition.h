#pragma once

#include "../../Shared/vst3/KxConfig.h"
#include "../../Shared/vst3/KxPresetFormat.h"

// "Lumenor Tandrel": the whole board, every one of its 43 settings a host parameter.
namespace tandrel::full
{

// The edition as the shell sees it: the board's settings in the board's order under names that
// tell them apart in a host's list, its page and the board as its engine.
kx::Config edition();

// The factory presets of the edition's page file presets.json, read against the description's
// parameters and its bypass.
kx::presetFormat::Parsed factoryPresets (kx::Config const& description);

} // namespace tandrel::full
