#include "Playing.h"

#include "support/AudioAllocations.h"
#include "support/HostRig.h"

#include "Renderer.h"
#include "Shared/vst3/KxShellProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <tuple>

namespace
{

using hosts::Format;

constexpr int maxBlock = 1024;

std::string formatName (testing::TestParamInfo<Format> const& info)
{
    return hosts::nameOf (info.param);
}

// Two instances of one format, side by side: the second takes the first's saved state, as a
// host's project restores it, and from then on both get the same input, the same automation and
// the same unsteady block sizes. They must not differ by a single bit.
class SideBySide : public testing::TestWithParam<std::tuple<Format, double>> {};

TEST_P (SideBySide, TheRestoredInstanceSoundsBitForBitTheSame)
{
    auto const [format, rate] = GetParam();
    hosts::Instance first (format, rate, maxBlock), second (format, rate, maxBlock);
    ASSERT_TRUE (first && second);

    hosts::moveEveryParameter (*first, 11);
    // An LV2 plug-in hears its host's parameter changes only when it runs: as in any host, the
    // state is saved after that, not between the change and the run.
    if (format == Format::lv2)
    {
        first.prepare (rate, maxBlock);
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        first.process (silence);
    }
    hosts::onMessageThread ([&]
    {
        juce::MemoryBlock state;
        first->getStateInformation (state);
        second->setStateInformation (state.getData(), (int) state.getSize());
    });

    // An LV2 host hears the restored values only from the plug-in's next run; the sound tells.
    for (int i = 0; format == Format::vst3 && i < first->getParameters().size(); ++i)
        EXPECT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue())
            << first->getParameters()[i]->getName (64);

    first.prepare (rate, maxBlock);
    second.prepare (rate, maxBlock);
    EXPECT_EQ (second->getLatencySamples(), first->getLatencySamples());

    // Half a second as restored, then a second with every parameter moving at every block.
    auto const length = (int) (1.5 * rate);
    auto const input = hosts::testInput (rate, length);
    auto const playWithAutomation = [&] (hosts::Instance& instance)
    {
        hostRig::Automation automation (5);
        return hosts::play (instance, input, hosts::BlockSizes (maxBlock, 3), [&] (int position)
        {
            if (position >= length / 3)
                automation.step (*instance);
        });
    };
    auto const a = playWithAutomation (first);
    auto const b = playWithAutomation (second);

    EXPECT_GT (a.getRMSLevel (0, 0, length), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto const* x = a.getReadPointer (ch);
        auto const* y = b.getReadPointer (ch);
        auto const differs = std::mismatch (x, x + length, y, [] (float p, float q)
                                            { return std::memcmp (&p, &q, sizeof p) == 0; });
        EXPECT_EQ (differs.first, x + length) << "channel " << ch << " differs from sample " << (differs.first - x);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, SideBySide,
                          testing::Combine (testing::ValuesIn (hosts::allFormats), testing::Values (44100.0, 48000.0, 96000.0)),
                          [] (auto const& info)
                          {
                              return std::string (hosts::nameOf (std::get<0> (info.param)))
                                   + "_" + std::to_string ((int) std::get<1> (info.param));
                          });

// The settings of the comparison with the render tool, as its command line takes them.
std::vector<std::pair<juce::String, juce::String>> const renderSettings {
    { "chOn", "1" }, { "chMix", "0.65" }, { "phOn", "1" }, { "phMix", "0.4" },
    { "trOn", "1" }, { "trDepth", "0.7" }, { "mix", "0.8" }, { "bypass", "0" }
};

class Hosted : public testing::TestWithParam<Format> {};

// A hosted instance, played in unsteady blocks, sounds as the render tool with the same settings,
// and its audio callback allocates nothing.
TEST_P (Hosted, SoundsAsTheRenderToolAndAllocatesNothing)
{
    constexpr double rate = 48000.0;
    auto const length = (int) (2.0 * rate);
    auto const input = hosts::testInput (rate, length);

    auto const folder = juce::File::createTempFile ("kx-hosts-render");
    folder.createDirectory();
    {
        auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile ("in.wav"));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, length));
    }

    render::Options options;
    options.input = folder.getChildFile ("in.wav").getFullPathName();
    options.output = folder.getChildFile ("out.wav").getFullPathName();
    options.settings = renderSettings;
    options.quiet = options.noTail = true;
    auto const outcome = render::run (options);
    ASSERT_TRUE (outcome.ok()) << outcome.error;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile ("out.wav")));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> rendered (2, (int) reader->lengthInSamples);
    reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
    reader.reset();
    folder.deleteRecursively();

    // The same settings on the hosted instance, by the host's normalised values.
    kx::ShellProcessor reference;
    hosts::Instance plugin (GetParam(), rate, maxBlock);
    ASSERT_TRUE (plugin);
    // Prepared first: the framework's LV2 host makes a new instance when it prepares, from the
    // ports' values, which take a parameter set before only with the next block.
    plugin.prepare (rate, maxBlock);
    // By name: an LV2 host lists the parameters in an order of its own.
    for (auto const& [id, value] : renderSettings)
    {
        auto* wanted = reference.parameters().getParameter (id);
        auto* const hosted = [&]() -> juce::AudioProcessorParameter*
        {
            for (auto* p : plugin->getParameters())
                if (p->getName (64) == wanted->getName (64))
                    return p;
            return nullptr;
        }();
        ASSERT_NE (hosted, nullptr) << id;
        hosted->setValueNotifyingHost (wanted->convertTo0to1 (value.getFloatValue()));
    }
    auto const latency = plugin->getLatencySamples();
    EXPECT_EQ (latency, outcome.latencySamples);

    // Every callback counted, the first one included.
    juce::AudioBuffer<float> padded (2, length + latency);
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, length);

    auto const played = hosts::play (plugin, padded, hosts::BlockSizes (maxBlock, 9));
    EXPECT_EQ (rendered.getNumSamples(), length);
    EXPECT_LE (hosts::largestDifference (rendered, played, latency), 1e-6f);
    EXPECT_GT (rendered.getRMSLevel (0, 0, length), 0.01f);

    // What the plug-in allocates, not the host: once through, what is made once has been made
    // (the system gives a thread a library's block of thread-local variables on their first use,
    // and the framework's VST3 wrapper keeps a flag so). From then on, through other block sizes,
    // a call allocates nothing.
    std::vector<int> allocations;
    audioAllocations::countOnlyWithin (hosts::addressInLibrary (GetParam()));
    hosts::play (plugin, padded, hosts::BlockSizes (maxBlock, 10), {}, &allocations);
    audioAllocations::countOnlyWithin (nullptr);
    EXPECT_EQ (std::accumulate (allocations.begin(), allocations.end(), 0), 0)
        << "allocations in " << std::count_if (allocations.begin(), allocations.end(), [] (int n) { return n > 0; })
        << " of " << allocations.size() << " calls";
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, testing::ValuesIn (hosts::allFormats), formatName);

} // namespace
