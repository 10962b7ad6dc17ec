// Output that is not a number, or absurdly large, is silenced and the engine restarts clean.

#include "ProbeEngine.h"

#include <gtest/gtest.h>

namespace
{

TEST (FrameRecovery, BadSampleIsSilencedOnBothSidesAndEngineResets)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case { double value; bool bad; };
    for (auto const c : { Case { nan, true }, Case { inf, true }, Case { -inf, true }, Case { 1e9, true },
                          Case { -2e9, true }, Case { 9e8, false } })
    {
        SCOPED_TRACE (c.value);
        ProbeEngine engine;
        engine.prepare (48000.0, 512, 2);
        ProbeEngine::Settings const wet { 100, 0, 0, 0 };
        play (engine, { constant (128, 0.5f), constant (128, 0.5f) }, wet, 128);
        int const resetsBefore = engine.resets;

        engine.faultAt = 5;   // the right side of sample 5 of the next sub-block
        engine.faultValue = c.value;
        auto const out = play (engine, { constant (256, 0.5f), constant (256, 0.5f) }, wet, 256);

        EXPECT_EQ (engine.resets, resetsBefore + (c.bad ? 1 : 0));
        EXPECT_EQ (out.left[5], c.bad ? 0.0f : 0.5f);
        EXPECT_EQ (out.right[5], c.bad ? 0.0f : (float) c.value);
        for (size_t j : { 0u, 4u, 6u, 127u })
        {
            EXPECT_EQ (out.left[j], 0.5f) << j;
            EXPECT_EQ (out.right[j], 0.5f) << j;
        }
        if (c.bad)   // the next sub-block sounds again
            for (size_t j = 128; j < 256; ++j)
            {
                ASSERT_EQ (out.left[j], 0.5f) << j;
                ASSERT_EQ (out.right[j], 0.5f) << j;
            }
    }
}

} // namespace
