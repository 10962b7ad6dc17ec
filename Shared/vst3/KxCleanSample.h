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

// |v| on each side: the sign bit cleared.
inline SamplePair magnitude (SamplePair v) noexcept
{
    using Bits = long long __attribute__ ((vector_size (16)));
    return (SamplePair) ((Bits) v & ~(Bits) SamplePair { -0.0, -0.0 });
}

// v held at or above `floor` (and at or below `ceiling`) on each side; a NaN stays. Written so that
// each is the one vector instruction it is on x86-64, which the compiler does not find by itself.
inline SamplePair atLeast (SamplePair v, SamplePair floor) noexcept
{
   #if defined (__SSE2__)
    return __builtin_ia32_maxpd (floor, v);
   #else
    return v < floor ? floor : v;
   #endif
}

inline SamplePair atMost (SamplePair v, SamplePair ceiling) noexcept
{
   #if defined (__SSE2__)
    return __builtin_ia32_minpd (ceiling, v);
   #else
    return ceiling < v ? ceiling : v;
   #endif
}

// Two samples cleaned at once, each exactly as cleanSample does it, with no branch.
inline SamplePair cleanSamples (float a, float b) noexcept
{
    SamplePair const v { a, b };
    SamplePair const none {}, limit = none + sampleLimit;
    SamplePair const kept = magnitude (v) >= sampleDust ? v : none;   // NaN compares false
    return atMost (atLeast (kept, -limit), limit);
}

} // namespace kx
