#include "BoardRig.h"

#include "tandrel/Flanger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace boardtest;
using std::numbers::pi;

// A still flanger: DEPTH 0, MANUAL 1 ms (48 whole samples, read without interpolation).
Rig stillFlanger (float mix, float feedback)
{
    return Rig ({ { fxp::flOn, 1 }, { fxp::flDepth, 0 }, { fxp::flManual, 1 }, { fxp::flMix, mix },
                  { fxp::flFeedback, feedback } });
}

// At 1 Hz each 32-sample report moves the LFO by 1/1500 of a cycle: the peaks fall on reports.
TEST (Flanger, DepthSweepsTheDelayTwoOctavesEachWayUpTo12MsTheRightAQuarterCycleAhead)
{
    struct Case { float manual; double lo, hi; };
    for (auto const& c : { Case { 2, 0.5, 8 }, Case { 10, 2.5, 12 } })
    {
        SCOPED_TRACE (c.manual);
        Rig rig ({ { fxp::flOn, 1 }, { fxp::flDepth, 100 }, { fxp::flManual, c.manual }, { fxp::flRate, 1 } });
        auto const [left, right] = sweep (rig, "flL", "flR", 1900);
        auto const [lo, hi] = std::minmax_element (left.begin(), left.end());
        EXPECT_NEAR (*lo, c.lo, 1e-5);
        EXPECT_NEAR (*hi, c.hi, 1e-5);
        for (size_t n = 0; n + 375 < left.size(); ++n)
            ASSERT_NEAR (right[n], left[n + 375], 1e-5) << n;
    }
}

// The line kept filling while the flanger was off: a DC input held in it is read at once, so at
// mix 50 (no feedback) the output is c (1 + share (sqrt 2 - 1)) from the first sample. A line
// that started empty would pull the output down instead.
TEST (Flanger, SwitchedOnAfterALongSilenceOfTheEffectItComesInOnTheSoundWithoutAStep)
{
    float const c = 0.5f, d = -0.3f;
    Rig rig ({ { fxp::flMix, 50 }, { fxp::flFeedback, 0 }, { fxp::flDepth, 100 } });
    rig.play ({ constant (48000, c), constant (48000, d) });
    rig.set (fxp::flOn, 1);
    auto const out = rig.play ({ constant (1200, c), constant (1200, d) });
    for (int i = 0; i < 1200; ++i)
    {
        ASSERT_NEAR (dcShare (out.L[(size_t) i], c), switchShare (i), 1e-6) << i;
        ASSERT_NEAR (dcShare (out.R[(size_t) i], d), switchShare (i), 1e-6) << i;
    }
}

// Mix 0 keeps the plain part, which is what goes into the line, feedback and all.
TEST (Flanger, AtMix0TheOutputIsTheInputUnlessFeedbackIsOn)
{
    Rig plain = stillFlanger (0, 0);
    Stereo const in { sine (440, 4096), noise (4096) };
    auto const out = plain.play (in);
    EXPECT_EQ (out.L, in.L);
    EXPECT_EQ (out.R, in.R);

    // The loop at 1 kHz: 48 samples late is a whole cycle, the 9 kHz damping one-pole barely
    // turns it: sqrt(1 - 0.25) / |1 - 0.5 LP(w) e^(-48jw)| = 1.71703.
    Rig fed = stillFlanger (0, 50);
    auto const kHz = tone (1000, 9600);
    auto const rung = fed.play (kHz);
    EXPECT_NEAR (toneGain (kHz.L, rung.L, 1000, 4800), 1.71703, 1e-3);
    EXPECT_NEAR (toneGain (kHz.R, rung.R, 1000, 4800), 1.71703, 1e-3);
}

// A full-scale tone where the comb rings (1 kHz, or 500 Hz with the feedback inverted) would build
// up to 4.0 and 5.3 times full scale. At MIX 0 the output is what the loop holds: the limiter
// keeps it under 3.
TEST (Flanger, FeedbackAt95PercentWithLoudInputStaysUnderThreeTimesFullScale)
{
    struct Case { float feedback; double hz; };
    for (auto const& c : { Case { 95, 1000 }, Case { -95, 500 } })
    {
        Rig rig = stillFlanger (0, c.feedback);
        auto const out = rig.play ({ sine (c.hz, 48000, 1.0), sine (c.hz, 48000, -1.0, 7) });
        for (auto const* side : { &out.L, &out.R })
        {
            EXPECT_GT (peakOf (*side), 2.5f) << c.feedback;
            EXPECT_LT (peakOf (*side), 3.0f) << c.feedback;
        }
    }
}

// At 8 kHz the shortest delays are under two samples, where the four-point read would reach the
// slot about to be written, which still holds the sound of a whole line ago. A click must come
// back once, just after itself, and never again 256 samples later.
TEST (Flanger, AtLowSampleRatesTheShortestDelayNeverReadsTheSlotAboutToBeWritten)
{
    double const fs = 8000.0;
    std::vector<float> s;
    for (auto const& param : fxp::list())
        s.push_back (param.defaultValue);
    s[fxp::flOn] = 1;
    s[fxp::flManual] = 0.2f;    // 1.6 samples
    s[fxp::flDepth] = 0;
    s[fxp::flFeedback] = 0;
    s[fxp::flMix] = 100;

    tandrel::Flanger flanger;
    flanger.start (fs);
    double L[32] {}, R[32] {};
    double const kc = 1.0 - std::exp (-32.0 / 160.0), ks = 1.0 - std::exp (-32.0 / 480.0);
    auto const block = [&] { flanger.process ({ L, R, 32, kc, ks, 32.0 / 160.0, fs, s.data() }, 0.25); };
    for (int n = 0; n < 20; ++n)
        block();

    L[0] = 1.0;
    R[5] = -0.5;
    block();
    EXPECT_EQ (L[2], 1.0);
    EXPECT_EQ (R[7], -0.5);
    for (int n = 0; n < 20; ++n)
    {
        std::fill (std::begin (L), std::end (L), 0.0);
        std::fill (std::begin (R), std::end (R), 0.0);
        block();
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (L[i], 0.0) << n;
            ASSERT_EQ (R[i], 0.0) << n;
        }
    }
}

} // namespace
