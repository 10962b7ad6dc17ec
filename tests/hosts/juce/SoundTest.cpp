#include "Playing.h"

#include "support/AudioAllocations.h"
#include "support/HostRig.h"

#include "ParamAssignment.h"
#include "Renderer.h"
#include "Transport.h"
#include "Shared/vst3/KxShellProcessor.h"
#include "Shared/vst3/KxFxFrame.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

namespace
{

using hosts::Format;

constexpr int maxBlock = 1024;

// Two instances of one format, side by side: the second takes the first's saved state, as a
// host's project restores it, and from then on both get the same input, the same automation and
// the same unsteady block sizes. They must not differ by a single bit.
class SideBySide : public testing::TestWithParam<std::tuple<hosts::Plugin, double>> {};

TEST_P (SideBySide, TheRestoredInstanceSoundsBitForBitTheSame)
{
    auto const [plugin, rate] = GetParam();
    auto const format = plugin.format;
    hosts::Instance first (plugin, rate, maxBlock), second (plugin, rate, maxBlock);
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

    // An LV2 host hears the restored values only from the plug-in's next run; the sound tells. A
    // value goes round the state in the parameter's own unit: the host shows the same.
    for (int i = 0; format == Format::vst3 && i < first->getParameters().size(); ++i)
        EXPECT_EQ (second->getParameters()[i]->getCurrentValueAsText(), first->getParameters()[i]->getCurrentValueAsText())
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

// The Lite at three rates, the full edition at one: the rate reaches the same board and the same
// wrappers in both, and what the full edition adds is its 35 further parameters, moved here too.
std::vector<std::tuple<hosts::Plugin, double>> sideBySideCases()
{
    std::vector<std::tuple<hosts::Plugin, double>> cases;
    for (auto format : hosts::allFormats)
    {
        for (auto rate : { 44100.0, 48000.0, 96000.0 })
            cases.emplace_back (hosts::Plugin { hosts::Edition::lite, format }, rate);
        cases.emplace_back (hosts::Plugin { hosts::Edition::full, format }, 44100.0);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Plugins, SideBySide, testing::ValuesIn (sideBySideCases()),
                          [] (auto const& info)
                          {
                              return hosts::nameOf (std::get<0> (info.param)) + "_" + std::to_string ((int) std::get<1> (info.param));
                          });

// A comparison with the render tool: its command line's settings, changes while it plays and
// host transport, for the edition under test.
struct RenderCase
{
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<std::tuple<double, juce::String, juce::String>> changes;   // seconds, id, value
    double bpm = 0.0;
    bool play = false;
    double startBar = 1.0;
};

RenderCase renderCaseFor (hosts::Edition edition)
{
    if (edition == hosts::Edition::lite)
        return { { { "chOn", "1" }, { "chMix", "0.65" }, { "phOn", "1" }, { "phMix", "0.4" },
                   { "trOn", "1" }, { "trDepth", "0.7" }, { "mix", "0.8" }, { "bypass", "0" } },
                 {}, 0.0, false, 1.0 };

    // Every effect in, the Octave and the Rotary adding their delays, the LFOs locked to a song at
    // 93 BPM playing from a quarter into bar 5; knobs, a choice and switches moved on the way, the
    // Octave out and in again (the delay changes while playing, back to where it began).
    return { { { "ocOn", "1" }, { "ocSub1", "55" }, { "ocUp", "30" }, { "phOn", "1" }, { "phStages", "8" },
               { "flOn", "1" }, { "flFeedback", "-40" }, { "chOn", "1" }, { "chMode", "Tri" }, { "vbOn", "1" },
               { "trOn", "1" }, { "trType", "Pan" }, { "trRate", "4" }, { "roOn", "1" }, { "roSpeed", "Fast" },
               { "sync", "1" }, { "mix", "85" }, { "out", "-3" } },
             { { 0.5, "phCentre", "1800" }, { 0.7, "ocOn", "0" }, { 0.8, "roSpeed", "Brake" },
               { 1.1, "trDepth", "90" }, { 1.3, "chOn", "0" }, { 1.45, "ocOn", "1" }, { 1.6, "mix", "60" } },
             93.0, true, 5.25 };
}

class Hosted : public testing::TestWithParam<hosts::Plugin> {};

// A hosted instance, played in unsteady blocks, sounds as the render tool with the same settings,
// the same changes on the way and the same transport, and its audio callback allocates nothing.
TEST_P (Hosted, SoundsAsTheRenderToolAndAllocatesNothing)
{
    constexpr double rate = 48000.0;
    auto const length = (int) (2.0 * rate);
    auto const input = hosts::testInput (rate, length);
    auto const edition = GetParam().edition;
    auto const wanted = renderCaseFor (edition);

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
    options.settings = wanted.settings;
    for (auto const& [seconds, id, value] : wanted.changes)
        options.timed.push_back ({ seconds, id, value, {} });
    options.board = edition == hosts::Edition::full;
    options.bpm = wanted.bpm;
    options.play = wanted.play;
    options.startBar = wanted.startBar;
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

    kx::ShellProcessor reference (hosts::descriptionOf (edition));
    hosts::Instance plugin (GetParam(), rate, maxBlock);
    ASSERT_TRUE (plugin);
    // The render tool's transport, moved as the host plays.
    render::Transport transport (options, rate);
    if (render::Transport::wanted (options))
        plugin->setPlayHead (&transport);
    // Prepared first: the framework's LV2 host makes a new instance when it prepares, from the
    // ports' values, which take a parameter set before only with the next block.
    plugin.prepare (rate, maxBlock);

    // A setting as the render tool reads it, given to the host by its normalised value and found
    // by name: an LV2 host lists the parameters in an order of its own.
    auto const set = [&] (juce::String const& id, juce::String const& value)
    {
        auto const assignment = render::assign (reference.description().params, id, value);
        ASSERT_TRUE (assignment.ok()) << assignment.error;
        auto* const own = reference.parameters().getParameter (id);
        for (auto* p : plugin->getParameters())
            if (p->getName (64) == own->getName (64))
                return p->setValueNotifyingHost (hosts::hostValueOf (GetParam().format, reference.description().params[(size_t) assignment.index],
                                                                     *own, assignment.plain));
        FAIL() << id << " not among the host's parameters";
    };
    for (auto const& [id, value] : wanted.settings)
        set (id, value);
    // A host hears a plug-in's settings before it plays: one block run with them, then prepared
    // again (in LV2 a new instance, given the old one's state), as fresh as the render tool's.
    {
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        plugin.process (silence);
        plugin.prepare (rate, maxBlock);
    }
    // The render tool makes a change at the first of its blocks that starts at or after its time:
    // the host plays up to the same sample in blocks of its own, then makes it.
    std::vector<int> changesAt;
    for (auto const& [seconds, id, value] : wanted.changes)
        changesAt.push_back (options.blockSize * (int) std::ceil (seconds * rate / options.blockSize));

    // The delay the render tool took off, as many samples of silence after the input.
    auto const latency = outcome.latencySamples;
    juce::AudioBuffer<float> padded (2, length + latency);
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, length);

    auto const playFrom = [&] (juce::AudioBuffer<float>& buffer, hosts::BlockSizes sizes, std::vector<int>* allocations)
    {
        transport.moveTo (0);
        for (size_t next = 0, start = 0; start < (size_t) buffer.getNumSamples(); ++next)
        {
            auto const stop = next < changesAt.size() ? (size_t) changesAt[next] : (size_t) buffer.getNumSamples();
            juce::AudioBuffer<float> const part (buffer.getArrayOfWritePointers(), 2, (int) start, (int) (stop - start));
            auto const out = hosts::play (plugin, part, sizes, [&] (int at) { transport.moveTo ((juce::int64) (start + (size_t) at)); },
                                          allocations);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, (int) start, out, ch, 0, out.getNumSamples());
            if (next < wanted.changes.size())
                set (std::get<1> (wanted.changes[next]), std::get<2> (wanted.changes[next]));
            start = stop;
        }
    };

    // The frame's sub-blocks (128 samples) and the board's inner blocks (32) glide the settings
    // and step the LFOs once each, counted from each call's start: blocks that split them
    // otherwise than the render tool's 512 sound apart by up to 4e-4 (as its own --block 100
    // does). The full edition is played in unsteady blocks of whole sub-blocks; the Lite's
    // settings here move too little to show it.
    auto const step = edition == hosts::Edition::full ? kx::fx::BLOCK : 1;
    auto played = padded;
    playFrom (played, hosts::BlockSizes (maxBlock, 9, step), nullptr);
    // An LV2 host reads the plug-in's delay from its latency port after each run.
    EXPECT_EQ (plugin->getLatencySamples(), latency);
    EXPECT_EQ (rendered.getNumSamples(), length);
    EXPECT_LE (hosts::largestDifference (rendered, played, latency), 1e-6f);
    EXPECT_GT (rendered.getRMSLevel (0, 0, length), 0.01f);

    // What the plug-in allocates, not the host: once through, what is made once has been made
    // (the system gives a thread a library's block of thread-local variables on their first use,
    // and the framework's VST3 wrapper keeps a flag so). From then on, through other block sizes,
    // a call allocates nothing.
    std::vector<int> allocations;
    audioAllocations::countOnlyWithin (hosts::addressInLibrary (GetParam()));
    auto again = padded;
    playFrom (again, hosts::BlockSizes (maxBlock, 10, step), &allocations);
    audioAllocations::countOnlyWithin (nullptr);
    EXPECT_EQ (std::accumulate (allocations.begin(), allocations.end(), 0), 0)
        << "allocations in " << std::count_if (allocations.begin(), allocations.end(), [] (int n) { return n > 0; })
        << " of " << allocations.size() << " calls";
}

INSTANTIATE_TEST_SUITE_P (Lite, Hosted, testing::Values (hosts::Plugin { hosts::Edition::lite, Format::vst3 },
                                                    hosts::Plugin { hosts::Edition::lite, Format::lv2 }),
                          [] (auto const& info) { return hosts::nameOf (info.param); });
INSTANTIATE_TEST_SUITE_P (Full, Hosted, testing::Values (hosts::Plugin { hosts::Edition::full, Format::vst3 },
                                                    hosts::Plugin { hosts::Edition::full, Format::lv2 }),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace
