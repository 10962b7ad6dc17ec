#include "BoardRig.h"

#include <gtest/gtest.h>

namespace
{

using namespace boardtest;

constexpr size_t WINDOW = 9600;    // 0.2 s: whole periods of 55, 110, 220 and 440 Hz

// What the Octave adds: its output less the plain input `delay` samples late.
Signal added (Signal const& out, Signal const& in, int delay)
{
    Signal r (out.size(), 0.0f);
    for (size_t i = (size_t) delay; i < out.size(); ++i)
        r[i] = out[i] - in[i - (size_t) delay];
    return r;
}

// A steady note on both sides, the right at 0.3 of full scale against the left's 0.5.
Stereo note (double hz, int n)
{
    return { sine (hz, n, 0.5), sine (hz, n, 0.3) };
}

// Pure: a sine of amplitude a has an RMS of a / sqrt 2, and nothing else is there.
void expectPureSine (Signal const& s, double hz, double amplitude, size_t from)
{
    Signal const part (s.begin() + (long) from, s.begin() + (long) (from + WINDOW));
    EXPECT_NEAR (amplitudeAt (s, hz, from, WINDOW), amplitude, 0.005 * amplitude) << hz;
    EXPECT_NEAR (rms (part, 0), amplitude / std::sqrt (2.0), 0.005 * amplitude) << hz;
}

// At the defaults (OCT -1 70 %, DRY 100 %) a steady 220 Hz sine comes out on each side as itself
// 960 samples late plus a pure 110 Hz sine at 0.7 of its amplitude: 0.35 on the left, 0.21 on the
// right. The heads jump whole periods, so their crossfades join the same wave. The finder hears the
// mono sum (amplitude 0.8) less its part below 30 Hz (at 220 Hz the one-pole leaves 0.9927 of it)
// and reports half its RMS as the level, 0.2808, within the 1 % a 20 ms window of 4.4 periods can
// add or take.
TEST (Octave, ASteadyNoteGainsTheOctaveBelowAtItsLevelAndItsPitchIsFound)
{
    Rig rig ({ { fxp::ocOn, 1 } });
    auto const in = note (220, 48000);
    auto const out = rig.play (in);

    auto const left = added (out.L, in.L, OC_LAT), right = added (out.R, in.R, OC_LAT);
    expectPureSine (left, 110, 0.35, 24000);
    expectPureSine (right, 110, 0.21, 24000);
    EXPECT_LT (amplitudeAt (left, 220, 24000, WINDOW), 0.003);
    EXPECT_LT (amplitudeAt (right, 220, 24000, WINDOW), 0.002);

    EXPECT_NEAR (rig.value ("ocHz"), 220.0, 0.015);
    EXPECT_GT (rig.value ("ocCl"), 0.999);
    EXPECT_NEAR (rig.value ("ocLv"), 0.2808, 0.003);
    EXPECT_EQ ((int) rig.value ("act") & 1, 1);
}

// Across the range: the correlation peaks at every multiple of the period, and the first that is
// nearly as strong as the strongest is the period (146.83 Hz would read an octave low, 311.13 Hz
// nearer 44 Hz, without that rule); the later peaks then sharpen it to within 0.015 Hz.
TEST (Octave, FindsThePitchOfASteadyNotePreciselyAcrossItsRange)
{
    for (double hz : { 82.41, 146.83, 311.13, 523.25 })
    {
        Rig rig ({ { fxp::ocOn, 1 } });
        rig.play (note (hz, 24000));
        EXPECT_NEAR (rig.value ("ocHz"), hz, 0.015);
        EXPECT_GT (rig.value ("ocCl"), 0.999) << hz;
    }
}

// Each voice alone at 100 % with DRY 0: a pure sine at its ratio of 220 Hz, at each side's amplitude.
TEST (Octave, EachVoiceAloneIsAPureSineAtItsRatio)
{
    struct Case { int level; double hz; };
    for (Case const c : { Case { fxp::ocSub1, 110 }, Case { fxp::ocSub2, 55 }, Case { fxp::ocUp, 440 } })
    {
        Rig rig ({ { fxp::ocOn, 1 }, { fxp::ocDry, 0 }, { fxp::ocSub1, 0 }, { c.level, 100 } });
        auto const out = rig.play (note (220, 48000));
        expectPureSine (out.L, c.hz, 0.5, 24000);
        expectPureSine (out.R, c.hz, 0.3, 24000);
        EXPECT_LT (amplitudeAt (out.L, 220, 24000, WINDOW), 0.005) << c.hz;
        EXPECT_LT (amplitudeAt (out.R, 220, 24000, WINDOW), 0.003) << c.hz;
    }
}

// The octave above reads at double speed, so it reads a line low-passed at a fifth of the rate
// (fourth-order Butterworth): a 15 kHz tone, which would fold back to 18 kHz, is down to
// 1 / sqrt (1 + (tan (15 pi / 48) / tan (pi / 5))^8) = 0.056 before it is read.
TEST (Octave, TheOctaveAboveHearsNothingNearHalfTheRate)
{
    Rig rig ({ { fxp::ocOn, 1 }, { fxp::ocDry, 0 }, { fxp::ocSub1, 0 }, { fxp::ocUp, 100 } });
    auto const out = rig.play (note (15000, 24000));
    EXPECT_LT (rms (out.L, 4800), 0.056 * 0.5 / std::sqrt (2.0));
    EXPECT_LT (rms (out.R, 4800), 0.056 * 0.3 / std::sqrt (2.0));
}

// Every voice at 0: each side is its own input exactly 960 samples late, through more than one
// turn of the line.
TEST (Octave, WithEveryVoiceAt0EachSideIsItsInputExactlyOcLatLate)
{
    Rig rig ({ { fxp::ocOn, 1 }, { fxp::ocSub1, 0 } });
    Signal L = sine (220, 20000), R = noise (20000);
    Signal const inL = L, inR = R;
    rig.play (L, R, 300);
    for (size_t t = 0; t < L.size(); ++t)
    {
        ASSERT_EQ (L[t], t < OC_LAT ? 0.0f : inL[t - OC_LAT]) << t;
        ASSERT_EQ (R[t], t < OC_LAT ? 0.0f : inR[t - OC_LAT]) << t;
    }
}

// Only a wave that repeats almost exactly is a pitch.
TEST (Octave, SilenceNoiseAChordAndANoteBelow40HzReportNoPitch)
{
    // C, F#, B, F: no short common period. (A major or minor triad is near enough to 4:5:6 to
    // repeat almost exactly at the period of its root two octaves down, and is found as that.)
    Signal chord = sine (130.81, 24000, 0.2);
    for (double hz : { 185.0, 246.94, 349.23 })
    {
        auto const tone = sine (hz, 24000, 0.2);
        for (size_t i = 0; i < chord.size(); ++i)
            chord[i] += tone[i];
    }

    struct Case { char const* name; Signal in; };
    Case const cases[] = {
        { "silence after a note", join (sine (220, 24000), constant (9600, 0.0f)) },
        { "noise", noise (24000) },
        { "chord", chord },
        { "30 Hz", sine (30, 24000) },
    };
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::ocOn, 1 } });
        rig.play ({ c.in, constant ((int) c.in.size(), 0.0f) });   // on the left only
        EXPECT_EQ (rig.value ("ocHz"), 0.0) << c.name;
        EXPECT_LT (rig.value ("ocCl"), 0.9) << c.name;
    }
}

// Switched in while a note plays, in sub-blocks of 128: the board is down and the frame makes the
// change at the ninth sub-block (see the delay tests). The finder has been primed from the plain
// line at that moment, so the note is known at once, and the octave is there at full level as soon
// as the board has eased back up (2784 samples after the switch).
TEST (Octave, SwitchedInWhileANotePlaysTheOctaveStartsAtOnceOnThatNote)
{
    Rig rig;
    int const pre = 24000, len = 12800;
    auto const in = note (220, pre + len);
    rig.play (part (in, 0, pre), 128);
    EXPECT_EQ (rig.value ("ocHz"), 0.0);   // out of circuit

    rig.set (fxp::ocOn, 1);
    auto const changed = rig.play (part (in, pre, 1152), 128);
    EXPECT_EQ (rig.engine->latencySamples(), OC_LAT);
    EXPECT_NEAR (rig.value ("ocHz"), 220.0, 0.05);

    auto const out = join (changed, rig.play (part (in, pre + 1152, len - 1152), 128));
    auto const heard = part (in, pre - OC_LAT, len);
    expectPureSine (added (out.L, heard.L, 0), 110, 0.35, 2816);
    expectPureSine (added (out.R, heard.R, 0), 110, 0.21, 2816);
}

} // namespace
