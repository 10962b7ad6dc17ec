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
    double const kept = std::abs (v) >= sampleDust ? v : 0.0;   // NaN compares false
    return std::clamp (kept, -sampleLimit, sampleLimit);
}

// Two neighbouring samples in one vector register.
using SamplePair = double __attribute__ ((vector_size (16)));

inline SamplePair magnitude (SamplePair v) noexcept { return v < 0.0 ? -v : v; }

// Two samples cleaned at once, each exactly as cleanSample does it, with no branch.
inline SamplePair cleanSamples (float a, float b) noexcept
{
    SamplePair const v { a, b };
    SamplePair const none {}, limit = none + sampleLimit;
    SamplePair const kept = magnitude (v) >= sampleDust ? v : none;   // NaN compares false
    SamplePair const low = kept < -limit ? -limit : kept;
    return low > limit ? limit : low;
}

} // namespace kx
