#pragma once

#include "Saturate.h"
#include "Stereo.h"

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

// The same on both sides of a loop: nearly always both are well inside it.
inline Stereo lim (Stereo v) noexcept
{
    if (std::abs (v[0]) <= 2.0 && std::abs (v[1]) <= 2.0)
        return v;
    return stereo (lim (v[0]), lim (v[1]));
}

} // namespace tandrel::dsp
