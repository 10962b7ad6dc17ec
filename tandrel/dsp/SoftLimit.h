#pragma once

#include "Saturate.h"

#include <cmath>

namespace tandrel::dsp
{

// The safety inside a feedback loop: untouched up to twice full scale, never past three times,
// so no setting can make a loop run away. A value that is not a number stays one, for the
// board's runaway check to find.
inline double lim (double x) noexcept
{
    double const m = std::abs (x);
    return m <= 2.0 ? x : std::copysign (2.0 + saturate (m - 2.0), x);
}

} // namespace tandrel::dsp
