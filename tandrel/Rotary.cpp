#include "Rotary.h"

#include "FxSettings.h"
#include "dsp/OnePole.h"

#include "../Shared/vst3/KxFxFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandrel
{
namespace
{

using dsp::glide;
using std::numbers::pi;

// One inner block of a rotor's inertia: quicker speeding up than slowing down. A rotor within
// reach of its speed is put there exactly, and a braking one within 0.02 turns per second stops.
double spin (double speed, double target, Rotor const& rotor, int m, double fs) noexcept
{
    double const T = target > speed ? rotor.up : rotor.down;
    speed += (target - speed) * dsp::glideCoeff (m, T, fs);
    return std::abs (target - speed) < (target == 0.0 ? 0.02 : 1e-4) ? target : speed;
}

// An angle in turns, back into 0 ... 1.
double wrap (double a) noexcept
{
    a -= std::floor (a);
    return a < 1.0 ? a : 0.0;
}

double speedOf (Rotor const& rotor, int choice) noexcept
{
    return choice == 0 ? rotor.slow : choice == 1 ? rotor.fast : 0.0;
}

// The amplifier's gain: DRIVE takes it from 0 to 24 dB.
double gainOf (dsp::InnerBlock const& b) noexcept
{
    return std::pow (10.0, b.at (fxp::roDrive) * 0.24 / 20.0);
}

} // namespace

void Rotary::start (double sampleRate)
{
    fs = sampleRate;
    bm.allocate (0.004 * fs + 16);
    w = 0;
    stop();
    dist = 40.0;
    kd = gh = gd = 1.0;
    dl = gn = {};
    at = {};
    double const xover = std::min (RO.xover, 0.45 * fs);
    hpC = dsp::Biquad::highPass (xover, 0.5, fs);
    lpC = dsp::Biquad::lowPass (xover, 0.5, fs);
    dopH = RO.horn.swingMs * fs / 1000.0;
    dopD = RO.drum.swingMs * fs / 1000.0;
    clear();
}

void Rotary::clear() noexcept
{
    bm.clear();
    rest();
    hpL = hpR = lpL = lpR = {};
    tL = tR = 0.0;
    os.clear();
    amp.clear();
    ringL.fill (0.0);
    ringR.fill (0.0);
    wait = 0;
    // The rotors keep their motion through a clear, unless it has stopped being a number.
    for (double* v : { &hA, &dA, &hS, &dS })
        if (! std::isfinite (*v))
            *v = 0.0;
}

void Rotary::restart (bool waitForSound) noexcept
{
    clear();
    if (waitForSound)
        wait = RO_LATENCY + (int) std::lround (0.004 * fs);
}

void Rotary::drive (dsp::InnerBlock const& b, dsp::Ramp kd, dsp::Ramp mk) noexcept
{
    for (int i = 0; i < b.m; ++i)
    {
        int const at = rp + i;
        ringL[(size_t) (at & (RING - 1))] = b.L[i];
        ringR[(size_t) (at & (RING - 1))] = b.R[i];
        lateL[(size_t) i] = ringL[(size_t) ((at - RO_LATENCY) & (RING - 1))];
        lateR[(size_t) i] = ringR[(size_t) ((at - RO_LATENCY) & (RING - 1))];
        driven[(size_t) i] = 0.5 * (b.L[i] + b.R[i]);
    }
    rp = (rp + b.m) & (RING - 1);

    // Each gain holds for the four samples its input sample becomes.
    os.up (driven.data(), b.m, wide.data());
    for (int i = 0; i < b.m; ++i)
    {
        double const k = kd.next();
        for (int j = 4 * i; j < 4 * i + 4; ++j)
            wide[(size_t) j] *= k;
    }
    amp.run (wide.data(), 4 * b.m);
    for (int i = 0; i < b.m; ++i)
    {
        double const k = mk.next();
        for (int j = 4 * i; j < 4 * i + 4; ++j)
            wide[(size_t) j] *= k;
    }
    os.down (wide.data(), b.m, driven.data());
}

void Rotary::process (dsp::InnerBlock const& b, bool in) noexcept
{
    if (! in)
        return;

    // Come in while sound plays, it waits before its fade may rise.
    bool const waiting = wait > 0;
    wait = std::max (0, wait - b.m);
    bool const on = b.on (fxp::roOn) && ! waiting;
    if (skipped (on))
    {
        // Silent but in the chain: the sound goes through late, and the amplifier and the line go on
        // filling, at the gain the cabinet will come in with; the rotors stand still.
        kd = gainOf (b);
        double const mk = std::pow (kd, -0.55);
        drive (b, { kd, kd, b.m }, { mk, mk, b.m });
        for (int i = 0; i < b.m; ++i)
        {
            double const l = lateL[(size_t) i], r = lateR[(size_t) i];
            w = (w + 1) & bm.mask;
            bm[w] = (float) (0.5 * (l + r));
            b.L[i] = l;
            b.R[i] = r;
        }
        return;
    }
    if (fade == 0.0)
    {
        primed = false;
        hpL = hpR = lpL = lpR = {};
        tL = tR = 0.0;
    }
    auto fd = move (on, b.fstep, b.m);

    int const speed = b.choice (fxp::roSpeed, 2);
    double const tH = speedOf (RO.horn, speed), tD = speedOf (RO.drum, speed);
    double const balance = b.at (fxp::roBalance) / 100.0;
    double const ghT = balance < 0.0 ? 1.0 + balance : 1.0;
    double const gdT = balance > 0.0 ? 1.0 - balance : 1.0;
    double const kdT = gainOf (b);
    double const distT = b.at (fxp::roDist);

    // A cabinet that comes in is found at its speed.
    if (! primed)
    {
        dist = distT;
        kd = kdT;
        gh = ghT;
        gd = gdT;
        hS = tH;
        dS = tD;
    }

    hS = spin (hS, tH, RO.horn, b.m, fs);
    dS = spin (dS, tD, RO.drum, b.m, fs);
    hA = wrap (hA + hS * b.m / fs);
    dA = wrap (dA - dS * b.m / fs);     // the drum turns the other way

    dist = glide (dist, distT, b.kc, 1e-3);
    double const amH = RO.horn.am - RO.horn.amDist * dist / 100.0;
    double const amD = RO.drum.am - RO.drum.amDist * dist / 100.0;
    double const spr = 0.25 - 0.15 * dist / 100.0;     // each microphone's angle from the front
    double const mkH = 1.0 / std::sqrt (1.0 - amH / 2.0);
    double const mkD = 1.0 / std::sqrt (1.0 - amD / 2.0);

    // How far each rotor faces each microphone, 1 facing it, -1 facing away.
    std::array<double, 4> const c { std::cos (2.0 * pi * (hA + spr)), std::cos (2.0 * pi * (hA - spr)),
                                    std::cos (2.0 * pi * (dA + spr)), std::cos (2.0 * pi * (dA - spr)) };

    gh = glide (gh, ghT, b.kc, 1e-5);
    gd = glide (gd, gdT, b.kc, 1e-5);

    // At the block's end: delays never under 3 samples, so the newest sample is never read.
    std::array<double, 4> dlT {}, gnT {};
    for (size_t j = 0; j < 4; ++j)
    {
        bool const horn = j < 2;
        double const dop = horn ? dopH : dopD, am = horn ? amH : amD;
        dlT[j] = dop + 3.0 - dop * c[j];
        gnT[j] = (horn ? gh * mkH : gd * mkD) * (1.0 - am * (1.0 - c[j]) / 2.0);
    }
    // The horn is brighter facing the microphone: 2500 Hz facing away to 8000 Hz facing it.
    std::array<double, 2> const atT { dsp::onePole (2500.0 + 2750.0 * (1.0 + c[0]), fs),
                                      dsp::onePole (2500.0 + 2750.0 * (1.0 + c[1]), fs) };
    if (! primed)
    {
        dl = dlT;
        gn = gnT;
        at = atT;
        primed = true;
    }

    // The amplifier comes out a little louder when quiet and a little quieter when loud as DRIVE
    // comes up.
    double const kd0 = kd;
    kd = glide (kd0, kdT, b.kc, 1e-5);
    drive (b, { kd0, kd, b.m }, { std::pow (kd0, -0.55), std::pow (kd, -0.55), b.m });

    // Left and right together: the horn's two readings, the drum's two, each pair in one vector.
    auto const pair = [] (std::array<double, 4> const& v, size_t j) { return dsp::stereo (v[j], v[j + 1]); };
    auto const sides = [] (dsp::BiquadMemory const& l, dsp::BiquadMemory const& r) {
        return dsp::StereoBiquadMemory { dsp::stereo (l[0], r[0]), dsp::stereo (l[1], r[1]) };
    };
    dsp::StereoRamp hornDelay (pair (dl, 0), pair (dlT, 0), b.m), drumDelay (pair (dl, 2), pair (dlT, 2), b.m);
    dsp::StereoRamp hornGain (pair (gn, 0), pair (gnT, 0), b.m), drumGain (pair (gn, 2), pair (gnT, 2), b.m);
    dsp::StereoRamp tone (dsp::stereo (at[0], at[1]), dsp::stereo (atT[0], atT[1]), b.m);
    dsp::StereoBiquadMemory hp = sides (hpL, hpR), lp = sides (lpL, lpR);
    dsp::Stereo t = dsp::stereo (tL, tR);

    for (int i = 0; i < b.m; ++i)
    {
        dsp::Stereo const x = dsp::stereo (lateL[(size_t) i], lateR[(size_t) i]);
        double const mono = 0.5 * (x[0] + x[1]);
        double const f = fd.next();

        // The amplifier comes in with the effect's fade, so the line never holds a step.
        w = (w + 1) & bm.mask;
        bm[w] = (float) (mono + f * (driven[(size_t) i] - mono));

        // The horn band is taken with its sign inverted.
        t += tone.next() * (-hpC (dsp::rd (bm, bm, w, hornDelay.next()), hp) - t);
        dsp::Stereo const u = lpC (dsp::rd (bm, bm, w, drumDelay.next()), lp);

        dsp::Stereo const y = hornGain.next() * t + drumGain.next() * u;
        dsp::Stereo const out = x + f * (y - x);
        b.L[i] = out[0];
        b.R[i] = out[1];
    }

    for (size_t k = 0; k < 2; ++k)
    {
        hpL[k] = hp[k][0];
        hpR[k] = hp[k][1];
        lpL[k] = lp[k][0];
        lpR[k] = lp[k][1];
    }
    tL = t[0];
    tR = t[1];

    dl = dlT;
    gn = gnT;
    at = atT;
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
