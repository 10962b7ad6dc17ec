// Changes of the engine's delay: behind a gate while running, at once at the start, and within
// the dry lines' reach.

#include "ProbeEngine.h"

#include <gtest/gtest.h>

namespace
{

double ease (double x) { return x * x * (3.0 - 2.0 * x); }

TEST (FrameDelay, ChangeWhileRunningFadesDownWaitsForTheNewDelayAndFadesUp)
{
    // At 25.6 kHz the 10 ms gate moves by 0.5 per sub-block of 128 samples. With mix 0 on a
    // constant 1 the output is the gate's S-curve times the dry signal.
    ProbeEngine engine;
    engine.prepare (25600.0, 512, 2);
    auto const ones = Signal { constant (128 * 4, 1.0f), constant (128 * 4, 1.0f) };

    auto const steady = play (engine, ones, { 0, 0, 0, 0 }, 128);
    for (float v : steady.left)
        ASSERT_EQ (v, 1.0f);
    int const resetsBefore = engine.resets;

    auto const longer = Signal { constant (128 * 8, 1.0f), constant (128 * 8, 1.0f) };
    auto const out = play (engine, longer, { 0, 0, 0, 300 }, 128);

    // Sub-blocks: fade 1 -> 0.5 -> 0; the change at gate 0 with 300 samples still to wait; the
    // wait runs out during the fifth (300 - 128 - 128 = 44 left after the fourth); 0 -> 0.5 -> 1.
    auto expected = [] (int j)
    {
        int const s = j / 128;
        double const t = (j % 128 + 1) / 128.0;
        switch (s)
        {
            case 0: return ease (1.0 - 0.5 * t);
            case 1: return ease (0.5 - 0.5 * t);
            case 2: case 3: case 4: return 0.0;
            case 5: return ease (0.5 * t);
            case 6: return ease (0.5 + 0.5 * t);
            default: return 1.0;
        }
    };
    for (int j = 0; j < 128 * 8; ++j)
    {
        ASSERT_NEAR (out.left[(size_t) j], expected (j), 1e-6) << j;
        ASSERT_NEAR (out.right[(size_t) j], expected (j), 1e-6) << j;
    }
    EXPECT_EQ (engine.latencySamples(), 300);
    EXPECT_EQ (engine.lat, 300);
    EXPECT_EQ (engine.resets, resetsBefore + 1);
}

TEST (FrameDelay, FirstBlockStartsWithTheDelayUngated)
{
    ProbeEngine engine;
    engine.prepare (48000.0, 512, 2);
    int const resetsAfterPrepare = engine.resets;
    auto const out = play (engine, { constant (256, 0.5f), constant (256, 0.5f) }, { 0, 0, 0, 40 }, 256);
    EXPECT_EQ (out.left[39], 0.0f);
    EXPECT_EQ (out.left[40], 0.5f);   // no fade: the gate was never closed
    EXPECT_EQ (out.right[255], 0.5f);
    EXPECT_EQ (engine.latencySamples(), 40);
    EXPECT_EQ (engine.resets, resetsAfterPrepare + 1);
}

TEST (FrameDelay, WantedDelayIsHeldWithinTheDryLines)
{
    struct Case { float wanted; int applied; };
    for (auto const c : { Case { 200000, 126976 }, Case { 126976, 126976 }, Case { 126977, 126976 },
                          Case { -5, 0 }, Case { 7, 7 } })
    {
        SCOPED_TRACE (c.wanted);
        ProbeEngine engine;
        engine.prepare (48000.0, 512, 2);
        ProbeEngine::Settings const settings { 100, 0, 0, c.wanted };
        EXPECT_EQ (engine.latencyHint (settings.data()), c.applied);
        EXPECT_EQ (engine.latencySamples(), c.applied);

        engine.prepare (48000.0, 512, 2);
        EXPECT_EQ (engine.latencySamples(), 0);
        play (engine, { constant (64, 0.5f), constant (64, 0.5f) }, settings, 64);
        EXPECT_EQ (engine.latencySamples(), c.applied);
        EXPECT_EQ (engine.lat, c.applied);
    }
}

} // namespace
