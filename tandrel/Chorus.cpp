#include "Chorus.h"

#include "FxParams.h"
#include "dsp/OnePole.h"

#include <cmath>
#include <numbers>

namespace tandrel
{

using dsp::glide;
using std::numbers::pi;

void Chorus::start (double fs)
{
    line.allocate (0.032 * fs + 16);
    rate = 0.6;
    swing = 0.0;
    dry = 1.0;
    wet = 0.0;
    a = 1.0;
    clear();
}

void Chorus::clear() noexcept
{
    line.clear();
    rest();
    ph = 0.0;
    zl = zr = 0.0;
}

void Chorus::process (dsp::InnerBlock const& b, double targetRate) noexcept
{
    bool const on = b.on (fxp::chOn);
    if (skipped (on))
    {
        line.push (b.L, b.R, b.m);
        return;
    }
    if (fade == 0.0)
    {
        zl = zr = 0.0;
        primed = false;
    }
    auto fd = move (on, b.fstep, b.m);

    auto const& mode = CH_MODES[(size_t) b.choice (fxp::chMode, 2)];
    double const mixAngle = b.at (fxp::chMix) / 100.0 * pi / 2.0;
    double const dryT = std::cos (mixAngle), wetT = std::sin (mixAngle);
    double const aT = dsp::onePole (b.at (fxp::chTone), b.fs);
    double const ms = b.fs / 1000.0;
    // Above 1 Hz the swing shrinks with the rate, so the pitch wobble stays where DEPTH put it.
    auto const swingFor = [&] (double r) { return b.at (fxp::chDepth) / 100.0 * mode.swing / std::max (1.0, r) * ms; };

    if (! primed)
    {
        rate = targetRate;
        swing = swingFor (targetRate);
        a = aT;
        dry = dryT;
        wet = wetT;
        for (size_t v = 0; v < 3; ++v)
        {
            off[v] = mode.taps[v].offL;
            off[v + 3] = mode.taps[v].offR;
            cen[v] = cen[v + 3] = mode.taps[v].ms * ms;
            g[v] = mode.taps[v].level;
        }
    }

    advance (targetRate, b.kc, b.m, b.fs);
    swing = glide (swing, swingFor (rate), b.kc, 1e-5);

    g0 = g;
    for (size_t v = 0; v < 3; ++v)
    {
        auto const& tap = mode.taps[v];
        off[v] = glide (off[v], tap.offL, b.kc, 1e-5);
        off[v + 3] = glide (off[v + 3], tap.offR, b.kc, 1e-5);
        cen[v] = cen[v + 3] = glide (cen[v], tap.ms * ms, b.kc, 1e-4);
        g[v] = glide (g[v], tap.level, b.kc, 1e-4);
    }

    for (size_t t = 0; t < 6; ++t)
        dn[t] = cen[t] + swing * std::sin (2.0 * pi * (ph + off[t]));
    if (! primed)
    {
        d = dn;
        primed = true;
    }

    double const a0 = a, dry0 = dry, wet0 = wet;
    a = glide (a, aT, b.kc, 1e-6);
    dry = glide (dry, dryT, b.kc, 1e-5);
    wet = glide (wet, wetT, b.kc, 1e-5);
    dsp::Ramp tone (a0, a, b.m), dryG (dry0, dry, b.m), wetG (wet0, wet, b.m);

    // Only the sounding taps are read (a silent tap costs nothing), each count with its own loop
    // so that the taps' delays stay in registers.
    std::array<size_t, 3> taps {};
    size_t sounding = 0;
    for (size_t v = 0; v < 3; ++v)
        if (g[v] != 0.0 || g0[v] != 0.0)
            taps[sounding++] = v;

    Voices const voices { b, taps, fd, tone, dryG, wetG };
    switch (sounding)
    {
        case 1: sing<1> (voices); break;
        case 2: sing<2> (voices); break;
        case 3: sing<3> (voices); break;
        default: sing<0> (voices); break;
    }
    d = dn;
}

// One inner block of samples through N sounding taps: the line takes the input, the taps' delays
// move in straight lines to this block's end, and their sum, toned down, is mixed with the input.
template <size_t N>
void Chorus::sing (Voices const& v) noexcept
{
    auto const& b = v.b;
    dsp::Ramp fd = v.fd, tone = v.tone, dryG = v.dryG, wetG = v.wetG;

    // The memories as locals: the stores into the block could otherwise alias them, and every
    // sample would reload them.
    std::array<dsp::Stereo, N> delay {}, step {};
    std::array<double, N> level {}, levelStep {};
    for (size_t j = 0; j < N; ++j)
    {
        auto const t = v.taps[j];
        delay[j] = dsp::stereo (d[t], d[t + 3]);
        step[j] = dsp::stereo ((dn[t] - d[t]) / b.m, (dn[t + 3] - d[t + 3]) / b.m);
        level[j] = g0[t];
        levelStep[j] = (g[t] - g0[t]) / b.m;   // a change of mode moves the levels a sample at a time
    }
    dsp::Stereo low = dsp::stereo (zl, zr);

    for (int i = 0; i < b.m; ++i)
    {
        dsp::Stereo const x = dsp::stereo (b.L[i], b.R[i]);
        line.push (x[0], x[1]);

        dsp::Stereo wet = dsp::stereo (0.0, 0.0);
        for (size_t j = 0; j < N; ++j)
        {
            delay[j] += step[j];
            level[j] += levelStep[j];
            wet += level[j] * dsp::rd (line.l, line.r, line.w, delay[j]);
        }

        double const k = tone.next(), f = fd.next(), dg = dryG.next(), wg = wetG.next();
        low += k * (wet - low);
        dsp::Stereo const y = x + f * (dg * x + wg * low - x);
        b.L[i] = y[0];
        b.R[i] = y[1];
    }

    zl = low[0];
    zr = low[1];
}

void Chorus::settle() noexcept
{
    dsp::settle (zl);
    dsp::settle (zr);
}

double Chorus::sum() const noexcept
{
    double s = zl + zr + ph + swing;
    for (double v : d)
        s += v;
    return s;
}

} // namespace tandrel
