#include "Chorus.h"

#include "FxSettings.h"
#include "dsp/OnePole.h"

#include <algorithm>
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
    double const mix = b.at (fxp::chMix), toneHz = b.at (fxp::chTone);
    auto const gains = mixGains (mix, 0.0, [&] { return dsp::equalPower (mix); });
    double const dryT = gains.dry, wetT = gains.wet;
    double const aT = toneCoeff (toneHz, b.fs, [&] { return dsp::onePole (toneHz, b.fs); });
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

    // sin (2 pi (ph + off)) by the sum of angles; the offsets stand still but while a mode blends.
    double const s = std::sin (2.0 * pi * ph), c = std::cos (2.0 * pi * ph);
    for (size_t t = 0; t < 6; ++t)
    {
        double const o = off[t];
        auto const r = turn[t] (o, 0.0, [o] { return Turn { std::cos (2.0 * pi * o), std::sin (2.0 * pi * o) }; });
        dn[t] = cen[t] + swing * (s * r.c + c * r.s);
    }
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
// Worked in passes, so that each runs without waiting on the one before: the whole block into the
// line, then every tap's reads, then the tone low-pass and the mix.
template <size_t N>
void Chorus::sing (Voices const& v) noexcept
{
    auto const& b = v.b;
    int const w0 = line.w;
    line.push (b.L, b.R, b.m);   // a tap never reaches past its own sample, so the block may go in first

    std::array<dsp::Stereo, N> delay {}, step {};
    std::array<double, N> level {}, levelStep {};
    bool inside = true;
    double const longest = line.l.mask - 4;
    for (size_t j = 0; j < N; ++j)
    {
        auto const t = v.taps[j];
        delay[j] = dsp::stereo (d[t], d[t + 3]);
        step[j] = dsp::stereo ((dn[t] - d[t]) / b.m, (dn[t + 3] - d[t + 3]) / b.m);
        level[j] = g0[t];
        levelStep[j] = (g[t] - g0[t]) / b.m;   // a change of mode moves the levels a sample at a time
        // A delay moves in a straight line, so its ends bound it (a sample's margin for rounding;
        // a delay that is not a number fails every comparison and takes the guarded reads).
        for (size_t side : { t, t + 3 })
            for (double end : { d[side], dn[side] })
                inside = inside && end >= 2.0 && end <= longest - 1.0;
    }

    dsp::Stereo low = dsp::stereo (zl, zr);
    for (int o = 0; o < b.m; o += CHUNK)
    {
        int const n = std::min (CHUNK, b.m - o);
        std::array<dsp::Stereo, CHUNK> wet;
        if (inside)
            readTaps<N> (wet.data(), n, w0 + o, delay, step, level, levelStep, [this] (int w, dsp::Stereo d0, dsp::Stereo d1) {
                return dsp::rdInside (line.l, line.r, w, d0, d1);
            });
        else
            readTaps<N> (wet.data(), n, w0 + o, delay, step, level, levelStep, [this] (int w, dsp::Stereo d0, dsp::Stereo d1) {
                return dsp::StereoPair { dsp::rd (line.l, line.r, w, d0), dsp::rd (line.l, line.r, w + 1, d1) };
            });
        low = blend (v, o, n, wet.data(), low);
    }

    zl = low[0];
    zr = low[1];
}

// The taps' reads for n samples whose first is one after position w, summed tap by tap (so that a
// tap's delay and level stay in registers across the samples).
template <size_t N, typename Read>
void Chorus::readTaps (dsp::Stereo* wet, int n, int w, std::array<dsp::Stereo, N>& delay, std::array<dsp::Stereo, N> const& step,
                       std::array<double, N>& level, std::array<double, N> const& levelStep, Read read) const noexcept
{
    if constexpr (N == 0)
    {
        std::fill (wet, wet + n, dsp::stereo (0.0, 0.0));
        return;
    }
    else
    {
        for (size_t j = 0; j < N; ++j)
        {
            dsp::Stereo dl = delay[j];
            double lv = level[j];
            auto const add = [wet, j] (int i, dsp::Stereo y) { wet[i] = j == 0 ? y : wet[i] + y; };
            // Two samples a step; an odd last one reads as the first of a pair.
            for (int i = 0; i < n; i += 2)
            {
                dsp::Stereo const d0 = dl + step[j], d1 = d0 + step[j];
                double const lv0 = lv + levelStep[j], lv1 = lv0 + levelStep[j];
                auto const y = read (w + 1 + i, d0, d1);
                add (i, lv0 * y.first);
                dl = d0;
                lv = lv0;
                if (i + 1 < n)
                {
                    add (i + 1, lv1 * y.second);
                    dl = d1;
                    lv = lv1;
                }
            }
            delay[j] = dl;
            level[j] = lv;
        }
    }
}

// Samples o ... o + n - 1 of the block: the taps' sum through the tone low-pass, then mixed with the
// input by two gains per sample, the fade folded into the chorus's own dry and wet. Returns the
// low-pass's memory.
dsp::Stereo Chorus::blend (Voices const& v, int o, int n, dsp::Stereo const* wet, dsp::Stereo low) noexcept
{
    auto const& b = v.b;
    auto const gainsAt = [&v] (int i) {
        double const f = v.fd.at (i);
        return Gains { v.tone.at (i), 1.0 + f * (v.dryG.at (i) - 1.0), f * v.wetG.at (i) };
    };
    auto const out = [&b, o] (int i, Gains const& g, dsp::Stereo lo) {
        dsp::Stereo const y = g.dry * dsp::stereo (b.L[o + i], b.R[o + i]) + g.wet * lo;
        b.L[o + i] = y[0];
        b.R[o + i] = y[1];
    };

    int i = 0;
    // Mostly nothing moves: the fade is full, and tone and mix rest on their settings. The low-pass
    // then takes two samples a step, so that the memory waits on one multiply and add per pair.
    if (v.fd.dv == 0.0 && v.tone.dv == 0.0 && v.dryG.dv == 0.0 && v.wetG.dv == 0.0)
    {
        Gains const g = gainsAt (0);   // every sample's, as nothing moves
        double const keep = 1.0 - g.tone, keep2 = keep * keep;
        for (; i + 1 < n; i += 2)
        {
            dsp::Stereo const e0 = g.tone * wet[i], e1 = g.tone * wet[i + 1];
            dsp::Stereo const first = keep * low + e0;
            low = keep2 * low + (keep * e0 + e1);
            out (i, g, first);
            out (i + 1, g, low);
        }
    }
    for (; i < n; ++i)
    {
        Gains const g = gainsAt (o + i);
        low += g.tone * (wet[i] - low);
        out (i, g, low);
    }
    return low;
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
