/*
 * Checks how kx::ShellProcessor carries audio between the host's buffer and its engine, and what
 * it publishes as peak, rms and tempo. Each test builds a processor from a description, sets a bus
 * layout where the default will not do, calls prepareToPlay and then processBlock. It then looks
 * at the buffer, at the published values or at what the engine behind engineOf recorded. Setting
 * the engine's `sound` lets a test act from inside the processing call. Many buffers hold a
 * different constant on each channel, so a value shows which channel it came from.
 */
#include "Descriptions.h"
#include "FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace descriptions;

namespace
{

using Set = juce::AudioChannelSet;

// The order in each list becomes the bus index: the first input is the main one, the second the
// side-chain.
juce::AudioProcessor::BusesLayout layout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout l;

    for (auto const& s : inputs)
        l.inputBuses.add (s);

    for (auto const& s : outputs)
        l.outputBuses.add (s);

    return l;
}

// One constant per channel: channel c holds c + 1.
juce::AudioBuffer<float> numberedChannels (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) (ch + 1), samples);

    return buffer;
}

std::vector<float> constant (int samples, float value)
{
    return std::vector<float> ((size_t) samples, value);
}

// Takes any layout, so that the audio path can be shown wider buses than the shell accepts.
struct AnyLayoutProcessor : kx::ShellProcessor
{
    using kx::ShellProcessor::ShellProcessor;
    bool isBusesLayoutSupported (BusesLayout const&) const override { return true; }
};

// Stays empty; processBlock takes a non-const reference, so the tests need a named buffer to pass.
juce::MidiBuffer noMidi;

} // namespace

TEST (AudioPath, MonoInputFeedsBothChannels)
{
    kx::ShellProcessor processor (effect());
    ASSERT_TRUE (processor.setBusesLayout (layout ({ Set::mono() }, { Set::stereo() })));
    processor.prepareToPlay (48000.0, 8);

    auto buffer = numberedChannels (2, 8);
    // One sample that differs from its neighbours shows that the signal itself is copied, not just
    // its level.
    buffer.setSample (0, 5, -0.5f);
    processor.processBlock (buffer, noMidi);

    auto const& engine = engineOf (processor);
    ASSERT_EQ (engine.processChannels, 2);
    EXPECT_EQ (engine.processInput[1], engine.processInput[0]);
    EXPECT_EQ (engine.processInput[0][5], -0.5f);
    EXPECT_EQ (buffer.getSample (1, 5), -0.5f);
}

// With mono on both ends there is no second channel to fill, so the engine must be told 1.
TEST (AudioPath, MonoBusGivesTheEngineOneChannel)
{
    kx::ShellProcessor processor (effect());
    ASSERT_TRUE (processor.setBusesLayout (layout ({ Set::mono() }, { Set::mono() })));
    processor.prepareToPlay (48000.0, 8);

    auto buffer = numberedChannels (1, 8);
    processor.processBlock (buffer, noMidi);

    EXPECT_EQ (engineOf (processor).processChannels, 1);
    EXPECT_EQ (engineOf (processor).processInput[0], constant (8, 1.0f));
}

// The buffer arrives holding 1, 2, 3 and 4. Channel 0 is copied over channel 1 and the engine gets
// that pair, so both leave as 1; channels 2 and 3 have no source and must leave silent instead of
// as 3 and 4.
TEST (AudioPath, WideOutputGivesTheEngineTwoChannelsAndClearsTheRest)
{
    AnyLayoutProcessor processor (effect());
    ASSERT_TRUE (processor.setBusesLayout (layout ({ Set::mono() }, { Set::quadraphonic() })));
    processor.prepareToPlay (48000.0, 8);

    auto buffer = numberedChannels (4, 8);
    processor.processBlock (buffer, noMidi);

    auto const& engine = engineOf (processor);
    EXPECT_EQ (engine.processChannels, 2);
    EXPECT_EQ (engine.processInput[1], constant (8, 1.0f));
    EXPECT_EQ (buffer.getSample (0, 7), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 7), 1.0f);

    for (int ch : { 2, 3 })
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 8), 0.0f) << ch;
}

// The side-chain's channels follow the two main ones in the buffer. A stereo side is channels 2
// and 3, which hold 3 and 4; a mono side is channel 2 alone, so its 3 must reach the engine as
// both left and right.
TEST (AudioPath, SidechainReachesTheEngineAsAStereoCopy)
{
    auto description = effect();
    description.sidechain = true;

    struct Case { Set side; int bufferChannels; float left, right; };

    for (auto const& c : { Case { Set::stereo(), 4, 3.0f, 4.0f }, Case { Set::mono(), 3, 3.0f, 3.0f } })
    {
        kx::ShellProcessor processor (description);
        ASSERT_TRUE (processor.setBusesLayout (layout ({ Set::stereo(), c.side }, { Set::stereo() })));
        processor.prepareToPlay (48000.0, 8);

        auto buffer = numberedChannels (c.bufferChannels, 8);
        processor.processBlock (buffer, noMidi);

        auto const& engine = engineOf (processor);
        EXPECT_EQ (engine.processChannels, 2);           // never the side-chain's channels
        EXPECT_EQ (engine.sideLeftCopy, constant (8, c.left));
        EXPECT_EQ (engine.sideRightCopy, constant (8, c.right));
        // The next check indexes the second last call, so there must be at least two. The order
        // matters: the engine needs the side-chain before it processes the block that goes with
        // it.
        ASSERT_GE (engine.calls.size(), 2u);
        EXPECT_EQ (engine.calls[engine.calls.size() - 2], "setSidechain");
        EXPECT_EQ (engine.calls.back(), "process");
    }
}

TEST (AudioPath, WithoutSidechainTheEngineGetsNullPointersFirst)
{
    auto description = effect();
    description.sidechain = true;   // present, but the host left it disabled

    kx::ShellProcessor processor (description);
    // No layout is set, so the side-chain bus keeps its default, disabled state. The engine is
    // still told about it before the block, with null pointers.
    processor.prepareToPlay (48000.0, 8);
    auto buffer = numberedChannels (2, 8);
    processor.processBlock (buffer, noMidi);

    auto const& engine = engineOf (processor);
    EXPECT_EQ (engine.sideLeft, nullptr);
    EXPECT_EQ (engine.sideRight, nullptr);
    EXPECT_EQ (engine.calls[engine.calls.size() - 2], "setSidechain");
}

TEST (AudioPath, NonFiniteEngineOutputLeavesAsZero)
{
    kx::ShellProcessor processor (effect());
    processor.prepareToPlay (48000.0, 8);
    engineOf (processor).sound = [] (juce::AudioBuffer<float>& b)
    {
        b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 5, std::numeric_limits<float>::infinity());
        b.setSample (1, 6, -std::numeric_limits<float>::infinity());
    };

    juce::AudioBuffer<float> buffer (2, 8);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 8);

    processor.processBlock (buffer, noMidi);

    EXPECT_EQ (buffer.getSample (0, 3), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 5), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 6), 0.0f);
    // The neighbour of the NaN survives: single samples are replaced, not the whole block.
    EXPECT_EQ (buffer.getSample (0, 4), 0.5f);
    EXPECT_EQ (processor.peak.load(), 0.5f);
    // The level is measured after the replacement: 13 samples of 0.5 give 13 * 0.25 = 3.25,
    // divided by 16 is 0.203, and the root is about 0.451. A NaN or infinity let into the sum
    // would spoil it.
    EXPECT_NEAR (processor.rms.load(), std::sqrt (13 * 0.25 / 16), 1e-6);   // three of sixteen silenced
}

TEST (AudioPath, EmptyBlocksNeverReachTheEngine)
{
    kx::ShellProcessor processor (effect());
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (90.0);
    head.position = position;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 8);

    juce::AudioBuffer<float> buffer (2, 8);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 8);
    processor.processBlock (buffer, noMidi);

    // The tempo changes before the empty blocks, so hostBpm would read 150 if one of them got as
    // far as the play head.
    position.setBpm (150.0);
    head.position = position;
    // A block can be empty in two ways: channels without samples, or samples without channels.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 8);
    processor.processBlock (noSamples, noMidi);
    processor.processBlock (noChannels, noMidi);

    EXPECT_EQ (engineOf (processor).processCount, 1);
    EXPECT_EQ (engineOf (processor).count ("setSidechain"), 1);
    EXPECT_EQ (processor.hostBpm.load(), 90.0f);
    // Peak and rms still describe the one real block; an empty one must not reset them to zero.
    EXPECT_EQ (processor.peak.load(), 0.25f);
    EXPECT_FLOAT_EQ (processor.rms.load(), 0.25f);
}

TEST (AudioPath, PeakHoldsUntilTakenRmsIsTheLastBlocks)
{
    kx::ShellProcessor processor (effect());
    processor.prepareToPlay (48000.0, 4);

    auto run = [&] (std::vector<float> const& left)
    {
        juce::AudioBuffer<float> buffer (2, 4);
        buffer.clear();
        for (int i = 0; i < 4; ++i)
            buffer.setSample (0, i, left[(size_t) i]);
        processor.processBlock (buffer, noMidi);
    };

    // The peak is a magnitude, so -0.8 counts as 0.8, and the quieter second block must not lower
    // it. The rms covers the second block alone: four samples of 0.3 give 0.36, over 8 samples
    // with the silent right channel 0.045, and the root is about 0.212.
    run ({ 0.0f, -0.8f, 0.0f, 0.0f });
    run ({ 0.3f, -0.3f, 0.3f, -0.3f });

    EXPECT_EQ (processor.peak.load(), 0.8f);
    EXPECT_NEAR (processor.rms.load(), std::sqrt (4 * 0.09 / 8), 1e-6);   // over both channels

    // Whoever reads the peak takes it by swapping in 0, and holding starts afresh: the next
    // block's 0.1 shows, not the old 0.8.
    EXPECT_EQ (processor.peak.exchange (0.0f), 0.8f);
    run ({ 0.1f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (processor.peak.load(), 0.1f);
}

TEST (AudioPath, DenormalsAreFlushedDuringTheCallOnly)
{
    kx::ShellProcessor processor (effect());
    processor.prepareToPlay (48000.0, 4);
    bool flushedInside = false;
    // The engine's hook runs in the middle of processBlock, where the setting made for the call
    // can be seen.
    engineOf (processor).sound = [&] (juce::AudioBuffer<float>&) { flushedInside = juce::FloatVectorOperations::areDenormalsDisabled(); };

    // The calling thread may have either setting, so the test compares with what it found instead
    // of expecting a fixed value.
    auto const before = juce::FloatVectorOperations::areDenormalsDisabled();
    juce::AudioBuffer<float> buffer (2, 4);
    buffer.clear();
    processor.processBlock (buffer, noMidi);

   #if JUCE_INTEL || JUCE_ARM
    EXPECT_TRUE (flushedInside);
   #endif
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}
