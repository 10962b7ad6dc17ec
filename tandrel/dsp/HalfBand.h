#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tandrel::dsp
{

// A half-band low-pass of 2M + 1 taps (M odd) at twice a rate: the middle tap is 1/2 and every
// other tap is 0, so only the J = (M + 1) / 2 taps each side at odd distances from the middle are
// kept, c[j] at distance 2j + 1. Designed as a Kaiser-windowed sinc and scaled so that the kept taps
// sum to exactly 1/2 a side (unity at DC). Only sums, products, quotients and square roots go into
// it, so every build of it (the plug-in's, the preview's WebAssembly) comes out with the very same
// taps.
template <int M>
struct HalfBand
{
    static_assert (M > 0 && M % 2 == 1);

    static constexpr int J = (M + 1) / 2;
    static constexpr int D = (M - 1) / 2;   // a sample at the low rate runs D + 1/2 late through it

    std::array<double, J> c {};

    explicit HalfBand (double beta) noexcept
    {
        double const whole = besselI0 (beta);
        double sum = 0.0;
        for (int j = 0; j < J; ++j)
        {
            double const k = 2 * j + 1, r = k / M;
            double const window = besselI0 (beta * std::sqrt (1.0 - r * r)) / whole;
            c[(size_t) j] = ((j & 1) != 0 ? -1.0 : 1.0) / (std::numbers::pi * k) * window;
            sum += c[(size_t) j];
        }
        for (auto& tap : c)
            tap *= 0.25 / sum;
    }

    // The taps' share of n outputs in a row: out[i] pairs the samples either side of x[i], as far
    // as M places back from the newest one in reach. Eight outputs at a time side by side in four
    // vector registers, each summed there in the order of its taps and stored once; the last few
    // one at a time, in the same order.
    void branches (double const* x, int n, double* out) const noexcept
    {
        int i = 0;
        for (; i + GROUP <= n; i += GROUP)
        {
            std::array<Pair, GROUP / 2> sum {};
            for (int j = 0; j < J; ++j)
            {
                double const cj = c[(size_t) j];
                double const* const a = x + i + j;
                double const* const b = x + i - 1 - j;
                for (size_t k = 0; k < sum.size(); ++k)
                    sum[k] += cj * (pairAt (a + 2 * k) + pairAt (b + 2 * k));
            }
            std::memcpy (out + i, sum.data(), sizeof (sum));
        }
        for (; i < n; ++i)
        {
            double sum = 0.0;
            for (int j = 0; j < J; ++j)
                sum += c[(size_t) j] * (x[i + j] + x[i - 1 - j]);
            out[i] = sum;
        }
    }

private:
    static constexpr int GROUP = 8;

    using Pair = double __attribute__ ((vector_size (16)));   // two neighbouring outputs

    static Pair pairAt (double const* p) noexcept
    {
        Pair v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    // The modified Bessel function of the first kind, order 0, from its power series.
    static double besselI0 (double x) noexcept
    {
        double const h = x / 2.0;
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200; ++k)
        {
            term *= h / k;
            double const add = term * term;
            sum += add;
            if (add < sum * 1e-20)
                break;
        }
        return sum;
    }
};

} // namespace tandrel::dsp
