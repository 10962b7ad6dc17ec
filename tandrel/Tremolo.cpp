#include "Tremolo.h"

#include "FxSettings.h"
#include "dsp/OnePole.h"

#include <cmath>
#include <numbers>

namespace tandrel
{
namespace
{

using dsp::glide;
using std::numbers::pi;

// A sine at SHAPE 0, flattening towards a square as SHAPE rises, always reaching +-1 at the peaks
// (`top` keeps tanh k, which changes only with SHAPE).
double wave (double ph, double shape, dsp::Cached<double>& top) noexcept
{
    double const s = std::sin (2.0 * pi * ph);
    double const k = TR_SHAPE * (shape / 100.0) * (shape / 100.0);
    return k < 0.001 ? s : std::tanh (k * s) / top (k, 0.0, [k] { return std::tanh (k); });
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
    double const raw = wave (ph, shp, squareTop);
    auto const m = (double) b.m;
    us = primed ? us + (raw - us) * edgeStep (m, b.fs, [&] { return 1.0 - std::exp (-m / (TR_EDGE * b.fs)); }) : raw;

    // Amp moves both sides together; Pan moves them against each other at constant power;
    // Harmonic moves the high band against the low one.
    double const d = dep, u = us;
    double const gA = amp (d, u), gH = amp (d, -u);
    double const angle = pi / 4.0 * (1.0 + d * u);
    double gPl = 0.0, gPr = 0.0;     // as good as any while no Pan is weighed in: 0 x either is 0
    if (wP != 0.0)
    {
        gPl = std::numbers::sqrt2 * std::cos (angle);
        gPr = std::numbers::sqrt2 * std::sin (angle);
    }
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

    // Both sides at once: the gains of the low and of the high band, left and right.
    split (b, fd, dsp::stereo (llo, rlo), dsp::stereo (lhi, rhi), dsp::stereo (llo1, rlo1), dsp::stereo (lhi1, rhi1));

    llo = llo1;
    lhi = lhi1;
    rlo = rlo1;
    rhi = rhi1;
}

// The block through the band split and its gains. Per sample, z lo + (x - z) hi blended into x by
// the fade f is x + f (z (lo - hi) + x (hi - 1)): a gain on the input and one on the low band,
// both exactly 1 and 0 when the gains are 1, so that equal gains of 1 give back the input exactly.
void Tremolo::split (dsp::InnerBlock const& b, dsp::Ramp fd, dsp::Stereo lo0, dsp::Stereo hi0, dsp::Stereo lo1, dsp::Stereo hi1) noexcept
{
    dsp::Stereo z = dsp::stereo (zl, zr);
    double const keep = 1.0 - a;
    auto const out = [&b] (int i, dsp::Stereo inG, dsp::Stereo lowG, dsp::Stereo x, dsp::Stereo low) {
        dsp::Stereo const y = inG * x + lowG * low;
        b.L[i] = y[0];
        b.R[i] = y[1];
    };

    if (fd.dv == 0.0)
    {
        // The fade stands still, so both gains move in straight lines. The low-pass takes two
        // samples a step: its memory then waits on one multiply and add per pair.
        double const f = fd.v, keep2 = keep * keep;
        dsp::StereoRamp inG (1.0 + f * (hi0 - 1.0), 1.0 + f * (hi1 - 1.0), b.m), lowG (f * (lo0 - hi0), f * (lo1 - hi1), b.m);
        int i = 0;
        for (; i + 1 < b.m; i += 2)
        {
            dsp::Stereo const x0 = dsp::stereo (b.L[i], b.R[i]), x1 = dsp::stereo (b.L[i + 1], b.R[i + 1]);
            dsp::Stereo const e0 = a * x0, e1 = a * x1;
            dsp::Stereo const z0 = keep * z + e0;
            z = keep2 * z + (keep * e0 + e1);
            out (i, inG.next(), lowG.next(), x0, z0);
            out (i + 1, inG.next(), lowG.next(), x1, z);
        }
        if (i < b.m)
        {
            dsp::Stereo const x = dsp::stereo (b.L[i], b.R[i]);
            z += a * (x - z);
            out (i, inG.next(), lowG.next(), x, z);
        }
    }
    else
    {
        dsp::StereoRamp lo (lo0, lo1, b.m), hi (hi0, hi1, b.m);
        for (int i = 0; i < b.m; ++i)
        {
            double const f = fd.next();
            dsp::Stereo const l = lo.next(), h = hi.next();
            dsp::Stereo const x = dsp::stereo (b.L[i], b.R[i]);
            z += a * (x - z);
            out (i, 1.0 + f * (h - 1.0), f * (l - h), x, z);
        }
    }

    zl = z[0];
    zr = z[1];
}

void Tremolo::settle() noexcept
{
    dsp::settle (zl);
    dsp::settle (zr);
}

} // namespace tandrel
