#include "BoardRig.h"

#include "tandrel/Phaser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace boardtest;
using std::numbers::pi;

// The 4-stage notches with the corner still at fc: where each stage turns the phase by
// (2k + 1) pi / 4; at 700 Hz about 290.1 Hz and 1684.3 Hz at 48 kHz.
double notch (int k, double fc = 700.0)
{
    return FS / pi * std::atan (std::tan (pi * fc / FS) * std::tan (pi * (2 * k + 1) / 8.0));
}

// The phaser with a still corner fc, from its transfer function: each stage turns the phase by
// -2 atan(tan(pi f / fs) / tan(pi fc / fs)); the loop feeds the chain's output back one sample
// later into the input scaled by 1 - fb^2 / 2; the plain part is taken after the feedback.
double phaserGain (double hz, double fc, int stages, double fb, double mix)
{
    double const turn = -2.0 * stages * std::atan (std::tan (pi * hz / FS) / std::tan (pi * fc / FS));
    auto const chain = std::polar (1.0, turn);
    auto const v = (1.0 - 0.5 * fb * fb) / (1.0 - fb * std::polar (1.0, -2.0 * pi * hz / FS) * chain);
    return std::abs (v * (std::cos (mix / 100.0 * pi / 2.0) + std::sin (mix / 100.0 * pi / 2.0) * chain));
}

// A still phaser: 4 stages, DEPTH 0, CENTRE 700 Hz.
Rig stillPhaser (float mix, float feedback)
{
    return Rig ({ { fxp::phOn, 1 }, { fxp::phStages, 0 }, { fxp::phDepth, 0 }, { fxp::phCentre, 700 },
                  { fxp::phMix, mix }, { fxp::phFeedback, feedback } });
}

// The gain of a tone at hz through the left and the right side, each fed it at its own level.
std::pair<double, double> measure (Rig& rig, double hz)
{
    auto const in = tone (hz, 9600);
    auto const out = rig.play (in);
    return { toneGain (in.L, out.L, hz, 4800), toneGain (in.R, out.R, hz, 4800) };
}

TEST (Phaser, FourStagesMakeTwoFixedNotchesThatStayPutWhateverTheFeedback)
{
    for (float feedback : { 0.0f, 30.0f, -60.0f })
    {
        SCOPED_TRACE (feedback);
        Rig rig = stillPhaser (50, feedback);
        for (int k : { 0, 1 })
        {
            auto const [left, right] = measure (rig, notch (k));
            EXPECT_LT (left, 1e-3) << "notch " << k;
            EXPECT_LT (right, 1e-3) << "notch " << k;
        }

        // Around them the response rises as the phase turns; the peak between sits at the corner.
        for (double hz : { 0.9 * notch (0), 1.1 * notch (0), 700.0, 0.9 * notch (1), 1.1 * notch (1), 5000.0 })
        {
            auto const [left, right] = measure (rig, hz);
            EXPECT_NEAR (left, phaserGain (hz, 700, 4, feedback / 100.0, 50), 2e-3) << hz << " Hz";
            EXPECT_NEAR (right, phaserGain (hz, 700, 4, feedback / 100.0, 50), 2e-3) << hz << " Hz";
        }
    }
    EXPECT_NEAR (notch (0), 290.12, 0.01);
    EXPECT_NEAR (notch (1), 1684.28, 0.01);
}

// Mix 0 keeps the plain part, which is taken after the feedback is added.
TEST (Phaser, AtMix0TheOutputIsTheInputUnlessFeedbackIsOn)
{
    Rig plain = stillPhaser (0, 0);
    Stereo const in { sine (440, 4096), noise (4096) };
    auto const out = plain.play (in);
    EXPECT_EQ (out.L, in.L);
    EXPECT_EQ (out.R, in.R);

    // At the first notch the chain's output is the inverse of its input: 0.875 / |1 + 0.5 e^(-jw)|.
    Rig fed = stillPhaser (0, 50);
    auto const [left, right] = measure (fed, notch (0));
    EXPECT_NEAR (left, 0.58343, 1e-3);
    EXPECT_NEAR (right, 0.58343, 1e-3);
}

// The LFO held at phase 0 with DEPTH 50: the left corner at the centre, 700 Hz, and the right one a
// quarter cycle on, at the top of its sweep an octave up, 1400 Hz. Each side notches at its own
// corner's frequencies and passes the other side's.
TEST (Phaser, EachSideSweepsItsOwnCorner)
{
    StageRig<tandrel::Phaser> rig ({ { fxp::phOn, 1 }, { fxp::phStages, 0 }, { fxp::phDepth, 50 }, { fxp::phCentre, 700 },
                                     { fxp::phMix, 50 }, { fxp::phFeedback, 0 } });
    double const low = notch (0, 700), high = notch (0, 1400);
    Stereo in { sine (low, 9600, 0.3), sine (low, 9600, 0.2, 5) };
    auto const more = tone (high, 9600);
    for (size_t i = 0; i < in.L.size(); ++i)
    {
        in.L[i] += more.L[i];
        in.R[i] += more.R[i];
    }
    auto const out = rig.play (in, 0.0);

    for (double hz : { low, high })
    {
        EXPECT_NEAR (toneGain (in.L, out.L, hz, 4800), phaserGain (hz, 700, 4, 0, 50), 2e-3) << hz << " Hz";
        EXPECT_NEAR (toneGain (in.R, out.R, hz, 4800), phaserGain (hz, 1400, 4, 0, 50), 2e-3) << hz << " Hz";
    }
    EXPECT_EQ (rig.stage.fcL, 700.0);
    EXPECT_EQ (rig.stage.fcR, 1400.0);
}

// At 1 Hz each 32-sample report moves the LFO by 1/1500 of a cycle: the peaks fall on reports.
TEST (Phaser, DepthSweepsTheCornerTwoOctavesEachWayWithinItsLimitsTheRightAQuarterCycleAhead)
{
    struct Case { float centre; double lo, hi; };
    Case const cases[] = {
        { 4000, 1000, 16000 },
        { 100, 25, 400 },
        { 6000, 1500, 18000 },     // beyond the knob: held at 18 kHz
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.centre);
        Rig rig ({ { fxp::phOn, 1 }, { fxp::phDepth, 100 }, { fxp::phCentre, c.centre }, { fxp::phRate, 1 } });
        auto const [left, right] = sweep (rig, "phL", "phR", 1900);
        auto const [lo, hi] = std::minmax_element (left.begin(), left.end());
        EXPECT_NEAR (*lo, c.lo, c.lo * 1e-5);
        EXPECT_NEAR (*hi, c.hi, c.hi * 1e-5);
        for (size_t n = 0; n + 375 < left.size(); ++n)
            ASSERT_NEAR (right[n], left[n + 375], left[n] * 1e-5) << n;
    }
}

// A change of CENTRE while the phaser sounds glides by ratio over 60 ms; coming back in from
// silence the corner is at once where the settings put it.
TEST (Phaser, CentreGlidesByRatioWhileSoundingAndStartsAtItsTargetAfterSilence)
{
    Rig rig ({ { fxp::phOn, 1 }, { fxp::phDepth, 0 }, { fxp::phCentre, 700 } });
    rig.play (tone (440, 4800));
    rig.set (fxp::phCentre, 4000);
    rig.play (tone (440, 32), 32);
    EXPECT_NEAR (rig.value ("phL"), 700.0 * std::pow (4000.0 / 700.0, 1.0 - std::exp (-32.0 / 2880.0)), 1e-3);

    rig.set (fxp::phOn, 0);
    rig.play (tone (440, 4800));
    rig.set (fxp::phCentre, 100);
    rig.set (fxp::phOn, 1);
    rig.play (tone (440, 32), 32);
    EXPECT_EQ (rig.value ("phL"), 100.0);
    EXPECT_EQ (rig.value ("phR"), 100.0);
}

// From 4 to 8 stages at the first 4-stage notch: after 8 stages the chain is back in phase, so
// the output is sqrt 2 times the share of the 8-stage output, which heads for 1 with 20 ms. The
// right side is fed the left's tone inverted at half its level, and follows it.
TEST (Phaser, AChangeOfStageCountBlendsOver20Ms)
{
    StageRig<tandrel::Phaser> rig ({ { fxp::phOn, 1 }, { fxp::phStages, 0 }, { fxp::phDepth, 0 },
                                     { fxp::phCentre, 700 }, { fxp::phMix, 50 }, { fxp::phFeedback, 0 } });
    double const hz = notch (0);
    int t = 0;
    auto const blockGain = [&]
    {
        double xx = 0.0, xy = 0.0, yy = 0.0;
        double x[32];
        for (int i = 0; i < 32; ++i, ++t)
        {
            rig.L[i] = x[i] = 0.5 * std::sin (2.0 * pi * hz * t / FS);
            rig.R[i] = -0.5 * x[i];
        }
        rig.block (0.5);
        for (int i = 0; i < 32; ++i)
        {
            xx += x[i] * x[i];
            xy += x[i] * rig.L[i];
            yy += x[i] * rig.R[i];
        }
        EXPECT_NEAR (yy / xx, -0.5 * xy / xx, 1e-12);
        return xy / xx;
    };

    for (int n = 0; n < 100; ++n)
        blockGain();
    EXPECT_LT (std::abs (blockGain()), 1e-4);

    rig.s[fxp::phStages] = 2;
    std::vector<double> gain { 0.0 };
    for (int n = 1; n <= 300; ++n)
        gain.push_back (blockGain());
    EXPECT_LT (gain[1], 0.05);      // no step, though the new stages start from rest
    // The weight glides block by block and moves a sample at a time within each: a block's gain is
    // the mean of where it starts and ends.
    auto const weight = [] (int n) { return 1.0 - std::exp (-n * 32.0 / 960.0); };
    for (int n : { 30, 90, 300 })
        EXPECT_NEAR (gain[(size_t) n], std::sqrt (2.0) * 0.5 * (weight (n - 1) + weight (n)), 5e-3) << n;
}

// A full-scale tone where the loop rings (at 700 Hz the 4 stages are back in phase; at the notch
// they invert, which a negative FEEDBACK turns round again) would build up to 5.4 and 8.8 times
// full scale. At MIX 0 the output is what the loop holds: the limiter keeps it under 3.
TEST (Phaser, FeedbackAt95PercentWithLoudInputStaysUnderThreeTimesFullScale)
{
    struct Case { float feedback; double hz; };
    for (auto const& c : { Case { 95, 700.0 }, Case { -95, notch (0) } })
    {
        Rig rig = stillPhaser (0, c.feedback);
        auto const out = rig.play ({ sine (c.hz, 48000, 1.0), sine (c.hz, 48000, -1.0, 7) });
        for (auto const* side : { &out.L, &out.R })
        {
            EXPECT_GT (peakOf (*side), 2.5f) << c.feedback;
            EXPECT_LT (peakOf (*side), 3.0f) << c.feedback;
        }
    }
}

// While a change of the stage count blends (20 ms), the weights move a sample at a time: the output
// has no step at the inner-block rate. Stepping once a block, the blend from 4 to 8 stages buzzed.
TEST (Phaser, AChangeOfStageCountHasNoStepAtTheBlockRate)
{
    Rig rig ({ { fxp::phOn, 1 }, { fxp::phStages, 0 }, { fxp::phMix, 100 } });
    rig.play (tone (440, 48000));
    rig.set (fxp::phStages, 2);
    auto const out = rig.play (tone (440, 960, 48000));
    EXPECT_LT (blockRateRecurrence (out.L, 0, 960), 1.5);
    EXPECT_LT (blockRateRecurrence (out.R, 0, 960), 1.5);
}

} // namespace
