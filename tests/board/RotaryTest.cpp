#include "BoardRig.h"
#include "tandrel/dsp/Biquad.h"

#include <gtest/gtest.h>

namespace
{

using namespace boardtest;

constexpr float SLOW = 0, FAST = 1, BRAKE = 2;

int seconds (double s) { return (int) std::lround (s * FS); }

// The rotors' speeds follow the switch block by block on exact exponentials, so at t seconds after
// a change a rotor is at target + (start - target) e^(-t / T): horn T 0.35 s up and 0.6 s down,
// drum 2.0 s up. Horn 0.8 -> 6.7 is 90 % of the way at 0.35 ln 10 = 0.81 s, drum 0.67 -> 5.7 at
// 2.0 ln 10 = 4.6 s. The drum turns the other way.
TEST (Rotary, SpeedChangesFollowEachRotorsInertia)
{
    Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, SLOW } });
    rig.play (silence (seconds (0.1)));
    EXPECT_EQ (rig.value ("roHS"), 0.8f);    // a cabinet that comes in is found at its speed
    EXPECT_EQ (rig.value ("roDS"), 0.67f);
    EXPECT_NEAR (rig.value ("roHA"), 0.08, 1e-6);           // 0.8 turns/s for 0.1 s
    EXPECT_NEAR (rig.value ("roDA"), 1.0 - 0.067, 1e-6);    // 0.67 the other way

    rig.set (fxp::roSpeed, FAST);
    rig.play (silence (seconds (0.8)));
    EXPECT_NEAR (rig.value ("roHS"), 6.7 - 5.9 * std::exp (-0.8 / 0.35), 2e-6);    // 6.09996
    EXPECT_NEAR (rig.value ("roDS"), 5.7 - 5.03 * std::exp (-0.8 / 2.0), 2e-6);    // 2.32829

    rig.play (silence (seconds (3.8)));
    EXPECT_NEAR (rig.value ("roDS"), 5.7 - 5.03 * std::exp (-2.3), 2e-6);          // 5.19570, 90 %
    EXPECT_EQ (rig.value ("roHS"), 6.7f);    // within 1e-4 of its speed: put there exactly

    rig.set (fxp::roSpeed, SLOW);
    rig.play (silence (seconds (0.6)));
    EXPECT_NEAR (rig.value ("roHS"), 0.8 + 5.9 * std::exp (-1.0), 2e-6);           // 2.97050
}

// Braking from "Fast", the horn falls as 6.7 e^(-t / 0.6) and stops when under 0.02 turns/s (at
// 0.6 ln 335 = 3.49 s), the drum as 5.7 e^(-t / 1.7), stopping at 1.7 ln 285 = 9.61 s. Stopped, the
// rotors stay where they are and the cabinet is a fixed filter: a 1 kHz tone comes out periodic.
TEST (Rotary, BrakeStopsBothRotorsExactlyAndTheSoundHoldsStill)
{
    Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, FAST } });
    rig.play (silence (seconds (0.1)));
    rig.set (fxp::roSpeed, BRAKE);

    rig.play (silence (seconds (3.4)));
    EXPECT_NEAR (rig.value ("roHS"), 6.7 * std::exp (-3.4 / 0.6), 1e-6);   // 0.02318
    EXPECT_NEAR (rig.value ("roDS"), 5.7 * std::exp (-2.0), 2e-6);
    rig.play (silence (seconds (0.1)));
    EXPECT_EQ (rig.value ("roHS"), 0.0);

    rig.play (silence (seconds (6.0)));
    EXPECT_NEAR (rig.value ("roDS"), 5.7 * std::exp (-9.5 / 1.7), 1e-6);   // 0.02133
    rig.play (silence (seconds (0.2)));
    EXPECT_EQ (rig.value ("roDS"), 0.0);

    double const hA = rig.value ("roHA"), dA = rig.value ("roDA");
    auto const out = rig.play (tone (1000, 9600));
    EXPECT_EQ (rig.value ("roHA"), hA);
    EXPECT_EQ (rig.value ("roDA"), dA);
    for (size_t i = 4800; i + 48 < out.L.size(); ++i)
    {
        ASSERT_NEAR (out.L[i + 48], out.L[i], 1e-6) << i;
        ASSERT_NEAR (out.R[i + 48], out.R[i], 1e-6) << i;
    }
}

// Each microphone's distance to a rotor swings by its Doppler swing each way as the rotor turns,
// so at "Fast" a 2 kHz tone's frequency swings by 2000 x 2 pi x swing x speed: horn 0.58 ms at 6.7
// turns/s, 48.8 Hz; drum 0.25 ms at 5.7 turns/s, 17.9 Hz. (The horn's tone filter, opening and
// closing as it turns, adds about 2 Hz of its own.)
TEST (Rotary, AtFastEachRotorsDopplerSwingMovesThePitch)
{
    struct Case { float balance; double swing; };
    for (Case const c : { Case { 100, 48.83 }, Case { -100, 17.91 } })
    {
        Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, FAST }, { fxp::roBalance, c.balance } });
        auto const both = rig.play ({ sine (2000, 48000, 0.3), sine (2000, 48000, 0.2, 5) });

        // The frequency of each cycle, from one rising zero crossing to the next.
        for (auto const* out : { &both.L, &both.R })
        {
            double lo = 1e9, hi = 0.0, last = -1.0;
            for (size_t i = 9600; i + 1 < out->size(); ++i)
            {
                float const y0 = (*out)[i], y1 = (*out)[i + 1];
                if (y0 > 0.0f || y1 <= 0.0f)
                    continue;
                double const t = (double) i + y0 / (y0 - y1);
                if (last > 0.0)
                {
                    lo = std::min (lo, FS / (t - last));
                    hi = std::max (hi, FS / (t - last));
                }
                last = t;
            }
            EXPECT_NEAR (hi - 2000.0, c.swing, 0.05 * c.swing) << c.balance;
            EXPECT_NEAR (2000.0 - lo, c.swing, 0.05 * c.swing) << c.balance;
        }
    }
}

// Drum only at -100, horn only at +100: together they are the cabinet at 0, sample for sample
// (with the rotors turning). DC tells which is which: the drum's low-pass passes it, the horn's
// high-pass does not.
TEST (Rotary, BalanceLeavesOnlyTheDrumOrOnlyTheHorn)
{
    Stereo in { sine (300, 9600, 0.3), sine (300, 9600, 0.2, 7) };
    auto const high = tone (3000, 9600);
    for (size_t i = 0; i < in.L.size(); ++i)
    {
        in.L[i] += high.L[i];
        in.R[i] += high.R[i];
    }

    auto const through = [&] (float balance, Stereo const& x, float speed)
    {
        Rig rig ({ { fxp::roOn, 1 }, { fxp::roBalance, balance }, { fxp::roSpeed, speed } });
        return rig.play (x);
    };
    auto const drum = through (-100, in, SLOW), horn = through (100, in, SLOW), both = through (0, in, SLOW);
    for (Signal Stereo::*side : { &Stereo::L, &Stereo::R })
    {
        for (size_t i = 960; i < in.L.size(); ++i)    // once faded in (the plain share is not split)
            ASSERT_NEAR ((both.*side)[i], (drum.*side)[i] + (horn.*side)[i], 2e-7) << i;
        EXPECT_GT (rms (drum.*side, 4800), 0.05);
        EXPECT_GT (rms (horn.*side, 4800), 0.05);
    }

    Stereo const dc { constant (9600, 0.05f), constant (9600, 0.03f) };
    auto const drumDc = through (-100, dc, BRAKE), hornDc = through (100, dc, BRAKE);
    EXPECT_GT (drumDc.L.back(), 0.03f);
    EXPECT_GT (drumDc.R.back(), 0.03f);
    EXPECT_NEAR (hornDc.L.back(), 0.0f, 1e-7);
    EXPECT_NEAR (hornDc.R.back(), 0.0f, 1e-7);
}

// The rotors stood still at angle 0 ("Brake" from the start) and DC in: the cabinet hears the mean
// of the two sides, x; only the drum sounds, with the low-pass passing DC whole, so each side is
// level x tanh(kd x) x mk with
//   kd = 10^(DRIVE x 0.24 / 20), mk = kd^-0.55 (DRIVE 0: 1 and 1; 100: 24 dB in and -13.2 dB out),
//   level = (1 - am (1 - cos 2 pi spr) / 2) / sqrt (1 - am / 2), am = 0.45 - 0.25 d, spr = 0.25 - 0.15 d
// for MIC DISTANCE d (0 ... 1): 0.88034 at d 0, 0.97922 at 0.4, 1.03396 at 1.
TEST (Rotary, DriveAndMicDistanceSetTheAmplifierAndTheDrumLevel)
{
    struct Case { float drive, dist; double out; };
    Case const cases[] = {
        { 0, 40, 0.97922117 * std::tanh (0.05) },                      // 0.04892030
        { 50, 40, 0.97922117 * std::tanh (3.98107171 * 0.05) * 0.46773514 },
        { 100, 40, 0.97922117 * std::tanh (15.8489319 * 0.05) * 0.21877616 },
        { 0, 0, 0.88034084 * std::tanh (0.05) },
        { 0, 100, 1.03396118 * std::tanh (0.05) },
    };
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, BRAKE }, { fxp::roDrive, c.drive }, { fxp::roDist, c.dist } });
        auto const out = rig.play ({ constant (9600, 0.08f), constant (9600, 0.02f) });
        EXPECT_NEAR (out.L.back(), c.out, 1e-7) << c.drive << " " << c.dist;
        EXPECT_EQ (out.L.back(), out.R.back());     // the microphones sit either side of the front
    }
}

// A 3.1 kHz tone at 0.7 into DRIVE 100 is nearly a square wave: its overtones go on far above the
// rate. Worked out at the rate, those above 24 kHz fold back (the 11th to 13.9 kHz, the 13th to 7.7,
// the 15th to 1.5), barely 25 dB down. Every one of them must stay at least 70 dB below the tone.
// With the rotors stopped the cabinet is a fixed filter, and 0.1 s holds whole periods of every
// multiple of 100 Hz, where all of them fall.
TEST (Rotary, AtFullDriveNoOvertoneOfAToneFoldsBackBelowTheRate)
{
    Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, BRAKE }, { fxp::roDrive, 100 } });
    Signal const x = sine (3100, 14400, 0.7);
    auto const out = rig.play ({ x, x });
    for (Signal const* side : { &out.L, &out.R })
    {
        double const level = amplitudeAt (*side, 3100, 9600, 4800);
        EXPECT_GT (level, 0.1);
        double worst = -1e9, where = 0.0;
        for (int k = 9; k < 250; k += 2)
        {
            double f = std::fmod (3100.0 * k, FS);
            f = f > FS / 2 ? FS - f : f;
            double const db = 20.0 * std::log10 (amplitudeAt (*side, f, 9600, 4800) / level);
            if (db > worst)
            {
                worst = db;
                where = f;
            }
        }
        EXPECT_LT (worst, -70.0) << "at " << where << " Hz";
    }
}

// The amplifier is RO_LATENCY samples late, and the board says so: the host is told, and the
// untouched signal the frame mixes in is as late, alone or with the Octave's delay (whose own copy
// of the plain signal is then not the untouched one). At mix 0 the output is the input moved by the
// reported delay exactly.
TEST (Rotary, ItsDelayIsReportedAndTheUntouchedSignalLinedUpWithIt)
{
    struct Case { float oc, ro; int delay; };
    for (Case const c : { Case { 0, 1, tandrel::RO_LATENCY }, Case { 1, 1, OC_LAT + tandrel::RO_LATENCY }, Case { 0, 0, 0 } })
    {
        Rig rig ({ { fxp::ocOn, c.oc }, { fxp::roOn, c.ro }, { fxp::mix, 0 } });
        EXPECT_EQ (rig.engine->latencySamples(), c.delay);
        auto const in = tone (220, 3000);
        auto const out = rig.play (in, 128);
        for (size_t t = 0; t < in.L.size(); ++t)
        {
            ASSERT_EQ (out.L[t], t < (size_t) c.delay ? 0.0f : in.L[t - (size_t) c.delay]) << c.delay << " " << t;
            ASSERT_EQ (out.R[t], t < (size_t) c.delay ? 0.0f : in.R[t - (size_t) c.delay]) << c.delay << " " << t;
        }
    }
}

// ... and the cabinet's own sound is as late. Drum only, rotors stopped at angle 0, DRIVE 0 and a
// quiet tone (the curve straight to a few parts in 1e5): each microphone reads the drum
// dopD + 3 - dopD cos (2 pi spr) samples back through the crossover's low-pass, so against the
// input the output's phase is arg LP(w) - w (RO_LATENCY + that read). One sample is 0.026 rad here.
TEST (Rotary, TheCabinetSoundsAsLateAsTheReportedDelay)
{
    Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, BRAKE }, { fxp::roBalance, -100 }, { fxp::roDrive, 0 } });
    double const hz = 200.0, w = 2.0 * std::numbers::pi * hz / FS;
    Stereo const in { sine (hz, 14400, 0.01), sine (hz, 14400, 0.01) };
    auto const out = rig.play (in);

    auto const lp = tandrel::dsp::Biquad::lowPass (800.0, 0.5, FS);
    auto const z1 = std::polar (1.0, -w), z2 = z1 * z1;
    double const filter = std::arg ((lp.b0 + lp.b1 * z1 + lp.b2 * z2) / (1.0 + lp.a1 * z1 + lp.a2 * z2));
    double const dopD = 0.25 * FS / 1000.0, spr = 0.25 - 0.15 * 0.4;
    double const read = dopD + 3.0 - dopD * std::cos (2.0 * std::numbers::pi * spr);
    double const expected = filter - w * (tandrel::RO_LATENCY + read);

    auto const phasor = [&] (Signal const& s)
    {
        std::complex<double> sum;
        for (size_t i = 9600; i < 14400; ++i)
            sum += (double) s[i] * std::polar (1.0, -w * (double) i);
        return sum;
    };
    for (Signal const* side : { &out.L, &out.R })
    {
        double const shift = std::arg (phasor (*side) / phasor (in.L));
        EXPECT_NEAR (std::remainder (shift - expected, 2.0 * std::numbers::pi), 0.0, 2e-3);
    }
}

// Switched on while sound plays, the delay goes in behind the board's ease, and the cabinet's fade
// then waits RO_LATENCY + 192 samples (4 ms) for the amplifier and its line to hold sound: nine
// inner blocks of 32. Switched off, the delay goes out again.
TEST (Rotary, SwitchedOnWhileSoundPlaysItsFadeWaitsForItsLinesToFill)
{
    Rig rig;
    int at = 0;
    auto const next = [&] { auto const s = tone (300, 32, at); at += 32; return s; };
    for (int k = 0; k < 50; ++k)
        rig.play (next(), 32);

    rig.set (fxp::roOn, 1);
    int changed = -1, sounding = -1;
    for (int k = 0; k < 300 && sounding < 0; ++k)
    {
        rig.play (next(), 32);
        if (changed < 0 && rig.engine->latencySamples() == tandrel::RO_LATENCY)
            changed = k;
        if (((int) rig.value ("act") & 64) != 0)
            sounding = k;
    }
    ASSERT_GE (changed, 0);
    EXPECT_EQ (sounding - changed, 9);

    rig.set (fxp::roOn, 0);
    for (int k = 0; k < 150; ++k)
        rig.play (next(), 32);
    EXPECT_EQ (rig.engine->latencySamples(), 0);
    EXPECT_EQ ((int) rig.value ("act") & 64, 0);
}

// Each rotor turns past two microphones set either side of the front, at spr = 0.25 - 0.15 d turns
// for MIC DISTANCE d: the left one reads the rotor loudest when it faces it, at an angle of -spr,
// the right one at +spr (0.81 and 0.19 turns at d 0.4). Each rotor alone, turning at "Slow", with
// a tone in its own band: the angle at which each side is loudest tells which microphone feeds it.
TEST (Rotary, EachMicrophoneFeedsItsOwnSide)
{
    struct Case { float balance; double hz; char const* angleKey; };
    Case const cases[] = { { 100, 3000.0, "roHA" }, { -100, 200.0, "roDA" } };    // horn, drum
    double const spr = 0.25 - 0.15 * 0.4;
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::roOn, 1 }, { fxp::roSpeed, SLOW }, { fxp::roBalance, c.balance }, { fxp::roDist, 40 } });
        rig.play (tone (c.hz, seconds (1.0)));
        constexpr int window = 480;
        double loudest[2] = {}, angleOf[2] = {};
        for (int k = 0; k < seconds (2.5) / window; ++k)
        {
            auto const s = rig.play (tone (c.hz, window, seconds (1.0) + k * window), window);
            double const angle = rig.value (c.angleKey);
            double const level[2] = { rms (s.L, 0), rms (s.R, 0) };
            for (int side = 0; side < 2; ++side)
                if (level[side] > loudest[side])
                {
                    loudest[side] = level[side];
                    angleOf[side] = angle;
                }
        }
        auto const apart = [] (double a, double b) { double const d = std::fmod (std::abs (a - b), 1.0); return std::min (d, 1.0 - d); };
        EXPECT_LT (apart (angleOf[0], 1.0 - spr), 0.03) << c.angleKey << ": the left side is loudest at " << angleOf[0];
        EXPECT_LT (apart (angleOf[1], spr), 0.03) << c.angleKey << ": the right side is loudest at " << angleOf[1];
    }
}

} // namespace
