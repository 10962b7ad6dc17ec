/*
 * Checks how a play head's position becomes a HostInfo, first through hostInfoFrom alone and then
 * through a processor that runs a block. Tempo, position, metre and the playing flag are judged
 * separately, so one unusable value falls back to its default without taking the others along. The
 * last test follows the values into the engine and into the fields the processor publishes.
 */
#include "Descriptions.h"
#include "FakePlayHead.h"

#include "Shared/vst3/KxTransport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using Position = juce::AudioPlayHead::PositionInfo;

void expectDefaults (kx::HostInfo const& info)
{
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_FALSE (info.hasBpm);
    EXPECT_FALSE (info.playing);
    EXPECT_FALSE (info.hasPosition);
    EXPECT_EQ (info.ppq, 0.0);
    EXPECT_EQ (info.timeSigNumerator, 4);
    EXPECT_EQ (info.timeSigDenominator, 4);
}

} // namespace

// Three ways of knowing nothing give the same result: no play head, a play head left without a
// position, and a position with no field filled in.
TEST (Transport, DefaultsWithoutPlayHeadOrPosition)
{
    expectDefaults (kx::hostInfoFrom (nullptr));

    FakePlayHead noPosition;
    expectDefaults (kx::hostInfoFrom (&noPosition));

    FakePlayHead empty;
    empty.position = Position();
    expectDefaults (kx::hostInfoFrom (&empty));
}

// Every number differs from its default, 90 against 120 and 7/8 against 4/4, so none can pass by
// being ignored.
TEST (Transport, TakesWhatTheHostGives)
{
    FakePlayHead head;
    Position p;
    p.setBpm (90.0);
    p.setIsPlaying (true);
    p.setPpqPosition (-2.5);   // pre-roll is a position too
    p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    head.position = p;

    auto const info = kx::hostInfoFrom (&head);
    EXPECT_EQ (info.bpm, 90.0);
    EXPECT_TRUE (info.hasBpm);
    EXPECT_TRUE (info.playing);
    EXPECT_TRUE (info.hasPosition);
    EXPECT_EQ (info.ppq, -2.5);
    EXPECT_EQ (info.timeSigNumerator, 7);
    EXPECT_EQ (info.timeSigDenominator, 8);
}

TEST (Transport, UnusableTempoKeeps120)
{
    auto const inf = std::numeric_limits<double>::infinity();
    auto const nan = std::numeric_limits<double>::quiet_NaN();

    // 1.0 itself is refused, while 1.5 below is taken. NaN needs its own case because every
    // ordered comparison with it is false, so a plain "too low" test would let it through.
    for (double bpm : { 1.0, 0.5, -90.0, inf, -inf, nan })
    {
        FakePlayHead head;
        Position p;
        p.setBpm (bpm);
        head.position = p;
        auto const info = kx::hostInfoFrom (&head);
        EXPECT_EQ (info.bpm, 120.0) << bpm;
        EXPECT_FALSE (info.hasBpm) << bpm;
    }

    FakePlayHead head;
    Position p;
    p.setBpm (1.5);
    head.position = p;
    EXPECT_EQ (kx::hostInfoFrom (&head).bpm, 1.5);
}

// Only the position is dropped: ppq stays 0 and hasPosition false.
TEST (Transport, UnusablePositionKeepsZero)
{
    FakePlayHead head;
    Position p;
    p.setPpqPosition (std::numeric_limits<double>::quiet_NaN());
    p.setIsPlaying (true);
    head.position = p;

    auto const info = kx::hostInfoFrom (&head);
    EXPECT_EQ (info.ppq, 0.0);
    EXPECT_FALSE (info.hasPosition);
    EXPECT_TRUE (info.playing);   // the flag stands on its own
}

// Numerators 1 and 64 pass, -3, 0 and 65 do not; denominators 1, 2, 8, 16 and 32 pass, 0, 6 and 64
// do not. One bad half discards both: 5/6 becomes 4/4, not 5/4.
TEST (Transport, MetreWithinLimitsOnly)
{
    struct Case { int num, den, expectedNum, expectedDen; };

    for (auto const& c : { Case { 7, 8, 7, 8 }, Case { 5, 6, 4, 4 }, Case { 0, 4, 4, 4 }, Case { 65, 4, 4, 4 },
                           Case { 64, 32, 64, 32 }, Case { 1, 1, 1, 1 }, Case { 3, 64, 4, 4 }, Case { -3, 4, 4, 4 },
                           Case { 3, 0, 4, 4 }, Case { 6, 16, 6, 16 }, Case { 2, 2, 2, 2 } })
    {
        FakePlayHead head;
        Position p;
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.num, c.den });
        head.position = p;
        auto const info = kx::hostInfoFrom (&head);
        EXPECT_EQ (info.timeSigNumerator, c.expectedNum) << c.num << "/" << c.den;
        EXPECT_EQ (info.timeSigDenominator, c.expectedDen) << c.num << "/" << c.den;
    }
}

TEST (Transport, ProcessorPublishesWhatTheEngineSaw)
{
    kx::ShellProcessor processor (descriptions::effect());
    FakePlayHead head;
    Position p;
    p.setBpm (97.5);
    p.setIsPlaying (true);
    p.setPpqPosition (33.25);
    head.position = p;
    // The processor keeps a plain pointer, so head must stay alive until the play head is cleared
    // below.
    processor.setPlayHead (&head);

    processor.prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // A reference to the engine's record, not a copy, so these checks have to come before the
    // second block.
    auto const& seen = descriptions::engineOf (processor).processHost;
    EXPECT_EQ (seen.bpm, 97.5);
    EXPECT_EQ (seen.ppq, 33.25);
    EXPECT_TRUE (seen.playing);
    EXPECT_EQ (processor.hostBpm.load(), 97.5f);
    EXPECT_TRUE (processor.hostPlaying.load());
    EXPECT_TRUE (processor.hostHasPosition.load());
    EXPECT_EQ (processor.hostPpq.load(), 33.25);

    // With the play head gone, the next block must publish the defaults again rather than leave
    // 97.5 and 33.25 standing.
    processor.setPlayHead (nullptr);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.hostBpm.load(), 120.0f);
    EXPECT_FALSE (processor.hostPlaying.load());
    EXPECT_FALSE (processor.hostHasPosition.load());
    EXPECT_EQ (processor.hostPpq.load(), 0.0);
}
