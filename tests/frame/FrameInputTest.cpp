// What the frame hands the engine: cleaned samples, the side-chain, mono handling, sub-blocks and
// the song position of each sub-block.

#include "ProbeEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

float const nan = std::numeric_limits<float>::quiet_NaN();
float const inf = std::numeric_limits<float>::infinity();

// The first value is the mix in percent and the fourth the wanted delay in samples. Both sets ask
// for no delay, so output samples line up with input samples.
ProbeEngine::Settings const dryOnly { 0.0f, 0.0f, 0.0f, 0.0f };
ProbeEngine::Settings const wetOnly { 100.0f, 0.0f, 0.0f, 0.0f };

TEST (FrameInput, CleansInputAndSideChainBeforeAnyProcessing)
{
    // One sample for each rule. NaN becomes 0, and anything beyond 64 in size, infinity included,
    // is held at 64 with its sign. The tiny 1e-25 and -1e-21 become 0, while -3e-20 is still large
    // enough to stay.
    std::vector<float> const raw { nan, 1e-25f, 100.0f, -100.0f, 0.25f, -3e-20f, inf, -1e-21f };
    // The cast matters: the engine sees the float widened to double, which is not the same number
    // as the double literal -3e-20.
    std::vector<double> const cleaned { 0.0, 0.0, 64.0, -64.0, 0.25, (double) -3e-20f, 64.0, 0.0 };
    // The right channel is the left one reversed, so swapped sides or one side feeding both would
    // show.
    std::vector<float> const rawR (raw.rbegin(), raw.rend());
    std::vector<double> const cleanedR (cleaned.rbegin(), cleaned.rend());

    ProbeEngine engine;
    engine.prepare (48000.0, 512, 2);
    engine.record = true;
    engine.setSidechain (raw.data(), nullptr);   // no right source: the left serves both sides
    auto const out = play (engine, { raw, rawR }, dryOnly, 512);

    ASSERT_EQ (engine.calls.size(), 1u);
    auto const& call = engine.calls[0];
    EXPECT_EQ (call.inL, cleaned);
    EXPECT_EQ (call.inR, cleanedR);
    EXPECT_TRUE (call.hasSide);
    EXPECT_EQ (call.sideL, cleaned);
    EXPECT_EQ (call.sideR, cleaned);

    // With no wet signal the output is the cleaned input itself.
    for (size_t i = 0; i < raw.size(); ++i)
    {
        EXPECT_EQ (out.left[i], (float) cleaned[i]) << i;
        EXPECT_EQ (out.right[i], (float) cleanedR[i]) << i;
    }

    // With a right source given, the right side no longer copies the left.
    engine.setSidechain (raw.data(), rawR.data());
    play (engine, { raw, rawR }, dryOnly, 512);
    ASSERT_EQ (engine.calls.size(), 2u);
    EXPECT_EQ (engine.calls[1].sideR, cleanedR);

    // The side-chain holds for one call only.
    play (engine, { raw, rawR }, dryOnly, 512);
    // A block without a new setSidechain call gets zeros instead of the previous block's samples,
    // and hasSide tells the engine that the source is absent.
    ASSERT_EQ (engine.calls.size(), 3u);
    EXPECT_FALSE (engine.calls[2].hasSide);
    EXPECT_EQ (engine.calls[2].sideL, std::vector<double> (raw.size(), 0.0));
    EXPECT_EQ (engine.calls[2].sideR, std::vector<double> (raw.size(), 0.0));
}

TEST (FrameInput, MonoBufferFeedsBothSidesAndWritesOnlyItsChannel)
{
    ProbeEngine engine;
    engine.prepare (48000.0, 512, 1);
    engine.record = true;
    // Doubling makes the engine's output differ from its input, so 0.1 must come out as 0.2. An
    // untouched sample would be noticed.
    engine.scale = 2.0;

    auto const out = play (engine, { { 0.1f, -0.2f, 0.3f }, {} }, wetOnly, 64);
    ASSERT_EQ (engine.calls.size(), 1u);
    EXPECT_EQ (engine.calls[0].inR, engine.calls[0].inL);
    EXPECT_FLOAT_EQ (out.left[0], 0.2f);
    EXPECT_FLOAT_EQ (out.left[1], -0.4f);
    EXPECT_FLOAT_EQ (out.left[2], 0.6f);
    EXPECT_EQ (engine.afterR, engine.afterL);

    // Channels past the second are not the frame's business.
    juce::AudioBuffer<float> three (3, 4);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (three.getWritePointer (c), 0.5f, 4);
    // The first two channels are doubled from 0.5 to 1, while the third keeps its 0.5. The engine
    // was prepared for one channel, yet both sides are processed.
    engine.process (three, wetOnly.data(), {});
    EXPECT_FLOAT_EQ (three.getSample (0, 3), 1.0f);
    EXPECT_FLOAT_EQ (three.getSample (1, 3), 1.0f);
    EXPECT_EQ (three.getSample (2, 3), 0.5f);
}

TEST (FrameInput, CutsBlocksAndAdvancesSongPositionOnlyWhilePlayingWithPosition)
{
    // The step is how far the song moves per full sub-block: a quarter note at 120 BPM lasts half
    // a second, or 24000 samples.
    struct Case { bool playing, hasPosition; double step; };
    // 128 samples at 48 kHz and 120 BPM are 128 / 24000 quarter notes.
    for (auto const c : { Case { true, true, 128.0 / 24000.0 }, Case { true, false, 0.0 },
                          Case { false, true, 0.0 }, Case { false, false, 0.0 } })
    {
        // A new engine for each case, so the recorded calls start empty and nothing carries over.
        ProbeEngine engine;
        engine.prepare (48000.0, 512, 2);
        engine.record = true;

        kx::HostInfo host;
        host.bpm = 120.0;
        host.playing = c.playing;
        host.hasPosition = c.hasPosition;
        host.ppq = 8.0;

        // A ramp, so the first side-chain sample of a sub-block reveals its offset: 0, 0.128 and
        // 0.256 for the three.
        std::vector<float> side (300);
        for (size_t i = 0; i < side.size(); ++i)
            side[i] = (float) i / 1000.0f;
        engine.setSidechain (side.data(), side.data());
        play (engine, { constant (300, 0.1f), constant (300, 0.1f) }, wetOnly, 300, host);

        ASSERT_EQ (engine.calls.size(), 3u);
        // 300 samples are cut into two full sub-blocks of 128, and the remaining 44 form a short
        // last one.
        int const sizes[] { 128, 128, 44 };
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE (testing::Message() << "playing " << c.playing << " position " << c.hasPosition << " sub-block " << k);
            EXPECT_EQ (engine.calls[(size_t) k].n, sizes[k]);
            // While playing with a position, the sub-blocks start at 8, about 8.00533 and about
            // 8.01067. In the other cases each keeps the host's 8, which is neither advanced nor
            // reset to 0.
            EXPECT_NEAR (engine.calls[(size_t) k].ppq, 8.0 + k * c.step, 1e-12);
            EXPECT_FLOAT_EQ ((float) engine.calls[(size_t) k].sideL[0], side[(size_t) k * 128]);
        }
    }
}

TEST (FrameInput, EmptyBuffersAndUnpreparedEngineLeaveEverythingAlone)
{
    ProbeEngine engine;
    engine.record = true;
    juce::AudioBuffer<float> before (2, 16);
    before.clear();
    // One non-zero sample among silence, so that a block cleared or overwritten by mistake is
    // detected.
    before.setSample (0, 3, 0.5f);
    engine.process (before, wetOnly.data(), {});   // not prepared yet: no dry lines to use
    EXPECT_EQ (before.getSample (0, 3), 0.5f);

    engine.prepare (48000.0, 512, 2);
    // One buffer lacks samples and the other lacks channels. Each has to return before any channel
    // pointer is used or the engine is called.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 16);
    engine.process (noSamples, wetOnly.data(), {});
    engine.process (noChannels, wetOnly.data(), {});
    // Recording has been on since the start, so an empty list proves that none of the three blocks
    // reached the engine.
    EXPECT_TRUE (engine.calls.empty());
    EXPECT_EQ (engine.changes, 0);
}

} // namespace
