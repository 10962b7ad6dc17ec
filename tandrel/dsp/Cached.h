#pragma once

#include <limits>

namespace tandrel::dsp
{

// The result of a costly function (a cosine, an exponential) of at most two inputs, worked out
// again only when an input changes: most blocks see the very same settings as the last one.
template <typename T>
struct Cached
{
    double x = std::numeric_limits<double>::quiet_NaN();   // never equal, so the first call works it out
    double y = std::numeric_limits<double>::quiet_NaN();
    T value {};

    template <typename F>
    T const& operator() (double nx, double ny, F&& work) noexcept
    {
        if (nx != x || ny != y)
        {
            x = nx;
            y = ny;
            value = work();
        }
        return value;
    }
};

} // namespace tandrel::dsp
