#pragma once

#include "LnCoshTail.h"
#include "Saturate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tandrel::dsp
{

// The hyperbolic tangent with first-order antiderivative antialiasing: each output is the mean of
// tanh over the straight line from the previous input to this one, (F(u1) - F(u0)) / (u1 - u0)
// with F(u) = ln cosh u, so what the curve adds above the rate is mostly filtered away rather than
// folded back. That mean is a two-sample average of anything the curve leaves straight: half a
// sample late and a little dull at the top. An 8-tap correction, flat to the eighth power of the
// frequency, restores the top and makes it 4 samples late in all; at four times the rate that is
// ADAA_LATENCY samples of the rate itself. Up to MAX samples go through in one call.
inline constexpr int ADAA_LATENCY = 1;

struct Adaa
{
    static constexpr int MAX = 128;
    static constexpr int TAPS = 8;

    void clear() noexcept
    {
        u0 = 0.0;
        g0 = TAIL_AT_0;
        mean.fill (0.0);
    }

    // n samples of u become tanh in place, antialiased and corrected.
    void run (double* u, int n) noexcept
    {
        double* const y = mean.data() + TAPS - 1;
        lnCoshTails (u, tails.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // ln cosh u = |u| + ln (1 + e^(-2|u|)) - ln 2: the difference taken a part at a time keeps
            // it exact for large u, and ln 2 drops out. Inputs too close for the quotient to be
            // precise take the curve at their middle, which is the same mean to within their
            // distance squared.
            double const x = u[i], a = std::abs (x), g = tails[(size_t) i], du = x - u0;
            y[i] = std::abs (du) > CLOSE ? ((a - std::abs (u0)) + (g - g0)) / du : saturate (0.5 * (x + u0));
            u0 = x;
            g0 = g;
        }
        for (int i = 0; i < n; ++i)
        {
            double const* const m = y + i;
            u[i] = (93.0 * (m[-3] + m[-4]) - 37.0 * (m[-2] + m[-5]) + 9.0 * (m[-1] + m[-6]) - (m[0] + m[-7])) * (1.0 / 128.0);
        }
        std::copy (mean.data() + n, mean.data() + n + TAPS - 1, mean.data());
    }

private:
    static constexpr double CLOSE = 1e-4;

    // ln (1 + e^(-2a)) at a = 0.
    static constexpr double TAIL_AT_0 = 0.69314718055994530942;

    double u0 = 0.0, g0 = TAIL_AT_0;
    std::array<double, TAPS - 1 + MAX> mean {};
    std::array<double, MAX> tails {};
};

} // namespace tandrel::dsp
