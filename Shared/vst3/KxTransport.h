#pragma once

#include "KxHostInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kx
{

// The block's transport as engines see it: what the play head gives within sane limits, the
// defaults for everything else (and for everything when there is no play head or no position).
HostInfo hostInfoFrom (juce::AudioPlayHead const* playHead);

} // namespace kx
