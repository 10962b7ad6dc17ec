#pragma once

#include <cmath>
#include <numbers>

namespace tandrel::dsp
{

struct MixGains
{
    double dry, wet;
};

// An effect's own MIX on an equal-power law: 0 % is the plain sound alone, exactly; 50 % puts
// both paths at -3 dB, where a comb or a notch is deepest.
inline MixGains equalPower (double mixPercent) noexcept
{
    double const angle = mixPercent / 100.0 * std::numbers::pi / 2.0;
    return { std::cos (angle), std::sin (angle) };
}

} // namespace tandrel::dsp
