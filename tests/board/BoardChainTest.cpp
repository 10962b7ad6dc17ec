#include "BoardRig.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace boardtest;

TEST (BoardChain, WithEveryEffectOffTheOutputIsTheInputExactly)
{
    Rig rig;
    Signal L = sine (220, 3000), R = sine (330, 3000, 0.25);
    Signal const inL = L, inR = R;
    rig.play (L, R, 300);   // sub-blocks of 128, 128 and 44
    EXPECT_EQ (L, inL);
    EXPECT_EQ (R, inR);
    EXPECT_EQ (rig.engine->latencySamples(), 0);
    EXPECT_EQ (rig.engine->tailSeconds (rig.s.data()), 0.0);
}

// One 45-sample call: inner blocks of 32 and 13, the second with coefficients for 13 samples.
TEST (BoardChain, ASubBlockOf45RunsAsInnerBlocksOf32And13)
{
    // The vibrato's swing glides from 0 for 45 samples: 1 - e^(-45 / 960) of its way to
    // (2^(30/1200) - 1) / (2 pi 5.5) = 0.50580 ms, whatever the split, if each block has its own k.
    Rig vibrato ({ { fxp::vbOn, 1 } });
    vibrato.play (tone (440, 45), 45);
    double const swingMs = (std::exp2 (30.0 / 1200.0) - 1.0) / (2.0 * std::numbers::pi * 5.5) * 1000.0;
    EXPECT_NEAR (vibrato.value ("vbMs"), swingMs * (1.0 - std::exp (-45.0 / 960.0)), 1e-6);

    // The chorus's share moves on a straight line within each inner block: at sample 31 it is
    // ease(32/960), at sample 44 ease(45/960). A DC input held in its line shows it: at mix 50 the
    // output is c (1 + share (sqrt 2 - 1)).
    float const c = 0.5f, d = -0.3f;
    Rig chorus ({ { fxp::chMix, 50 }, { fxp::chTone, 16000 } });
    chorus.play ({ constant (2048, c), constant (2048, d) });
    chorus.set (fxp::chOn, 1);
    auto const out = chorus.play ({ constant (45, c), constant (45, d) }, 45);
    for (auto [i, share] : { std::pair { 31, 3.0 * std::pow (32.0 / 960, 2) - 2.0 * std::pow (32.0 / 960, 3) },
                             std::pair { 44, 3.0 * std::pow (45.0 / 960, 2) - 2.0 * std::pow (45.0 / 960, 3) } })
    {
        EXPECT_NEAR (dcShare (out.L[(size_t) i], c), share, 2e-6) << i;
        EXPECT_NEAR (dcShare (out.R[(size_t) i], d), share, 2e-6) << i;
    }
}

// A rate that is not a number leaves the chorus's phase not a number: the board clears at the end
// of that block, and the next block sounds exactly as a freshly prepared board's first one.
TEST (BoardChain, ANaNInAnEffectsStateClearsTheBoardAndTheNextBlockStartsClean)
{
    Rig rig ({ { fxp::chOn, 1 }, { fxp::chMix, 50 } });
    rig.play (tone (300, 2048));
    rig.set (fxp::chRate, std::numeric_limits<float>::quiet_NaN());
    auto const spoilt = rig.play (tone (300, 128, 2048), 128);
    for (auto const* side : { &spoilt.L, &spoilt.R })
        for (float v : *side)
            ASSERT_TRUE (std::isfinite (v));

    rig.set (fxp::chRate, 0.5f);
    Rig fresh ({ { fxp::chOn, 1 }, { fxp::chMix, 50 } });
    auto const next = tone (300, 512, 2176);
    auto const out = rig.play (next), clean = fresh.play (next);
    EXPECT_EQ (out.L, clean.L);
    EXPECT_EQ (out.R, clean.R);
    EXPECT_TRUE (std::isfinite (rig.value ("chPh")));
}

TEST (BoardChain, ReportsTheTwentyThreeBoardKeysAfterTheFramesInOrder)
{
    Rig rig ({ { fxp::chOn, 1 }, { fxp::ocOn, 1 } });
    rig.play (tone (440, 1024));
    auto const out = rig.report();

    juce::StringArray const expected { "type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span",
                                       "act", "chPh", "chSw", "flPh", "flL", "flR", "phPh", "phL", "phR", "trPh", "trL",
                                       "trR", "trU", "vbPh", "vbCt", "vbMs", "roHA", "roDA", "roHS", "roDS", "ocHz",
                                       "ocCl", "ocLv" };
    auto const& props = out->getProperties();
    ASSERT_EQ (props.size(), expected.size());
    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), expected[i]);

    EXPECT_TRUE (props["act"].isInt());
    EXPECT_EQ ((int) props["act"], 1 | 8);  // the Octave in circuit and the chorus
    EXPECT_NEAR ((double) props["chSw"], 0.45 * 4.0, 1e-6);     // DEPTH 45 of the 4 ms swing, at 0.5 Hz
    EXPECT_NEAR ((double) props["flL"], 100.0 / 48.0, 1e-6);    // the flanger at rest: 100 samples

    rig.set (fxp::chOn, 0);
    rig.set (fxp::ocOn, 0);
    rig.play (tone (440, 8192));
    EXPECT_EQ ((int) rig.value ("act"), 0);
}

} // namespace
