#include "Tremolo.h"

#include "FxParams.h"
#include "dsp/OnePole.h"

#include <cmath>
#include <numbers>

namespace tandrel
{
namespace
{

using dsp::glide;
using std::numbers::pi;

// A sine at SHAPE 0, flattening towards a square as SHAPE rises, always reaching +-1 at the peaks.
double wave (double ph, double shape) noexcept
{
    double const s = std::sin (2.0 * pi * ph);
    double const k = TR_SHAPE * (shape / 100.0) * (shape / 100.0);
    return k < 0.001 ? s : std::tanh (k * s) / std::tanh (k);
}

// The level swings between 1 (u = 1) and 1 - d (u = -1).
double amp (double d, double u) noexcept
{
    return 1.0 - d * (1.0 - u) / 2.0;
}

} // namespace

void Tremolo::start (double fs)
{
    a = dsp::onePole (TR_XOVER, fs);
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

    int const type = b.choice (fxp::trType, 2);
    double const tA = type == 0 ? 1.0 : 0.0, tP = type == 1 ? 1.0 : 0.0, tH = type == 2 ? 1.0 : 0.0;
    double const depT = b.at (fxp::trDepth) / 100.0, shpT = b.at (fxp::trShape);

    if (fade == 0.0)
        primed = false;
    if (! primed)
        zl = zr = 0.0;
    auto fd = move (on, b.fstep, b.m);

    if (! primed)
    {
        rate = targetRate;
        dep = depT;
        shp = shpT;
        wA = tA;
        wP = tP;
        wH = tH;
    }

    dep = glide (dep, depT, b.kc, 1e-5);
    shp = glide (shp, shpT, b.kc, 1e-3);
    wA = glide (wA, tA, b.kc, 1e-4);
    wP = glide (wP, tP, b.kc, 1e-4);
    wH = glide (wH, tH, b.kc, 1e-4);
    advance (targetRate, b.kc, b.m, b.fs);

    // The edges of a square are held to about a millisecond, so they do not click.
    double const raw = wave (ph, shp);
    us = primed ? us + (raw - us) * (1.0 - std::exp (-b.m / (TR_EDGE * b.fs))) : raw;

    // Amp moves both sides together; Pan moves them against each other at constant power;
    // Harmonic moves the high band against the low one.
    double const d = dep, u = us;
    double const gA = amp (d, u), gH = amp (d, -u);
    double const angle = pi / 4.0 * (1.0 + d * u);
    double const gPl = std::numbers::sqrt2 * std::cos (angle), gPr = std::numbers::sqrt2 * std::sin (angle);
    double const llo1 = wA * gA + wP * gPl + wH * gA;
    double const lhi1 = wA * gA + wP * gPl + wH * gH;
    double const rlo1 = wA * gA + wP * gPr + wH * gA;
    double const rhi1 = wA * gA + wP * gPr + wH * gH;
    if (! primed)
    {
        llo = llo1;
        lhi = lhi1;
        rlo = rlo1;
        rhi = rhi1;
        primed = true;
    }

    dsp::Ramp gll (llo, llo1, b.m), glh (lhi, lhi1, b.m), grl (rlo, rlo1, b.m), grh (rhi, rhi1, b.m);
    for (int i = 0; i < b.m; ++i)
    {
        double const lo = gll.next(), hi = glh.next(), rl = grl.next(), rh = grh.next(), f = fd.next();
        double const xl = b.L[i], xr = b.R[i];
        zl += a * (xl - zl);    // the low band; the high band is what is left
        zr += a * (xr - zr);
        // z lo + (x - z) hi - x, arranged so that gains of 1 give back the input exactly.
        b.L[i] = xl + f * (zl * (lo - hi) + xl * (hi - 1.0));
        b.R[i] = xr + f * (zr * (rl - rh) + xr * (rh - 1.0));
    }

    llo = llo1;
    lhi = lhi1;
    rlo = rlo1;
    rhi = rhi1;
}

void Tremolo::settle() noexcept
{
    dsp::settle (zl);
    dsp::settle (zr);
}

} // namespace tandrel
