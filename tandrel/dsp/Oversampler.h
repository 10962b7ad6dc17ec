#pragma once

#include "HalfBand.h"

#include <algorithm>
#include <array>

namespace tandrel::dsp
{

// Four times the rate and back, in two half-band stages each way, for a curve that would alias at
// the rate itself. Up, each stage puts a filtered sample between every two; down, each filters and
// keeps every other one. Up and down, the stages make M1 + M2 / 2 samples of delay; the last one
// keeps the phase that takes half a sample of it back, so that it is a whole number: OS_LATENCY.
// Up to MAX samples at the rate go through in one call; histories carry from call to call.
inline constexpr int OS_LATENCY = 80;

struct Oversampler
{
    static constexpr int MAX = 32;
    static constexpr int M1 = 73, M2 = 15;      // the first stage's half length, the second's
    static_assert (M1 + (M2 - 1) / 2 == OS_LATENCY);

    Oversampler() : one (9.0), two (8.0) {}

    void clear() noexcept
    {
        in1.fill (0.0);
        in2.fill (0.0);
        even2.fill (0.0);
        odd2.fill (0.0);
        even1.fill (0.0);
        odd1.fill (0.0);
    }

    // n samples at the rate become 4 n in x4.
    void up (double const* x, int n, double* x4) noexcept
    {
        std::copy_n (x, n, in1.data() + M1);
        interpolate (one, in1.data() + M1, n, up2.data());
        keep (in1, M1, n);

        std::copy_n (up2.data(), 2 * n, in2.data() + M2);
        interpolate (two, in2.data() + M2, 2 * n, x4);
        keep (in2, M2, 2 * n);
    }

    // 4 n samples in x4 come back as n at the rate in y.
    void down (double const* x4, int n, double* y) noexcept
    {
        for (int t = 0; t < 2 * n; ++t)
        {
            even2[(size_t) (M2 + t)] = x4[2 * t];
            odd2[(size_t) (M2 + t)] = x4[2 * t + 1];
        }
        // Even samples through the taps, odd ones through the middle.
        two.branches (even2.data() + M2 - HalfBand<M2>::D, 2 * n, sums.data());
        for (int t = 0; t < 2 * n; ++t)
        {
            double const v = 0.5 * odd2[(size_t) (M2 + t - HalfBand<M2>::D - 1)] + sums[(size_t) t];
            (t % 2 == 0 ? even1 : odd1)[(size_t) (M1 + t / 2)] = v;
        }
        keep (even2, M2, 2 * n);
        keep (odd2, M2, 2 * n);

        // Here the other phase: odd samples through the taps, even ones through the middle.
        one.branches (odd1.data() + M1 - HalfBand<M1>::D, n, sums.data());
        for (int t = 0; t < n; ++t)
            y[t] = 0.5 * even1[(size_t) (M1 + t - HalfBand<M1>::D)] + sums[(size_t) t];
        keep (even1, M1, n);
        keep (odd1, M1, n);
    }

private:
    // x holds n new samples, the M before them in reach; out gets 2 n.
    template <int M>
    void interpolate (HalfBand<M> const& f, double const* x, int n, double* out) noexcept
    {
        f.branches (x - HalfBand<M>::D, n, sums.data());
        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = 2.0 * sums[(size_t) i];
            out[2 * i + 1] = x[i - HalfBand<M>::D];
        }
    }

    // The last `history` samples go to the front, for the next call.
    template <size_t N>
    static void keep (std::array<double, N>& line, int history, int n) noexcept
    {
        std::copy (line.data() + n, line.data() + n + history, line.data());
    }

    HalfBand<M1> one;
    HalfBand<M2> two;
    std::array<double, M1 + MAX> in1 {}, even1 {}, odd1 {};
    std::array<double, M2 + 2 * MAX> in2 {}, even2 {}, odd2 {};
    std::array<double, 2 * MAX> up2 {}, sums {};
};

} // namespace tandrel::dsp
