#pragma once

#include <cmath>
#include <numbers>

namespace tandrel::dsp
{

// Coefficient of a one-pole low-pass, z += a (x - z), with its corner at hz.
inline double onePole (double hz, double fs) noexcept
{
    return 1.0 - std::exp (-2.0 * std::numbers::pi * hz / fs);
}

// Puts a single smoother's memory to rest once it has shrunk towards nothing.
inline void settle (double& z) noexcept
{
    if (std::abs (z) < 1e-20)
        z = 0.0;
}

} // namespace tandrel::dsp
