#pragma once

#include "../Shared/vst3/KxLite.h"

namespace tandrel
{

// The edition's recipe for the board: every setting at the list's default, the effects this
// edition does not offer and tempo sync held off, and the eight host parameters linked in order.
kx::Lite liteRecipe();

} // namespace tandrel
