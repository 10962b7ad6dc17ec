#include "Rotary.h"

#include "FxParams.h"
#include "dsp/OnePole.h"

#include "../Shared/vst3/KxFxProcessor.h"

#include <cmath>

namespace tandrel
{

void Rotary::start (double fs)
{
    bm.allocate (0.004 * fs + 16);
    w = 0;
    stop();
    dist = 40.0;
    kd = gh = gd = 1.0;
    dl = gn = {};
    at = {};
    clear();
}

void Rotary::clear() noexcept
{
    bm.clear();
    rest();
    hpL = hpR = lpL = lpR = {};
    tL = tR = 0.0;
    // The rotors keep their motion through a clear, unless it has stopped being a number.
    for (double* v : { &hA, &dA, &hS, &dS })
        if (! std::isfinite (*v))
            *v = 0.0;
}

void Rotary::process (dsp::InnerBlock const& b) noexcept
{
    bool const on = b.on (fxp::roOn);
    for (int i = 0; i < b.m; ++i)
    {
        w = (w + 1) & bm.mask;
        bm[w] = (float) (0.5 * (b.L[i] + b.R[i]));
    }
    if (skipped (on))
        return;
    if (fade == 0.0)
    {
        primed = false;
        hpL = hpR = lpL = lpR = {};
        tL = tR = 0.0;
    }
    move (on, b.fstep, b.m);
    primed = true;
}

void Rotary::settle() noexcept
{
    kx::fx::flush (hpL);
    kx::fx::flush (hpR);
    kx::fx::flush (lpL);
    kx::fx::flush (lpR);
    dsp::settle (tL);
    dsp::settle (tR);
}

double Rotary::sum() const noexcept
{
    return hpL[0] + hpR[0] + lpL[0] + lpR[0] + tL + tR + hA + dA + hS + dS + kd + dl[0] + dl[1] + dl[2] + dl[3];
}

} // namespace tandrel
