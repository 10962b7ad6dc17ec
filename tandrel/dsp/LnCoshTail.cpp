#include "LnCoshTail.h"

#include <cmath>

namespace tandrel::dsp
{

// Built with -ffast-math, and nothing else lives in this file: the loop then runs on the maths
// library's vector functions, two exponentials and two logarithms at a time. They are within a few
// units in the last place of the plain calls; only differences of these values are ever used, over
// steps no smaller than 1e-4, so the sound moves by less than 1e-11. The inputs are always finite.
void lnCoshTails (double const* u, double* tail, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        tail[i] = std::log (1.0 + std::exp (-2.0 * std::abs (u[i])));
}

} // namespace tandrel::dsp
