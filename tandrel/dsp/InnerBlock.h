#pragma once

#include <algorithm>
#include <cmath>

namespace tandrel::dsp
{

// The longest inner block: the board runs its chain in steps of this many samples.
inline constexpr int INNER_MAX = 32;

// What every stage is handed for one inner block (at most 32 samples) of the chain: its samples in
// place, the block's glide and fade coefficients, and the board's settings.
struct InnerBlock
{
    double* L;
    double* R;
    int m;              // samples in this block
    double kc;          // 20 ms glide coefficient for m samples
    double ks;          // 60 ms glide coefficient for m samples
    double fstep;       // how far a switch fade moves in m samples
    double fs;
    float const* p;     // the board's settings, by position

    double at (int pos) const noexcept { return p[pos]; }
    bool on (int pos) const noexcept { return p[pos] > 0.5f; }

    // A choice's option: the nearest whole number, limited to 0 ... last.
    int choice (int pos, int last) const noexcept
    {
        double const v = p[pos];
        return v >= 0.5 ? std::min (last, (int) std::lround (std::min (v, (double) last))) : 0;
    }
};

} // namespace tandrel::dsp
