#include "Tremolo.h"

#include "FxParams.h"
#include "dsp/OnePole.h"

namespace tandrel
{

void Tremolo::start (double fs)
{
    a = dsp::onePole (800.0, fs);
    rate = 5.0;
    dep = shp = 0.0;
    wA = 1.0;
    wP = wH = 0.0;
    llo = lhi = rlo = rhi = 1.0;
    clear();
}

void Tremolo::clear() noexcept
{
    rest();
    ph = 0.0;
    zl = zr = us = 0.0;
}

void Tremolo::process (dsp::InnerBlock const& b, double targetRate) noexcept
{
    bool const on = b.on (fxp::trOn);
    if (skipped (on))
        return;     // nothing to keep filled
    if (fade == 0.0)
        primed = false;
    if (! primed)
        zl = zr = 0.0;
    move (on, b.fstep, b.m);
    if (! primed)
    {
        rate = targetRate;
        primed = true;
    }
    advance (targetRate, b.kc, b.m, b.fs);
}

void Tremolo::settle() noexcept
{
    dsp::settle (zl);
    dsp::settle (zr);
}

} // namespace tandrel
