#pragma once

namespace tandrel::dsp
{

// ln (1 + e^(-2 |u|)) for each of n inputs: the part of ln cosh u that is not straight.
void lnCoshTails (double const* u, double* tail, int n) noexcept;

} // namespace tandrel::dsp
