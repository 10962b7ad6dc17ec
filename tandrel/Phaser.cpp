#include "Phaser.h"

#include "FxSettings.h"
#include "dsp/EqualPower.h"
#include "dsp/OnePole.h"
#include "dsp/Ring.h"
#include "dsp/SoftLimit.h"
#include "dsp/Stereo.h"

#include "../Shared/vst3/KxFxFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandrel
{
namespace
{

using dsp::glide;
using dsp::lim;
using std::numbers::pi;

constexpr std::array<size_t, 4> STAGES { 4, 6, 8, 12 };   // the stage counts of the four options

// One first-order all-pass section, both sides at once: y = a x + z, z = x - a y.
dsp::Stereo allpass (dsp::Stereo x, dsp::Stereo a, dsp::Stereo& z) noexcept
{
    dsp::Stereo const y = a * x + z;
    z = x - a * y;
    return y;
}

// The chain's outputs after 4, 6, 8 and 12 stages, blended by their weights. Only the first
// `groups` counts are heard, so the stages past them are not computed.
dsp::Stereo chain (std::array<dsp::Stereo, 12>& z, dsp::Stereo a, dsp::Stereo x, std::array<double, 4> const& wt,
                   size_t groups) noexcept
{
    dsp::Stereo t = x, acc = dsp::stereo (0.0, 0.0);
    size_t s = 0;
    for (size_t g = 0; g < groups; ++g)
    {
        for (; s < STAGES[g]; ++s)
            t = allpass (t, a, z[s]);
        acc += wt[g] * t;
    }
    return acc;
}

// The all-pass coefficient that puts a stage's 90-degree point at fc (kept below 0.45 fs).
double coefficient (double fc, double fs) noexcept
{
    double const t = std::tan (pi * std::min (fc, 0.45 * fs) / fs);
    return (t - 1.0) / (t + 1.0);
}

// a^N in as few products as the squares allow.
template <size_t N>
dsp::Stereo power (dsp::Stereo a) noexcept
{
    if constexpr (N == 1)
        return a;
    else if constexpr (N % 2 == 0)
    {
        dsp::Stereo const h = power<N / 2> (a);
        return h * h;
    }
    else
        return power<N - 1> (a) * a;
}

// Keeps the loudness about where it was as FEEDBACK rises.
double inputScale (double fb) noexcept
{
    return 1.0 - 0.5 * fb * fb;
}

} // namespace

void Phaser::start (double)
{
    rate = 0.5;
    cen = fcL = fcR = 700.0;
    dep = fb = 0.0;
    dry = 1.0;
    wet = 0.0;
    aL = aR = 0.0;
    wt = {};
    clear();
}

void Phaser::clear() noexcept
{
    rest();
    ph = 0.0;
    zl = {};
    zr = {};
    lastL = lastR = 0.0;
}

void Phaser::process (dsp::InnerBlock const& b, double targetRate) noexcept
{
    bool const on = b.on (fxp::phOn);
    if (skipped (on))
        return;     // nothing to keep filled
    if (fade == 0.0)
    {
        zl = {};
        zr = {};
        lastL = lastR = 0.0;
        primed = false;
    }
    auto fd = move (on, b.fstep, b.m);

    size_t const chosen = (size_t) b.choice (fxp::phStages, 3);
    double const cenT = b.at (fxp::phCentre), depT = b.at (fxp::phDepth);
    double const fbT = b.at (fxp::phFeedback) / 100.0;
    double const mixT = b.at (fxp::phMix);
    auto const mix = mixGains (mixT, 0.0, [mixT] { return dsp::equalPower (mixT); });

    if (! primed)
    {
        rate = targetRate;
        cen = cenT;
        dep = depT;
        fb = fbT;
        dry = mix.dry;
        wet = mix.wet;
        wt = {};
        wt[chosen] = 1.0;
    }

    advance (targetRate, b.kc, b.m, b.fs);
    // The centre moves slowly and by ratio: a fast sweep of the corner is a thump.
    if (cen != cenT)
    {
        cen *= std::pow (cenT / cen, b.ks);
        if (std::abs (cen / cenT - 1.0) < 1e-4)
            cen = cenT;
    }
    dep = glide (dep, depT, b.kc, 1e-4);

    // A change of the number of stages is a 20 ms blend of the chain's outputs, the weights moving
    // a sample at a time (a step each block would buzz at the block rate).
    auto const wt0 = wt;
    size_t groups = 1;
    for (size_t g = 0; g < wt.size(); ++g)
    {
        wt[g] = glide (wt[g], g == chosen ? 1.0 : 0.0, b.kc, 1e-4);
        if (wt[g] != 0.0 || wt0[g] != 0.0)
            groups = g + 1;
    }

    double const octaves = dep / 100.0 * PH_OCT;
    auto const corner = [&] (double sweep) { return std::clamp (cen * std::exp2 (octaves * sweep), 20.0, 18000.0); };
    // The right side's LFO runs a quarter cycle ahead: its sine is the left one's cosine, and
    // both come from one call.
    static_assert (PH_STEREO == 0.25);
    double const angle = 2.0 * pi * ph;
    fcL = corner (std::sin (angle));
    fcR = corner (std::cos (angle));
    double const aL1 = coefficient (fcL, b.fs), aR1 = coefficient (fcR, b.fs);
    if (! primed)
    {
        aL = aL1;
        aR = aR1;
        primed = true;
    }

    double const fb0 = fb, dry0 = dry, wet0 = wet;
    fb = glide (fb, fbT, b.kc, 1e-5);
    dry = glide (dry, mix.dry, b.kc, 1e-5);
    wet = glide (wet, mix.wet, b.kc, 1e-5);
    dsp::StereoRamp coef (dsp::stereo (aL, aR), dsp::stereo (aL1, aR1), b.m);
    dsp::Ramp loop (fb0, fb, b.m), scale (inputScale (fb0), inputScale (fb), b.m), dryG (dry0, dry, b.m),
              wetG (wet0, wet, b.m);

    Sweep const sweep { b, fd, loop, scale, dryG, wetG, coef };
    bool const settled = wt == wt0 && wt[chosen] == 1.0;
    switch (settled ? STAGES[chosen] : 0)
    {
        case 4: run<4> (sweep); break;
        case 6: run<6> (sweep); break;
        case 8: run<8> (sweep); break;
        case 12: run<12> (sweep); break;
        default: blend (sweep, wt0, groups); break;
    }

    aL = aL1;
    aR = aR1;
}

// A change of the number of stages: the chain's outputs after 4, 6, 8 and 12 stages blended, the
// weights moving a sample at a time (a step each block would buzz at the block rate).
void Phaser::blend (Sweep const& s, std::array<double, 4> const& wt0, size_t groups) noexcept
{
    auto const& b = s.b;
    dsp::Ramp fd = s.fd, loop = s.loop, scale = s.scale, dryG = s.dryG, wetG = s.wetG;
    dsp::StereoRamp coef = s.coef;

    // The memories as locals: the stores into the block could otherwise alias them, and every
    // sample would reload them.
    std::array<dsp::Stereo, 12> mem;
    for (size_t k = 0; k < mem.size(); ++k)
        mem[k] = dsp::stereo (zl[k], zr[k]);
    auto weights = wt0;
    std::array<double, 4> weightStep;
    for (size_t g = 0; g < wt.size(); ++g)
        weightStep[g] = (wt[g] - wt0[g]) / b.m;
    dsp::Stereo out = dsp::stereo (lastL, lastR);

    for (int i = 0; i < b.m; ++i)
    {
        double const f = fd.next(), g = loop.next(), k = scale.next(), dg = dryG.next(), wg = wetG.next();
        dsp::Stereo const a = coef.next();
        dsp::Stereo const x = dsp::stereo (b.L[i], b.R[i]);
        for (size_t w = 0; w < groups; ++w)
            weights[w] += weightStep[w];

        // The plain part is taken after the feedback is added, so the notches stay where the
        // number of stages puts them whatever the FEEDBACK.
        dsp::Stereo const v = lim (k * x + g * out);
        out = chain (mem, a, v, weights, groups);

        dsp::Stereo const y = x + f * (dg * v + wg * out - x);
        b.L[i] = y[0];
        b.R[i] = y[1];
    }

    for (size_t k = 0; k < mem.size(); ++k)
    {
        zl[k] = mem[k][0];
        zr[k] = mem[k][1];
    }
    lastL = out[0];
    lastR = out[1];
}

// The settled chain of S stages. Unrolled, its output is out = a^S v + (((z1 a + z2) a + ...) a + zS):
// worked out that way first, the feedback waits for two operations on v rather than S stages of
// them. The stages' memories then follow one by one, off the loop's critical path, and each curve
// is worked out for its own sample, so the loop carries nothing else from one sample to the next.
template <size_t S>
void Phaser::run (Sweep const& s) noexcept
{
    auto const& b = s.b;
    auto const both = [] (double v) { return dsp::stereo (v, v); };

    std::array<dsp::Stereo, S> z;
    for (size_t j = 0; j < S; ++j)
        z[j] = dsp::stereo (zl[j], zr[j]);
    dsp::Stereo out = dsp::stereo (lastL, lastR);

    for (int i = 0; i < b.m; ++i)
    {
        dsp::Stereo const a = s.coef.at (i);
        dsp::Stereo const x = dsp::stereo (b.L[i], b.R[i]);

        dsp::Stereo held = z[0];
        for (size_t j = 1; j < S; ++j)
            held = held * a + z[j];
        dsp::Stereo const v = lim (both (s.scale.at (i)) * x + both (s.loop.at (i)) * out);
        out = power<S> (a) * v + held;

        dsp::Stereo t = v;
        for (size_t j = 0; j + 1 < S; ++j)
        {
            dsp::Stereo const y = a * t + z[j];
            z[j] = t - a * y;
            t = y;
        }
        z[S - 1] = t - a * out;

        dsp::Stereo const y = x + both (s.fd.at (i)) * (both (s.dryG.at (i)) * v + both (s.wetG.at (i)) * out - x);
        b.L[i] = y[0];
        b.R[i] = y[1];
    }

    for (size_t j = 0; j < S; ++j)
    {
        zl[j] = z[j][0];
        zr[j] = z[j][1];
    }
    lastL = out[0];
    lastR = out[1];
}

void Phaser::settle() noexcept
{
    kx::fx::flush (zl);
    kx::fx::flush (zr);
    dsp::settle (lastL);
    dsp::settle (lastR);
}

double Phaser::ringSeconds (float const* p) noexcept
{
    dsp::InnerBlock const settings { nullptr, nullptr, 0, 0.0, 0.0, 0.0, 0.0, p };
    double const stages = (double) STAGES[(size_t) settings.choice (fxp::phStages, 3)];
    double const lowest = std::clamp (settings.at (fxp::phCentre) * std::exp2 (-settings.at (fxp::phDepth) / 100.0 * PH_OCT),
                                      20.0, 18000.0);
    // Each stage holds the lowest notes for 1 / (pi fc); the chain's own memories die away besides.
    double const pass = stages / (pi * lowest);
    return dsp::ringSeconds (pass, settings.at (fxp::phFeedback) / 100.0) + dsp::decaySeconds (lowest);
}

} // namespace tandrel
