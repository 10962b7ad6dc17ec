#pragma once

#include <cmath>

namespace tandrel::dsp
{

// A left and a right value worked on together: one SSE2 register on the baseline x86-64 target,
// each operation the very same IEEE operation as on either side alone, so the sound is unchanged.
using Stereo = double __attribute__ ((vector_size (16)));

inline Stereo stereo (double l, double r) noexcept { return Stereo { l, r }; }

// Ramp, for both sides at once.
struct StereoRamp
{
    Stereo v;
    Stereo dv;

    StereoRamp (Stereo from, Stereo to, int m) noexcept : v (from), dv ((to - from) / (double) m) {}

    Stereo next() noexcept { return v += dv; }

    // What sample i of the block sees, worked out directly (no chain from one sample to the next).
    Stereo at (int i) const noexcept { return v + (double) (i + 1) * dv; }
};

} // namespace tandrel::dsp
