#pragma once

#include <cmath>

namespace tandrel::dsp
{

// How far down a sound counts as gone: 90 dB.
inline constexpr double RING_DOWN_DB = 90.0;

// How long a loop rings until it is RING_DOWN_DB down: each pass takes `passSeconds` and keeps
// `gain` of the sound, and the last pass is still heard once it has gone round.
inline double ringSeconds (double passSeconds, double gain) noexcept
{
    double const g = std::abs (gain);
    if (! (g > 0.0))
        return passSeconds;
    double const passes = RING_DOWN_DB / (-20.0 * std::log10 (std::min (g, 0.999)));
    return passSeconds * (1.0 + passes);
}

// How long a one-pole memory with its corner at `hz` takes to fall RING_DOWN_DB.
inline double decaySeconds (double hz) noexcept
{
    return RING_DOWN_DB / 20.0 * std::log (10.0) / (2.0 * 3.141592653589793 * hz);
}

} // namespace tandrel::dsp
