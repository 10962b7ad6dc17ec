#pragma once

#include "Stereo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tandrel::dsp
{

// The two memories of one biquad, kept by whoever runs it (one set per side and per filter).
using BiquadMemory = std::array<double, 2>;

// The same for both sides at once.
using StereoBiquadMemory = std::array<Stereo, 2>;

// A second-order section in transposed direct form II, normalised by a0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static Biquad lowPass (double hz, double q, double fs) noexcept { return design (hz, q, fs, false); }
    static Biquad highPass (double hz, double q, double fs) noexcept { return design (hz, q, fs, true); }

    double operator() (double x, BiquadMemory& z) const noexcept
    {
        double const y = b0 * x + z[0];
        z[0] = b1 * x - a1 * y + z[1];
        z[1] = b2 * x - a2 * y;
        return y;
    }

    // Both sides through the same filter, each the same arithmetic as alone.
    Stereo operator() (Stereo x, StereoBiquadMemory& z) const noexcept
    {
        Stereo const y = b0 * x + z[0];
        z[0] = b1 * x - a1 * y + z[1];
        z[1] = b2 * x - a2 * y;
        return y;
    }

private:
    static Biquad design (double hz, double q, double fs, bool high) noexcept
    {
        double const w = 2.0 * std::numbers::pi * std::clamp (hz, 5.0, 0.45 * fs) / fs;
        double const c = std::cos (w);
        double const alpha = std::sin (w) / (2.0 * q);
        double const a0 = 1.0 + alpha;

        Biquad f;
        f.b0 = f.b2 = (high ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        f.b1 = (high ? -(1.0 + c) : (1.0 - c)) / a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
};

} // namespace tandrel::dsp
