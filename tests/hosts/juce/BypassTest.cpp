#include "Playing.h"

#include "Shared/vst3/KxShellProcessor.h"
#include "e2e/MessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using hosts::Format;

class HostBypass : public testing::TestWithParam<hosts::Plugin> {};

// The largest step between neighbouring samples of either channel in [from, to).
float largestStep (juce::AudioBuffer<float> const& b, int from, int to)
{
    float largest = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = juce::jmax (1, from); i < to; ++i)
            largest = juce::jmax (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
    return largest;
}

// The host's own bypass switch is the edition's bypass: switched on while the board plays, the
// output glides to the untouched input, delayed by exactly the latency the plug-in reports, with
// no step larger than the signals' own.
TEST_P (HostBypass, GlidesToTheDryInputAtTheReportedLatency)
{
    constexpr double rate = 48000.0;
    hosts::Instance plugin (GetParam(), rate, 512);
    ASSERT_TRUE (plugin);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    if (GetParam().format == Format::vst3)   // LV2: the designated port, apart from the properties
    {
        auto const& params = hosts::descriptionOf (GetParam().edition).params;
        auto const at = std::find_if (params.begin(), params.end(), [] (auto const& p) { return p.id == "bypass"; });
        EXPECT_EQ (plugin->getParameters().indexOf (bypass), (int) (at - params.begin()));
    }

    // Prepared before the parameters move: the framework's LV2 host makes a new instance as it
    // prepares, which takes from the ports only what a run has passed on.
    plugin.prepare (rate, 512);
    hosts::moveEveryParameter (*plugin, 4);
    // The Octave and the Rotary add a delay of their own, which the host hears of once the plug-in
    // has run with them (the stand-alone's processor says how long); then prepared again, as a host
    // does on a new delay.
    kx::ShellProcessor reference (hosts::descriptionOf (GetParam().edition));
    hosts::moveEveryParameter (reference, 4);
    reference.prepareToPlay (rate, 512);
    EXPECT_TRUE (e2e::waitUntil ([&]
    {
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        plugin.process (silence);
        return plugin->getLatencySamples() == reference.getLatencySamples();
    }, 5000)) << plugin->getLatencySamples() << " samples reported, " << reference.getLatencySamples() << " wanted";
    plugin.prepare (rate, 512);
    auto const latency = plugin->getLatencySamples();

    auto const length = (int) (2.0 * rate), switchAt = (int) (0.75 * rate);
    auto const input = hosts::sine (rate, length, 220.0, 0.5f);
    auto const output = hosts::play (plugin, input, hosts::BlockSizes (512, 8), [&] (int position)
    {
        if (position >= switchAt && bypass->getValue() < 0.5f)
            bypass->setValueNotifyingHost (1.0f);
    });

    // What a hard switch would have jumped by, and what it is after the glide.
    auto const settled = switchAt + (int) (0.5 * rate);   // 25 of the glides' time constants
    juce::AudioBuffer<float> wet (2, switchAt - latency), dry (2, length - settled);
    for (int ch = 0; ch < 2; ++ch)
    {
        wet.copyFrom (ch, 0, output, ch, latency, wet.getNumSamples());
        dry.copyFrom (ch, 0, input, ch, settled - latency, dry.getNumSamples());
    }
    EXPECT_GT (hosts::largestDifference (wet, input), 0.05f) << "the board changed nothing";

    juce::AudioBuffer<float> late (2, dry.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        late.copyFrom (ch, 0, output, ch, settled, late.getNumSamples());
    EXPECT_LE (hosts::largestDifference (late, dry), 1e-6f) << "latency " << latency;

    auto const steady = juce::jmax (largestStep (output, switchAt - (int) (0.2 * rate), switchAt - 512),
                                    largestStep (output, settled, length));
    EXPECT_LE (largestStep (output, switchAt - 512, settled), steady + 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Plugins, HostBypass, testing::ValuesIn (hosts::allPlugins),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace
