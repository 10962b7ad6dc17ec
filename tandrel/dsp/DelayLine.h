#pragma once

#include "Stereo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tandrel::dsp
{

// Lines are powers of two, at least 256 samples and at least the wanted length.
inline int lineSize (double wanted) noexcept
{
    int size = 256;
    while (size < wanted)
        size *= 2;
    return size;
}

// A circular line of 32-bit samples; positions wrap with the mask. Sized (and so allocated) only
// when the board starts.
struct DelayLine
{
    std::vector<float> s;
    int mask = 0;

    void allocate (double wanted)
    {
        s.assign ((size_t) lineSize (wanted), 0.0f);
        mask = (int) s.size() - 1;
    }

    void clear() noexcept { std::fill (s.begin(), s.end(), 0.0f); }

    float& operator[] (int i) noexcept { return s[(size_t) (i & mask)]; }
    double operator[] (int i) const noexcept { return s[(size_t) (i & mask)]; }
};

// The line read d samples back from the newest sample at w: four-point Hermite between whole
// samples, a straight line under one sample (nothing newer exists), exact on whole samples.
inline double rd (DelayLine const& line, int w, double d) noexcept
{
    // Delays are kept inside the line by design; a value that is not a number still must not index
    // outside it (the board's runaway check clears it at the end of the block). Written as
    // comparisons, NaN giving 0, so that no library call sits in the per-sample path.
    double const longest = line.mask - 3;
    d = d > 0.0 ? d : 0.0;
    d = d < longest ? d : longest;

    int const i = (int) d;
    double const f = d - i;
    double const y0 = line[w - i];
    if (f == 0.0)
        return y0;

    double const y1 = line[w - i - 1];
    if (i == 0)
        return y0 + f * (y1 - y0);

    double const ym = line[w - i + 1];
    double const y2 = line[w - i - 2];
    double const c1 = 0.5 * (y1 - ym);
    double const c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    double const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// Two lines of one size read d samples back at once, the same delay on each side: the same
// arithmetic as two single reads, the positions worked out once and both sides in one vector.
inline Stereo rd (DelayLine const& left, DelayLine const& right, int w, double d) noexcept
{
    double const longest = left.mask - 3;
    d = d > 0.0 ? d : 0.0;
    d = d < longest ? d : longest;

    int const i = (int) d;
    double const f = d - i;
    auto const at = [&] (int k) { return stereo (left[k], right[k]); };
    Stereo const y0 = at (w - i);
    if (f == 0.0)
        return y0;

    Stereo const y1 = at (w - i - 1);
    if (i == 0)
        return y0 + f * (y1 - y0);

    Stereo const ym = at (w - i + 1);
    Stereo const y2 = at (w - i - 2);
    Stereo const c1 = 0.5 * (y1 - ym);
    Stereo const c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    Stereo const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// Two lines of one size read at a delay each: both sides' interpolation in one vector. A read on
// a whole sample or under one sample, rare while delays move, is taken side by side.
inline Stereo rd (DelayLine const& left, DelayLine const& right, int w, Stereo d) noexcept
{
    double const longest = left.mask - 3;
    double const dl = d[0] > 0.0 ? (d[0] < longest ? d[0] : longest) : 0.0;
    double const dr = d[1] > 0.0 ? (d[1] < longest ? d[1] : longest) : 0.0;

    int const il = (int) dl, ir = (int) dr;
    Stereo const f = stereo (dl - il, dr - ir);
    if (f[0] == 0.0 || f[1] == 0.0 || il == 0 || ir == 0)
        return stereo (rd (left, w, dl), rd (right, w, dr));

    auto const at = [&] (int k) { return stereo (left[w - il + k], right[w - ir + k]); };
    Stereo const ym = at (1), y0 = at (0), y1 = at (-1), y2 = at (-2);
    Stereo const c1 = 0.5 * (y1 - ym);
    Stereo const c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    Stereo const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// The four-point cubic of rd through ym, y0, y1, y2 (newest first) at f, its coefficients shared
// out so that fewer operations make them, and summed in two halves that wait on each other less.
inline Stereo cubic (Stereo ym, Stereo y0, Stereo y1, Stereo y2, Stereo f) noexcept
{
    Stereo const c1 = 0.5 * (y1 - ym);
    Stereo const v = y0 - y1;
    Stereo const w1 = c1 + v;
    Stereo const c3 = w1 + v + 0.5 * (y2 - y0);
    Stereo const minusC2 = w1 + c3;
    return (c1 * f + y0) + (c3 * f - minusC2) * (f * f);
}

using Whole = int __attribute__ ((vector_size (8)));

// As rd above for delays that the caller keeps at least 1 and at most the line's size less 5
// samples: no clamp, and the four samples of a side, side by side in memory but where the line
// wraps, are taken without a mask each. On a whole sample the cubic gives y0.
inline Stereo rdInside (DelayLine const& left, DelayLine const& right, int w, Stereo d) noexcept
{
    Whole const i = __builtin_convertvector (d, Whole);
    Stereo const f = d - __builtin_convertvector (i, Stereo);

    int const ql = (w - i[0] - 2) & left.mask, qr = (w - i[1] - 2) & right.mask;
    if (ql <= left.mask - 3 && qr <= right.mask - 3) [[likely]]
    {
        float const* const pl = left.s.data() + ql;
        float const* const pr = right.s.data() + qr;
        return cubic (stereo (pl[3], pr[3]), stereo (pl[2], pr[2]), stereo (pl[1], pr[1]), stereo (pl[0], pr[0]), f);
    }
    auto const at = [&] (int k) { return stereo (left[ql + k], right[qr + k]); };
    return cubic (at (3), at (2), at (1), at (0), f);
}

struct StereoPair
{
    Stereo first, second;
};

// Two samples' reads, exactly as rdInside gives them: the first at position w and delays d0, the
// second at w + 1 and d1. While each side's two delays share a whole part (a delay moves by far
// less than a sample per sample), that side's two windows lie one sample apart: the side's two
// samples are then worked out together, one vector per side rather than one per sample.
inline StereoPair rdInside (DelayLine const& left, DelayLine const& right, int w, Stereo d0, Stereo d1) noexcept
{
    Stereo const dl = { d0[0], d1[0] }, dr = { d0[1], d1[1] };
    Whole const il = __builtin_convertvector (dl, Whole), ir = __builtin_convertvector (dr, Whole);
    int const ql = (w - il[0] - 2) & left.mask, qr = (w - ir[0] - 2) & right.mask;
    if (il[0] != il[1] || ir[0] != ir[1] || ql > left.mask - 4 || qr > right.mask - 4) [[unlikely]]
        return { rdInside (left, right, w, d0), rdInside (left, right, w + 1, d1) };

    auto const side = [] (float const* p, Stereo d, Whole i) {
        auto const two = [p] (int k) { return stereo (p[k], p[k + 1]); };
        return cubic (two (3), two (2), two (1), two (0), d - __builtin_convertvector (i, Stereo));
    };
    Stereo const yl = side (left.s.data() + ql, dl, il), yr = side (right.s.data() + qr, dr, ir);
    return { Stereo { yl[0], yr[0] }, Stereo { yl[1], yr[1] } };
}

// A left and a right line written together at one position.
struct LinePair
{
    DelayLine l, r;
    int w = 0;

    void allocate (double wanted)
    {
        l.allocate (wanted);
        r.allocate (wanted);
        w = 0;
    }

    void clear() noexcept
    {
        l.clear();
        r.clear();
    }

    void push (double xl, double xr) noexcept
    {
        w = (w + 1) & l.mask;
        l[w] = (float) xl;
        r[w] = (float) xr;
    }

    // Keeps the line filled while its effect is skipped: the same as m single pushes, written as
    // at most two runs without wrapping, which the compiler turns into vector code.
    void push (double const* L, double const* R, int m) noexcept
    {
        int const first = w + 1 > l.mask ? 0 : w + 1;
        int const run = std::min (m, l.mask + 1 - first);
        store (first, L, R, run);
        store (0, L + run, R + run, m - run);
        w = (w + m) & l.mask;
    }

private:
    void store (int at, double const* L, double const* R, int count) noexcept
    {
        float* const pl = l.s.data() + at;
        float* const pr = r.s.data() + at;
        for (int i = 0; i < count; ++i)
        {
            pl[i] = (float) L[i];
            pr[i] = (float) R[i];
        }
    }
};

} // namespace tandrel::dsp
