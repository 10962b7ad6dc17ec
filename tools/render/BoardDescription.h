#pragma once

#include "Shared/vst3/KxConfig.h"

namespace render
{

// The full board as an edition of its own: every one of its 43 settings is a host parameter, and
// the engine is the board itself, so that a render can reach any setting.
kx::Config boardDescription();

} // namespace render
