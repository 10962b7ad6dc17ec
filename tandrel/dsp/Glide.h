#pragma once

#include <cmath>

namespace tandrel::dsp
{

// One step of a one-pole glide towards its target, landing on it once within eps (so a glide
// that has arrived stays bit-exact and costs nothing downstream).
inline double glide (double cur, double target, double k, double eps) noexcept
{
    double const v = cur + (target - cur) * k;
    return std::abs (target - v) < eps ? target : v;
}

// The coefficient that moves a glide with time constant `seconds` through one step of `samples`.
inline double glideCoeff (double samples, double seconds, double fs) noexcept
{
    return 1.0 - std::exp (-samples / (seconds * fs));
}

// The S-curve of every switch: 0 -> 0, 1 -> 1, flat at both ends.
inline double ease (double f) noexcept
{
    return f * f * (3.0 - 2.0 * f);
}

} // namespace tandrel::dsp
