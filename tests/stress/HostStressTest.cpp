// The processor driven as the most demanding hosts drive it: every sample rate, blocks of 1 to
// 4096 samples and blocks that change size every call, every parameter automated every block,
// prepare called again in the middle, and the state saved and loaded while it plays.

#include "support/AudioAllocations.h"
#include "support/HostRig.h"
#include "shell/ShellProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using hostRig::Board;

constexpr int MAX_BLOCK = 4096;

// Full-scale input, the output level at most +24 dB, and the effects' resonances: a few tens at
// most. Anything larger is a fault.
constexpr float BOUND = 100.0f;

// What came out of a stretch of blocks.
struct Outcome
{
    int blocks = 0;
    int badSamples = 0;          // not a number, or past BOUND
    float loudest = 0.0f;
    int allocations = 0;         // made inside processBlock
};

void measure (juce::AudioBuffer<float> const& buffer, int n, Outcome& outcome)
{
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < n; ++i)
        {
            auto const x = std::abs (buffer.getSample (c, i));
            if (! (x < BOUND))
                ++outcome.badSamples;
            else
                outcome.loudest = std::max (outcome.loudest, x);
        }
    }
}

// One host block: the automation's moves (message side), then the audio callback, counted.
void playBlock (kx::ShellProcessor& processor, hostRig::Automation& automation, hostRig::Source& source,
                juce::AudioBuffer<float>& storage, int n, Outcome& outcome)
{
    automation.step (processor);
    source.fill (storage, n);
    juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
    juce::MidiBuffer midi;
    {
        audioAllocations::Counting const counting;
        processor.processBlock (buffer, midi);
    }
    outcome.allocations += audioAllocations::taken();
    measure (buffer, n, outcome);

    // The processor's own timer, as the message thread runs it every 50 ms or so.
    if (++outcome.blocks % 16 == 0)
        kx::ShellProcessorTestAccess::runTimer (processor);
}

// Block sizes: a fixed size, or 0 for a new size of 1 to MAX_BLOCK every call.
struct Stretch
{
    int blockSize;
    double seconds;
};

constexpr Stretch STRETCHES[] { { 1, 0.25 }, { 16, 1.0 }, { 512, 3.0 }, { MAX_BLOCK, 3.0 }, { 0, 6.0 } };

struct RateCase
{
    Board board;
    double rate;
};

class EveryRate : public testing::TestWithParam<RateCase>
{
};

TEST_P (EveryRate, EveryBlockSizeUnderFullAutomationStaysFiniteAndAllocatesNothing)
{
    auto const [board, rate] = GetParam();
    auto processor = hostRig::makeProcessor (board);
    hostRig::prepare (*processor, rate, MAX_BLOCK);
    audioAllocations::taken();

    hostRig::Automation automation ((juce::int64) rate);
    hostRig::Source source (rate);
    juce::AudioBuffer<float> storage (2, MAX_BLOCK);
    juce::Random sizes (3);
    Outcome outcome;

    for (auto const& stretch : STRETCHES)
    {
        for (double done = 0.0; done < stretch.seconds * rate;)
        {
            auto const n = stretch.blockSize > 0 ? stretch.blockSize : 1 + sizes.nextInt (MAX_BLOCK);
            playBlock (*processor, automation, source, storage, n, outcome);
            done += n;
        }
    }

    EXPECT_EQ (outcome.badSamples, 0) << "loudest sound sample " << outcome.loudest;
    EXPECT_GT (outcome.loudest, 0.01f) << "the processor went silent";
    if (audioAllocations::counted)
    {
        EXPECT_EQ (outcome.allocations, 0) << "over " << outcome.blocks << " blocks";
    }
}

std::vector<RateCase> everyRate()
{
    std::vector<RateCase> cases;
    for (auto board : { Board::edition, Board::full })
        for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
            cases.push_back ({ board, rate });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (HostStress, EveryRate, testing::ValuesIn (everyRate()),
                          [] (auto const& info)
                          { return juce::String (hostRig::nameOf (info.param.board)).toStdString() + "_"
                                   + std::to_string ((int) info.param.rate); });

// Blocks of changing size with the same automation through two processors that start alike;
// `between` runs on the second one only, before each block whose index `when` accepts.
template <typename When, typename Between>
void playSideBySide (Board board, double rate, int blocks, When when, Between between)
{
    auto a = hostRig::makeProcessor (board);
    auto b = hostRig::makeProcessor (board);
    hostRig::prepare (*a, rate, MAX_BLOCK);
    hostRig::prepare (*b, rate, MAX_BLOCK);
    hostRig::Automation automationA (11), automationB (11);
    hostRig::Source sourceA (rate), sourceB (rate);
    juce::AudioBuffer<float> storageA (2, MAX_BLOCK), storageB (2, MAX_BLOCK);
    juce::Random sizes (5);
    Outcome outcomeA, outcomeB;

    for (int block = 0; block < blocks; ++block)
    {
        auto const n = 1 + sizes.nextInt (1024);
        if (when (block))
            between (*b);

        playBlock (*a, automationA, sourceA, storageA, n, outcomeA);
        playBlock (*b, automationB, sourceB, storageB, n, outcomeB);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (storageA.getSample (c, i), storageB.getSample (c, i))
                    << "block " << block << ", channel " << c << ", sample " << i;
    }
}

TEST (HostStress, StateSavedAndLoadedMidStreamChangesNothing)
{
    for (auto board : { Board::edition, Board::full })
    {
        SCOPED_TRACE (hostRig::nameOf (board));
        playSideBySide (board, 48000.0, 600, [] (int block) { return block % 7 == 3; },
                        [] (kx::ShellProcessor& processor)
                        {
                            juce::MemoryBlock state;
                            processor.getStateInformation (state);
                            processor.setStateInformation (state.getData(), (int) state.getSize());
                        });
    }
}

// Prepare again is a clean start: after it, a processor that has played for a while sounds exactly
// like a new one prepared the same way with the same settings.
TEST (HostStress, PrepareAgainMidStreamIsAFreshStart)
{
    for (auto board : { Board::edition, Board::full })
    {
        SCOPED_TRACE (hostRig::nameOf (board));
        auto played = hostRig::makeProcessor (board);
        hostRig::prepare (*played, 44100.0, 512);
        hostRig::Automation automation (21);
        hostRig::Source source (44100.0);
        juce::AudioBuffer<float> storage (2, MAX_BLOCK);
        Outcome outcome;
        for (int block = 0; block < 300; ++block)
            playBlock (*played, automation, source, storage, 512, outcome);

        auto fresh = hostRig::makeProcessor (board);
        auto const& from = played->getParameters();
        auto const& to = fresh->getParameters();
        for (int i = 0; i < from.size(); ++i)
            to[i]->setValueNotifyingHost (from[i]->getValue());

        hostRig::prepare (*played, 96000.0, 2048);
        hostRig::prepare (*fresh, 96000.0, 2048);
        audioAllocations::taken();

        hostRig::Source sourceA (96000.0), sourceB (96000.0);
        juce::AudioBuffer<float> storageB (2, MAX_BLOCK);
        juce::MidiBuffer midi;
        for (int block = 0; block < 200; ++block)
        {
            auto const n = 2048 - 9 * block;
            sourceA.fill (storage, n);
            sourceB.fill (storageB, n);
            juce::AudioBuffer<float> a (storage.getArrayOfWritePointers(), 2, n), b (storageB.getArrayOfWritePointers(), 2, n);
            {
                audioAllocations::Counting const counting;
                played->processBlock (a, midi);
            }
            fresh->processBlock (b, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << block << ", sample " << i;
        }
        if (audioAllocations::counted)
        {
            EXPECT_EQ (audioAllocations::taken(), 0);
        }
    }
}

} // namespace
