#include "Octave.h"

#include "FxParams.h"
#include "dsp/Glide.h"
#include "dsp/Ramp.h"

namespace tandrel
{

void Octave::start (double fs)
{
    plain.allocate (0.12 * fs + 64);
    clear();
}

void Octave::clear() noexcept
{
    plain.clear();
    primed = false;
    dryG = 1.0;
    hz = clar = lev = 0.0;
}

void Octave::prime() noexcept
{
    primed = false;
    hz = clar = 0.0;
}

void Octave::process (dsp::InnerBlock const& b, int lat, double* dryL, double* dryR) noexcept
{
    double const dryT = b.at (fxp::ocDry) / 100.0;
    if (! primed)
    {
        dryG = dryT;
        primed = true;
    }
    double const g0 = dryG;
    dryG = dsp::glide (g0, dryT, b.kc, 1e-5);
    dsp::Ramp g (g0, dryG, b.m);

    for (int i = 0; i < b.m; ++i)
    {
        plain.push (b.L[i], b.R[i]);
        double const yl = plain.l[plain.w - lat], yr = plain.r[plain.w - lat];
        dryL[i] = yl;
        dryR[i] = yr;
        double const gi = g.next();
        b.L[i] = gi * yl;
        b.R[i] = gi * yr;
    }
}

} // namespace tandrel
