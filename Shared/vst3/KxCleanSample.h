#pragma once

#include <algorithm>
#include <cmath>

namespace kx
{

constexpr double sampleLimit = 64.0;   // no cleaned sample is louder than this
constexpr double sampleDust = 1e-20;   // below this a sample is denormal dust

// What any incoming sample becomes before it is used: NaN and dust become silence, anything hotter
// than the limit (infinities too) is held at it.
inline double cleanSample (float x) noexcept
{
    double const v = x;
    if (! (std::abs (v) >= sampleDust))
        return 0.0;
    return std::clamp (v, -sampleLimit, sampleLimit);
}

} // namespace kx
