/*
 * Adds pitch-shifted voices to the delayed plain sound by reading delay lines at another speed
 * than they are written. start() must come first, as it sizes the lines and sets up the voices;
 * clear() and ocPrime() put the read heads at rest. In circuit, process() writes a whole block
 * into the lines, then lets each sounding voice read it through sing(). The pitch finder's period
 * decides where a head jumps, so that a voice's two heads stay in step.
 */
#include "Octave.h"

#include "FxSettings.h"
#include "dsp/Glide.h"
#include "dsp/OnePole.h"
#include "dsp/Ramp.h"

#include "../Shared/vst3/KxFxFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandrel
{
namespace
{

constexpr int WIN = 1024;   // window table steps over one grain

// The level setting of each voice, in the order of OC_VOICES.
constexpr std::array<int, 3> LEVEL { fxp::ocSub1, fxp::ocSub2, fxp::ocUp };

} // namespace

// At 48 kHz the 0.5 ratio with 32 ms gives inc 0.5, tg 1536 and S 602; ratio 2 with 16 ms gives
// inc -1, tg 768 and S 1370.
void OcVoice::setup (OcVoicing voicing, double fs) noexcept
{
    inc = 1.0 - voicing.ratio;
    tg = voicing.ms * fs / 1000.0;
    dph = 1.0 / tg;
    double const wander = OC_WANDER * fs / 1000.0;
    // Heads that move towards the newest sample start far enough back to last a whole grain.
    S = inc > 0.0 ? wander + 2.0 : wander + tg * -inc + 2.0;
}

void OcVoice::rest() noexcept
{
    ph = 0.0;
    dA = S;
    // B begins as if half a grain old: 602 + 0.5 * 1536 / 2 = 986.
    dB = S + inc * tg / 2.0;
    lvl = 0.0;
}

double OcVoice::ocJump (double other, double per) const noexcept
{
    // Written as a negation so that a NaN period falls back to S too.
    if (! (per > 4.0))
        return S;

    if (inc > 0.0)
    {
        // Rounds to the period count that lands nearest S: with other 986, S 602 and per 200, k is
        // 2 and d is 586.
        double const k = std::max (0.0, std::floor ((other - S) / per + 0.5));
        double d = other - k * per;
        if (d < 2.0 && k > 0.0)
            d += per;
        return d < 2.0 || d > S + 2.0 * per + tg ? S : d;
    }

    double const k = std::max (0.0, std::floor ((S - other) / per + 0.5));
    double d = other + k * per;
    // The delay shrinks by tg * -inc over a grain, so a head starting nearer than this would run
    // into the newest sample before its grain ends.
    double const need = tg * -inc + 2.0;
    if (d < need)
        d += per * std::ceil ((need - d) / per);
    return d > S + 2.0 * per + tg ? S : d;
}

void Octave::start (double sampleRate)
{
    fs = sampleRate;
    double const wanted = 0.12 * fs + 64.0;
    plain.allocate (wanted);
    ul.allocate (wanted);
    ur.allocate (wanted);
    hi = ul.mask + 1 - 8;

    // Double-speed reading doubles each frequency, so content above fs / 4 would alias; the corner
    // at fs / 5 lands at 0.4 fs.
    aa1 = dsp::Biquad::lowPass (0.2 * fs, 0.5412, fs);
    aa2 = dsp::Biquad::lowPass (0.2 * fs, 1.3066, fs);
    pitch.start (fs);

    for (size_t k = 0; k < sh.size(); ++k)
        sh[k].setup (OC_VOICES[k], fs);

    // The extra last entry stays 0, the window's end value, so interpolation can read xi + 1 at
    // the last step.
    win.assign (WIN + 1, 0.0f);
    for (int i = 0; i < WIN; ++i)
    {
        double const s = std::sin (std::numbers::pi * i / WIN);
        win[(size_t) i] = (float) (s * s);
    }

    // Must follow setup(), because rest() places the heads from S.
    clear();
}

void Octave::clear() noexcept
{
    plain.clear();
    ul.clear();
    ur.clear();
    zl1 = zl2 = zr1 = zr2 = {};
    pitch.clear();
    for (auto& v : sh)
        v.rest();
    dryG = 1.0;
    primed = false;
}

void Octave::ocPrime() noexcept
{
    int const w = plain.w;
    int const n = std::min (ul.mask + 1 - 4, (int) std::lround (0.1 * fs));

    zl1 = zl2 = zr1 = zr2 = {};
    pitch.restart (plain.l[w - n + 1] + plain.r[w - n + 1]);
    primed = false;

    // Runs oldest to newest, so the filter memories end up matching the present sample.
    for (int k = n - 1; k >= 0; --k)
    {
        int const i = w - k;
        double const xl = plain.l[i], xr = plain.r[i];
        ul[i] = (float) aa2 (aa1 (xl, zl1), zl2);
        ur[i] = (float) aa2 (aa1 (xr, zr1), zr2);
        pitch.take (xl + xr);
    }

    for (auto& v : sh)
        v.rest();
    pitch.ocFind();
}

void Octave::process (dsp::InnerBlock const& b, int lat, double* dryL, double* dryR) noexcept
{
    double const dryT = b.at (fxp::ocDry) / 100.0;
    // Levels start at their targets here, since rest() left them at 0 and they would otherwise
    // glide up.
    if (! primed)
    {
        dryG = dryT;
        for (size_t k = 0; k < sh.size(); ++k)
            sh[k].lvl = b.at (LEVEL[k]) / 100.0;
        primed = true;
    }
    double const g0 = dryG;
    dryG = dsp::glide (g0, dryT, b.kc, 1e-5);
    dsp::Ramp g (g0, dryG, b.m);

    // The plain sound, late by the delay; the lines and the pitch finder take the input.
    int const w0 = plain.w;
    for (int i = 0; i < b.m; ++i)
    {
        // Taken before b.L and b.R are overwritten with the delayed sound below.
        double const xl = b.L[i], xr = b.R[i];
        plain.push (xl, xr);
        int const w = plain.w;
        ul[w] = (float) aa2 (aa1 (xl, zl1), zl2);
        ur[w] = (float) aa2 (aa1 (xr, zr1), zr2);
        pitch.listen (xl + xr);

        double const yl = plain.l[w - lat], yr = plain.r[w - lat];
        dryL[i] = yl;
        dryR[i] = yr;
        double const gi = g.next();
        b.L[i] = gi * yl;
        b.R[i] = gi * yr;
    }

    // The voices add to it; the octave above reads the low-passed lines, as it reads at double speed.
    for (size_t k = 0; k < sh.size(); ++k)
    {
        auto& v = sh[k];
        double const l0 = v.lvl;
        v.lvl = dsp::glide (l0, b.at (LEVEL[k]) / 100.0, b.kc, 1e-5);
        // A voice silent at both ends of the block is skipped, and its phase and heads stand still
        // meanwhile.
        if (l0 == 0.0 && v.lvl == 0.0)
            continue;
        bool const up = v.inc < 0.0;
        sing (v, up ? ul : plain.l, up ? ur : plain.r, b, w0, l0);
    }
}

void Octave::sing (OcVoice& v, dsp::DelayLine const& lineL, dsp::DelayLine const& lineR,
                   dsp::InnerBlock const& b, int w0, double l0) noexcept
{
    double const per = pitch.per;
    double const top = hi;
    dsp::Ramp lv (l0, v.lvl, b.m);

    for (int i = 0; i < b.m; ++i)
    {
        // The block is already written, so the write position of each sample is rebuilt from w0.
        int const wi = w0 + 1 + i;

        // Each head jumps where the window has silenced it: A at the grain's start, B half-way.
        double const p0 = v.ph;
        v.ph += v.dph;
        if (v.ph >= 1.0)
        {
            v.ph -= 1.0;
            v.dA = v.ocJump (v.dB, per);
        }
        else if (p0 < 0.5 && v.ph >= 0.5)
        {
            v.dB = v.ocJump (v.dA, per);
        }
        v.dA = std::clamp (v.dA + v.inc, 1.0, top);
        v.dB = std::clamp (v.dB + v.inc, 1.0, top);

        double const x = v.ph * WIN;
        int const xi = (int) x;
        double const gA = win[(size_t) xi] + (x - xi) * (win[(size_t) xi + 1] - win[(size_t) xi]);
        // The gains sum to one, so heads in step keep a steady level through the crossfade.
        double const gB = 1.0 - gA;

        double const l = lv.next();
        dsp::Stereo const y = l * (gA * dsp::rd (lineL, lineR, wi, v.dA) + gB * dsp::rd (lineL, lineR, wi, v.dB));
        b.L[i] += y[0];
        b.R[i] += y[1];
    }
}

void Octave::settle() noexcept
{
    kx::fx::flush (zl1);
    kx::fx::flush (zl2);
    kx::fx::flush (zr1);
    kx::fx::flush (zr2);
    pitch.settle();
}

double Octave::sum() const noexcept
{
    // A NaN in any term makes the whole sum NaN.
    double s = zl1[0] + zl2[0] + zr1[0] + zr2[0] + pitch.sum() + dryG;
    for (auto const& v : sh)
        s += v.dA + v.dB;
    return s;
}

} // namespace tandrel
