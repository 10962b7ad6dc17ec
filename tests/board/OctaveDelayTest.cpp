#include "BoardRig.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

using namespace boardtest;

constexpr int BLOCK = 128;   // host blocks of one frame sub-block each
constexpr std::pair<int, float> PLAIN { fxp::ocSub1, 0.0f };   // no octaves: the plain sound moved in time

// The board's ease: 10 ms (480 samples) on the S-curve, applied after the Octave and again at the
// end of the chain.
double eased (double g)
{
    g = std::clamp (g, 0.0, 1.0);
    double const e = g * g * (3.0 - 2.0 * g);
    return e * e;
}

TEST (OctaveDelay, OnAtTheFirstBlockTheDelayIsThereAtOnce)
{
    Rig rig ({ { fxp::ocOn, 1 }, { fxp::mix, 50 }, PLAIN });
    EXPECT_EQ (rig.engine->latencyHint (rig.s.data()), OC_LAT);
    EXPECT_EQ (rig.engine->latencySamples(), OC_LAT);

    auto const in = tone (220, 4000);
    auto const out = rig.play (in, BLOCK);
    for (size_t t = 0; t < in.L.size(); ++t)   // at mix 50 too: one path, no comb
    {
        ASSERT_EQ (out.L[t], t < OC_LAT ? 0.0f : in.L[t - OC_LAT]) << t;
        ASSERT_EQ (out.R[t], t < OC_LAT ? 0.0f : in.R[t - OC_LAT]) << t;
    }
}

// An LV2 wrapper prepares (and asks the delay) before the host has set a single port: the
// settings of the first run are another's, and their delay is there at once all the same, with no
// fade, as it would be had they come with the question.
TEST (OctaveDelay, TheFirstRunsDelayIsThereAtOnceWhateverWasAskedBefore)
{
    for (auto const& [octave, rotary, delay] : { std::tuple { 1, 0, OC_LAT }, { 0, 1, tandrel::RO_LATENCY },
                                                { 1, 1, OC_LAT + tandrel::RO_LATENCY } })
    {
        Rig asked ({ { fxp::ocOn, (float) octave }, { fxp::roOn, (float) rotary }, PLAIN });
        Rig unasked ({ PLAIN });
        EXPECT_EQ (unasked.engine->latencySamples(), 0);
        unasked.set (fxp::ocOn, (float) octave);
        unasked.set (fxp::roOn, (float) rotary);

        auto const in = tone (220, 4000);
        auto const want = asked.play (in, BLOCK);
        auto const got = unasked.play (in, BLOCK);
        EXPECT_EQ (unasked.engine->latencySamples(), delay) << octave << rotary;
        EXPECT_EQ (got.L, want.L) << octave << rotary;
        EXPECT_EQ (got.R, want.R) << octave << rotary;
    }
}

// Switched on while sound plays, in sub-blocks of 128 at 48 kHz:
// - the board eases down over 480 samples and asks for the delay at the end of that sub-block (512);
// - the frame fades its own gate over 10 ms, four sub-blocks, on silence (512), and makes the change;
// - the board holds for 960 + 192 + 256 = 1408 samples counted from that sub-block, ten whole
//   sub-blocks of silence after it (1280): silence until 480 + 32 + 512 + 1280 = 2304;
// - then it eases up over 480 samples, and the sound is the input 960 samples late.
// Switched off, the same with a new delay of 0: a hold of 448, three sub-blocks after the change
// (384): silence until 1408.
TEST (OctaveDelay, SwitchingWhileSoundPlaysFadesDownWaitsAndFadesUpAtTheNewDelay)
{
    Rig rig ({ PLAIN });
    int const pre = 20 * BLOCK, len = 6000;
    auto const in = tone (220, pre + 2 * len);

    auto const before = rig.play (part (in, 0, pre), BLOCK);
    EXPECT_EQ (before.L, part (in, 0, pre).L);
    EXPECT_EQ (before.R, part (in, 0, pre).R);

    struct Leg { float on; int delay; int silentUntil; };
    int at = pre;
    for (Leg const leg : { Leg { 1, OC_LAT, 2304 }, Leg { 0, 0, 1408 } })
    {
        SCOPED_TRACE (leg.on);
        int const oldDelay = OC_LAT - leg.delay;
        rig.set (fxp::ocOn, leg.on);
        auto const both = rig.play (part (in, at, len), BLOCK);

        for (Signal Stereo::*side : { &Stereo::L, &Stereo::R })
        {
            auto const& out = both.*side;
            auto heard = [&] (int i, int delay) { return (double) (in.*side)[(size_t) (at + i - delay)]; };

            for (int i = 0; i < 480; ++i)
                ASSERT_NEAR (out[(size_t) i], heard (i, oldDelay) * eased (1.0 - (i + 1) / 480.0), 1e-6) << i;
            for (int i = 480; i < leg.silentUntil; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << i;
            EXPECT_NE (out[(size_t) leg.silentUntil], 0.0f);
            for (int i = leg.silentUntil; i < leg.silentUntil + 480; ++i)
                ASSERT_LE (std::abs (out[(size_t) i]), std::abs (heard (i, leg.delay)) + 1e-7) << i;
            for (int i = leg.silentUntil + 512; i < len; ++i)
                ASSERT_EQ (out[(size_t) i], (float) heard (i, leg.delay)) << i;
        }

        EXPECT_EQ (rig.engine->latencySamples(), leg.delay);
        at += len;
    }
}

// Switched on and back off before the frame has made the change: the frame never changes its
// delay, and the board must not wait for it.
TEST (OctaveDelay, SwitchedBackBeforeTheFrameActsTheSoundReturns)
{
    Rig rig;
    rig.play (tone (220, 2048), BLOCK);
    rig.set (fxp::ocOn, 1);
    rig.play (tone (220, 5 * BLOCK, 2048), BLOCK);    // down, asked, the frame's gate falling
    rig.set (fxp::ocOn, 0);

    auto const in = tone (220, 9600, 2048 + 5 * BLOCK);
    auto const out = rig.play (in, BLOCK);
    EXPECT_EQ (part (out, 4800, 4800).L, part (in, 4800, 4800).L);
    EXPECT_EQ (part (out, 4800, 4800).R, part (in, 4800, 4800).R);
    EXPECT_EQ (rig.engine->latencySamples(), 0);
}

} // namespace
