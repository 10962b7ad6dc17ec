#include "Playing.h"

#include "support/HostRig.h"

#include "Shared/vst3/KxShellProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using hosts::Format;

constexpr double rate = 48000.0;
constexpr int block = 256;

// Silence or the sound: every sample finite and within a few times full scale.
void expectSilenceOrSound (juce::AudioBuffer<float> const& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (ch, i)) && std::abs (b.getSample (ch, i)) <= 4.0f)
                << "channel " << ch << " sample " << i << ": " << b.getSample (ch, i);
}

// One odd call order, ending with the instance prepared at `rate` and `block`, or not.
struct CallOrder
{
    char const* name;
    std::function<void (hosts::Instance&)> calls;
    bool preparedAfter;   // then it must sound exactly as a fresh instance does
};

void processOnce (hosts::Instance& plugin, int channels, int samples)
{
    auto buffer = hosts::testInput (rate, juce::jmax (1, samples));
    buffer.setSize (channels, samples, true, true);
    plugin.process (buffer);
    expectSilenceOrSound (buffer);
}

std::vector<CallOrder> const callOrders {
    { "process before prepare", [] (auto& p) { processOnce (p, 2, block); }, false },
    // prepareToPlay called again without a release in between, at another rate and block size
    { "prepare twice", [] (auto& p) { p->prepareToPlay (96000.0, 1024); p->prepareToPlay (rate, block); }, true },
    { "prepare at another rate", [] (auto& p) { p.prepare (96000.0, 1024); p.prepare (rate, block); }, true },
    { "release then process", [] (auto& p) { p.prepare (rate, block); p->releaseResources(); processOnce (p, 2, block); }, false },
    { "zero-sample block", [] (auto& p) { p.prepare (rate, block); processOnce (p, 2, 0); }, true },
    { "more channels than announced", [] (auto& p) { p.prepare (rate, block); processOnce (p, 6, block); }, false },
};

class CallOrders : public testing::TestWithParam<hosts::Plugin> {};

// A host that calls in an unusual order gets silence or the sound, never a crash; prepared as
// usual afterwards the instance sounds as a fresh one.
TEST_P (CallOrders, GetSilenceOrTheSound)
{
    auto const input = hosts::testInput (rate, 9600);
    hosts::Instance fresh (GetParam(), rate, block);
    ASSERT_TRUE (fresh);
    hosts::moveEveryParameter (*fresh, 2);
    fresh.prepare (rate, block);
    auto const sound = hosts::play (fresh, input, hosts::BlockSizes (block, 1));

    for (auto const& order : callOrders)
    {
        SCOPED_TRACE (order.name);
        hosts::Instance plugin (GetParam(), rate, block);
        ASSERT_TRUE (plugin);
        hosts::moveEveryParameter (*plugin, 2);
        order.calls (plugin);

        if (! order.preparedAfter)
            plugin.prepare (rate, block);
        auto const played = hosts::play (plugin, input, hosts::BlockSizes (block, 1));
        expectSilenceOrSound (played);
        if (order.preparedAfter)
        {
            EXPECT_LE (hosts::largestDifference (played, sound), 1e-6f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Plugins, CallOrders, testing::ValuesIn (hosts::allPlugins),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace

namespace
{

// The processor itself, without a format in between: where a hosted instance differs, this tells
// whether the processor or the format's wrapper is at fault.
TEST (CallOrdersInProcess, PreparedTwiceSoundsAsPreparedOnce)
{
    auto const input = hosts::testInput (rate, 40 * block);
    auto const playThrough = [&] (bool twice)
    {
        kx::ShellProcessor processor;
        hosts::moveEveryParameter (processor, 2);
        if (twice)
        {
            hostRig::prepare (processor, 96000.0, 1024);
            processor.releaseResources();   // as a VST3 host deactivates before it prepares again
        }
        hostRig::prepare (processor, rate, block);
        auto output = input;
        juce::MidiBuffer midi;
        for (int position = 0; position < output.getNumSamples(); position += block)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, position, block);
            processor.processBlock (view, midi);
        }
        return output;
    };
    EXPECT_LE (hosts::largestDifference (playThrough (true), playThrough (false)), 1e-6f);
}

} // namespace
