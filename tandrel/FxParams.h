#pragma once

#include "FxSettings.h"

#include "../Shared/vst3/KxParamSpec.h"

#include <vector>

namespace fxp
{

// The board's settings as host parameters: a new copy of the 43 entries, in position order.
std::vector<kx::ParamSpec> list();

} // namespace fxp
