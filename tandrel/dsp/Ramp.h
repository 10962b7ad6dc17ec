#pragma once

namespace tandrel::dsp
{

// A value moving on a straight line across one inner block of m samples, from where it ended the
// previous block to where it ends this one. The step is taken before each sample uses the value,
// so the last sample sees the new value.
struct Ramp
{
    double v;
    double dv;

    Ramp (double from, double to, int m) noexcept : v (from), dv ((to - from) / m) {}

    double next() noexcept { return v += dv; }

    // What sample i of the block sees, worked out directly (no chain from one sample to the next).
    double at (int i) const noexcept { return v + (i + 1) * dv; }
};

} // namespace tandrel::dsp
