#include "PluginHost.h"

#include "Shared/vst3/KxShellProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{

using hosts::Format;

class Scan : public testing::TestWithParam<hosts::Plugin> {};

TEST_P (Scan, FindsThePluginWithItsNamesAndVersion)
{
    std::unique_ptr<juce::PluginDescription> found;
    hosts::onMessageThread ([&] { found = hosts::scan (GetParam()); });
    ASSERT_NE (found, nullptr) << "no plug-in found in " << hosts::bundleOf (GetParam());

    auto const identity = hosts::identityOf (GetParam().edition);
    EXPECT_EQ (found->name, identity.name);
    EXPECT_EQ (found->manufacturerName, "Kexon Audio");
    EXPECT_FALSE (found->isInstrument);

    if (GetParam().format == Format::vst3)
    {
        EXPECT_EQ (found->category, "Fx|Modulation");
        EXPECT_EQ (found->version, identity.version);
    }
    else
    {
        // A VST3 scan reads the module's description, which names no channels.
        EXPECT_EQ (found->fileOrIdentifier, identity.lv2Uri);
        EXPECT_EQ (found->category, "Chorus Plugin");
        EXPECT_EQ (found->numInputChannels, 2);
        EXPECT_EQ (found->numOutputChannels, 2);
    }
}

// A host shows what the edition's stand-alone application shows: the same parameters (eight in
// the Lite, 43 in the full edition), in the same order, with the same names, units, steps,
// defaults and texts across the range.
TEST_P (Scan, ParametersAreTheStandAlonesOwn)
{
    kx::ShellProcessor reference (hosts::descriptionOf (GetParam().edition));
    hosts::Instance plugin (GetParam(), 48000.0, 512);
    ASSERT_TRUE (plugin);

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    auto const& expected = reference.getParameters();
    auto const& hosted = plugin->getParameters();
    // An LV2 host lists the plug-in's writable properties by their names' order, then its own
    // bypass (the designated port) in place of the plug-in's bypass parameter, which is readable
    // only; and it writes their values as plain numbers itself (a switch's middle included).
    auto const lv2 = GetParam().format == Format::lv2;
    // A VST3 with factory presets offers them as a program list, chosen through one more
    // parameter of the framework's, "Program", after the edition's own; an LV2 as presets.
    auto const& factory = reference.description().factoryPresets;
    auto const programs = ! lv2 && ! factory.empty();
    ASSERT_EQ (hosted.size(), expected.size() + (programs ? 1 : 0));
    ASSERT_EQ (expected.size(), (int) reference.description().params.size());
    if (programs)
    {
        EXPECT_EQ (hosted.getLast()->getName (64), "Program");
        ASSERT_EQ (plugin->getNumPrograms(), (int) factory.size());
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            EXPECT_EQ (plugin->getProgramName (i), factory[(size_t) i].name);
    }

    for (int i = 0; i < expected.size(); ++i)
    {
        auto const& want = *expected[i];
        if (lv2 && &want == reference.getBypassParameter())
        {
            // The host's bypass is the `enabled` port: present, and not bypassing at the start.
            ASSERT_NE (plugin->getBypassParameter(), nullptr);
            EXPECT_EQ (plugin->getBypassParameter()->getValue(), 0.0f);
            continue;
        }

        auto const named = std::find_if (hosted.begin(), hosted.end(), [&] (auto* p)
        {
            return p->getName (64) == want.getName (64) && ! (lv2 && p == plugin->getBypassParameter());
        });
        ASSERT_NE (named, hosted.end()) << want.getName (64);
        auto const& got = **named;
        SCOPED_TRACE (want.getName (64).toStdString());
        if (! lv2)
        {
            EXPECT_EQ (named - hosted.begin(), i);
        }

        EXPECT_EQ (got.getName (64), want.getName (64));
        if (! lv2)   // an LV2 host reads no units
        {
            EXPECT_EQ (got.getLabel(), want.getLabel());
        }
        EXPECT_EQ (got.getNumSteps(), want.getNumSteps());
        auto const& setting = reference.description().params[(size_t) i];
        auto const* own = reference.parameters().getParameter (setting.id);
        ASSERT_NE (own, nullptr) << setting.id;
        EXPECT_NEAR (got.getDefaultValue(), hosts::hostValueOf (GetParam().format, setting, *own, setting.defaultValue), 1e-6);
        EXPECT_EQ (got.isAutomatable(), true);

        for (auto v : { 0.0f, 0.13f, 0.5f, 0.87f, 1.0f })
        {
            if (! lv2 || (want.getNumSteps() == 2 && (v == 0.0f || v == 1.0f)))
            {
                EXPECT_EQ (got.getText (v, 64), want.getText (v, 64)) << "at " << v;
            }
        }
    }
}

// The VST3's parameters carry their units, which hosts show beside the values: every knob of the
// Lite is a percentage. (An LV2 host reads its units from the Turtle: see the lilv test.)
TEST (Scan, Vst3KnobsCarryTheirUnit)
{
    hosts::Instance plugin ({ hosts::Edition::lite, Format::vst3 }, 48000.0, 512);
    ASSERT_TRUE (plugin);

    std::map<juce::String, juce::String> labels;
    for (auto* p : plugin->getParameters())
        labels[p->getName (64)] = p->getLabel();

    for (auto const* name : { "Chorus mix", "Phaser mix", "Tremolo depth", "Mix" })
        EXPECT_EQ (labels[name], "%") << name;
    for (auto const* name : { "Chorus", "Phaser", "Tremolo" })
        EXPECT_EQ (labels[name], "") << name;
}

INSTANTIATE_TEST_SUITE_P (Plugins, Scan, testing::ValuesIn (hosts::allPlugins),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace
