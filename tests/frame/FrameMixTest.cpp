// Mix, output level and bypass: where they start, how they glide, and the untouched signal they
// blend in, lined up with the engine's delay.

#include "ProbeEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST (FrameMix, FirstBlockTakesMixOutAndBypassAtOnce)
{
    // A silent engine on a constant 1: the output is (1 - wet) times the level, where
    // wet = mix (1 - bypass) and level = gain + bypass (1 - gain).
    struct Case { float mix, outDb, bypass; float expected; };
    for (auto const c : { Case { 50, -20, 0, 0.05f }, Case { 0, 20, 0, 10.0f }, Case { 100, 0, 0, 0.0f },
                          Case { 100, 0, 1, 1.0f }, Case { 25, -20, 1, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << " out " << c.outDb << " bypass " << c.bypass);
        ProbeEngine engine;
        engine.prepare (48000.0, 512, 2);
        engine.scale = 0.0;
        auto const out = play (engine, { constant (128, 1.0f), constant (128, 1.0f) }, { c.mix, c.outDb, c.bypass, 0 }, 128);
        for (int i : { 0, 64, 127 })
        {
            EXPECT_NEAR (out.left[(size_t) i], c.expected, 1e-6f * (1.0f + c.expected));
            EXPECT_NEAR (out.right[(size_t) i], c.expected, 1e-6f * (1.0f + c.expected));
        }
    }
}

TEST (FrameMix, MixGlidesOnePolePerSubBlockWithLinearRampAndSnaps)
{
    ProbeEngine engine;
    engine.prepare (48000.0, 512, 2);
    engine.scale = 0.0;   // the output is 1 - mix on a constant 1
    auto const ones = Signal { constant (128, 1.0f), constant (128, 1.0f) };

    EXPECT_FLOAT_EQ (play (engine, ones, { 50, 0, 0, 0 }, 128).left[127], 0.5f);

    // From 0.5 towards 1 with k = 1 - e^(-128 / 960) per sub-block, a straight line inside it.
    double const k = 1.0 - std::exp (-128.0 / 960.0);
    double const m1 = 0.5 + 0.5 * k;
    auto const first = play (engine, ones, { 100, 0, 0, 0 }, 128);
    for (int i : { 0, 63, 127 })
        EXPECT_NEAR (first.left[(size_t) i], 1.0 - (0.5 + (m1 - 0.5) * (i + 1) / 128.0), 1e-7) << i;

    // The distance left after j steps is 0.5 e^(-j 128 / 960): 1.02e-5 after 81 steps, 8.9e-6
    // after 82, where it falls inside the snap tolerance and the mix lands on 1 exactly.
    for (int step = 2; step <= 80; ++step)
        play (engine, ones, { 100, 0, 0, 0 }, 128);
    float const at81 = play (engine, ones, { 100, 0, 0, 0 }, 128).left[127];
    EXPECT_NEAR (at81, 0.5 * std::exp (-81.0 * 128.0 / 960.0), 1e-9);
    EXPECT_GT (at81, 0.0f);
    EXPECT_EQ (play (engine, ones, { 100, 0, 0, 0 }, 128).left[127], 0.0f);
}

Signal ramps (int n)
{
    Signal s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int j = 0; j < n; ++j)
    {
        s.left[(size_t) j] = 0.001f * (float) (j + 1);
        s.right[(size_t) j] = -0.0005f * (float) (j + 1);
    }
    return s;
}

TEST (FrameMix, DrySignalIsTheCleanedInputLateByTheEnginesDelay)
{
    ProbeEngine engine;
    engine.prepare (48000.0, 512, 2);
    engine.scale = 3.0;   // whatever the engine does, mix 0 must not hear it

    auto const in = ramps (1000);
    auto const out = play (engine, in, { 0, 0, 0, 100 }, 300);
    EXPECT_EQ (engine.latencySamples(), 100);
    for (size_t j = 0; j < 1000; ++j)
    {
        EXPECT_EQ (out.left[j], j < 100 ? 0.0f : in.left[j - 100]) << j;
        EXPECT_EQ (out.right[j], j < 100 ? 0.0f : in.right[j - 100]) << j;
    }
}

TEST (FrameMix, BypassGivesUntouchedSignalLateByTheDelayAtUnityWhateverTheLevel)
{
    ProbeEngine engine;
    engine.prepare (48000.0, 512, 2);
    engine.scale = 2.0;
    double const gain = std::pow (10.0, 12.0 / 20.0);

    auto const in = ramps (128 * 100);
    auto before = play (engine, in, { 100, 12, 0, 50 }, 128);
    EXPECT_NEAR (before.left[5000], 2.0 * gain * in.left[5000], 1e-4);

    // The bypass glide has landed long before 100 sub-blocks (a distance of 1 falls below 1e-5
    // after 87 steps).
    auto const after = play (engine, in, { 100, 12, 1, 50 }, 128);
    for (size_t j = 128 * 99; j < in.left.size(); ++j)
    {
        EXPECT_FLOAT_EQ (after.left[j], in.left[j - 50]) << j;
        EXPECT_FLOAT_EQ (after.right[j], in.right[j - 50]) << j;
    }
}

} // namespace
