#include "Flanger.h"

#include "FxParams.h"
#include "dsp/OnePole.h"

namespace tandrel
{

void Flanger::start (double fs)
{
    line.allocate (0.016 * fs + 16);
    damp = dsp::onePole (9000.0, fs);
    rate = 0.25;
    man = 2.0;
    dep = fb = 0.0;
    dry = 1.0;
    wet = 0.0;
    dL = dR = 100.0;
    clear();
}

void Flanger::clear() noexcept
{
    line.clear();
    rest();
    ph = 0.0;
    lpL = lpR = 0.0;
}

void Flanger::process (dsp::InnerBlock const& b, double targetRate) noexcept
{
    bool const on = b.on (fxp::flOn);
    line.push (b.L, b.R, b.m);
    if (skipped (on))
        return;
    if (fade == 0.0)
    {
        lpL = lpR = 0.0;
        primed = false;
    }
    move (on, b.fstep, b.m);
    if (! primed)
    {
        rate = targetRate;
        primed = true;
    }
    advance (targetRate, b.kc, b.m, b.fs);
}

void Flanger::settle() noexcept
{
    dsp::settle (lpL);
    dsp::settle (lpR);
}

} // namespace tandrel
