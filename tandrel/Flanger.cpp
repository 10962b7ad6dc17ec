#include "Flanger.h"

#include "FxSettings.h"
#include "dsp/EqualPower.h"
#include "dsp/OnePole.h"
#include "dsp/Ring.h"
#include "dsp/SoftLimit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandrel
{
namespace
{

using dsp::glide;
using std::numbers::pi;

// Keeps the loudness of a ringing comb where it was as FEEDBACK rises.
double inputScale (double fb) noexcept
{
    return std::sqrt (std::max (0.0, 1.0 - fb * fb));
}

} // namespace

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
    if (skipped (on))
    {
        if (! leftOut)
            line.push (b.L, b.R, b.m);     // the line stays filled, so the flanger comes in on sound
        return;
    }
    if (fade == 0.0)
    {
        lpL = lpR = 0.0;
        primed = false;
    }
    auto fd = move (on, b.fstep, b.m);

    double const manT = b.at (fxp::flManual), depT = b.at (fxp::flDepth);
    double const fbT = b.at (fxp::flFeedback) / 100.0;
    double const mixT = b.at (fxp::flMix);
    auto const mix = mixGains (mixT, 0.0, [mixT] { return dsp::equalPower (mixT); });

    if (! primed)
    {
        rate = targetRate;
        man = manT;
        dep = depT;
        fb = fbT;
        dry = mix.dry;
        wet = mix.wet;
    }

    advance (targetRate, b.kc, b.m, b.fs);
    man = glide (man, manT, b.kc, 1e-5);
    dep = glide (dep, depT, b.kc, 1e-4);

    // 0.1 ... 12 ms, and never under two samples: the slot about to be written is never read.
    double const octaves = dep / 100.0 * FL_OCT;
    auto const delay = [&] (double phase)
    {
        double const ms = std::clamp (man * std::exp2 (octaves * std::sin (2.0 * pi * phase)), 0.1, 12.0);
        return std::max (2.0, ms * b.fs / 1000.0);
    };
    double const dL1 = delay (ph), dR1 = delay (ph + FL_STEREO);
    if (! primed)
    {
        dL = dL1;
        dR = dR1;
        primed = true;
    }

    double const fb0 = fb, dry0 = dry, wet0 = wet;
    fb = glide (fb, fbT, b.kc, 1e-5);
    dry = glide (dry, mix.dry, b.kc, 1e-5);
    wet = glide (wet, mix.wet, b.kc, 1e-5);
    dsp::Ramp loop (fb0, fb, b.m),
              scale (inputScale (fb0), inputScale (fb), b.m), dryG (dry0, dry, b.m), wetG (wet0, wet, b.m);

    // Both sides at once, each the same arithmetic as alone.
    dsp::StereoRamp delays (dsp::stereo (dL, dR), dsp::stereo (dL1, dR1), b.m);
    dsp::Stereo lp = dsp::stereo (lpL, lpR);
    for (int i = 0; i < b.m; ++i)
    {
        double const f = fd.next(), g = loop.next(), k = scale.next(), dg = dryG.next(), wg = wetG.next();
        dsp::Stereo const d = delays.next(), x = dsp::stereo (b.L[i], b.R[i]);
        line.w = (line.w + 1) & line.l.mask;
        int const w = line.w;

        // Read before the slot at w is written.
        dsp::Stereo const y = dsp::rd (line.l, line.r, w, d);
        lp += damp * (y - lp);

        // The scale and the feedback come in with the fade, so the line never holds a step.
        double const gain = 1.0 + f * (k - 1.0);
        dsp::Stereo const v = dsp::lim (x * gain + (f * g) * lp);
        line.l[w] = (float) v[0];
        line.r[w] = (float) v[1];

        dsp::Stereo const out = x + f * (dg * v + wg * y - x);
        b.L[i] = out[0];
        b.R[i] = out[1];
    }
    lpL = lp[0];
    lpR = lp[1];

    dL = dL1;
    dR = dR1;
}

void Flanger::settle() noexcept
{
    dsp::settle (lpL);
    dsp::settle (lpR);
}

double Flanger::ringSeconds (float const* p) noexcept
{
    double const octaves = p[fxp::flDepth] / 100.0 * FL_OCT;
    double const longest = std::clamp (p[fxp::flManual] * std::exp2 (octaves), 0.1, 12.0) / 1000.0;
    return dsp::ringSeconds (longest, p[fxp::flFeedback] / 100.0);
}

} // namespace tandrel
