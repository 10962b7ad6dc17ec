/*
 * Checks how a description becomes host parameters and how their values reach the engine. Most
 * tests build a processor from mixedDescription(), which holds two knobs, a choice and two
 * switches, and look at the parameters' types, order, defaults and texts. One varies the bypass id
 * to see which parameter the host gets as its bypass. The last sets plain values, plays a block
 * and reads the snapshot the RecordingEngine kept.
 */
#include "Descriptions.h"

#include <gtest/gtest.h>

using namespace descriptions;

namespace
{

kx::Config mixedDescription()
{
    auto mode = kx::ParamSpec::pick ("mode", "Mode", { "A", "B", "C" });
    mode.defaultValue = 1.7f;   // truncated to index 1

    // The two switch defaults sit on either side of the threshold: 0.6 starts on, while exactly
    // 0.5 still counts as off.
    return effect ({ knob ("chMix", 0, 100, 45, "%"), knob ("rate", 0.02f, 10, 0.5f, "Hz"), mode,
                     toggle ("on", 0.6f), toggle ("off", 0.5f) });
}

} // namespace

TEST (ParameterLayout, OneHostParameterPerEntryInDescriptionOrder)
{
    kx::ShellProcessor processor (mixedDescription());
    auto const& params = processor.getParameters();

    ASSERT_EQ (params.size(), 5);
    char const* const ids[] = { "chMix", "rate", "mode", "on", "off" };

    for (int i = 0; i < params.size(); ++i)
    {
        // The id and version hint belong to this subclass, not to the base pointer in the list.
        // The assertion stops the test before a null pointer is used.
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, ids[i]);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    EXPECT_EQ (params[0]->getName (100), "CHMIX");
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[0]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[1]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[2]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[3]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[4]), nullptr);
}

TEST (ParameterLayout, DefaultsLabelsAndTexts)
{
    kx::ShellProcessor processor (mixedDescription());

    EXPECT_FLOAT_EQ (plain (processor, "chMix"), 45.0f);
    EXPECT_FLOAT_EQ (plain (processor, "rate"), 0.5f);
    EXPECT_EQ (plain (processor, "mode"), 1.0f);
    EXPECT_EQ (plain (processor, "on"), 1.0f);
    EXPECT_EQ (plain (processor, "off"), 0.0f);

    auto* chMix = processor.parameters().getParameter ("chMix");
    EXPECT_EQ (chMix->getLabel(), "%");
    EXPECT_EQ (chMix->getCurrentValueAsText(), "45.0");
    EXPECT_EQ (chMix->getText (1.0f, 0), "100");
    // getText takes the host's 0..1 value: 0.075 on 0..100 is 7.5, shown with two decimals.
    EXPECT_EQ (chMix->getText (0.075f, 0), "7.50");
    // Typed text comes back as 0..1 too: 3k is 3000, held at the maximum of 100, hence 1.
    EXPECT_FLOAT_EQ (chMix->getValueForText ("3k"), 1.0f);
    EXPECT_FLOAT_EQ (chMix->getValueForText ("20"), 0.2f);

    auto* rate = processor.parameters().getParameter ("rate");
    EXPECT_EQ (rate->getLabel(), "Hz");
    EXPECT_NEAR (rate->convertFrom0to1 (0.5f), 0.44721f, 1e-4f);   // 0.02 × 500^0.5

    auto* mode = processor.parameters().getParameter ("mode");
    EXPECT_TRUE (mode->getLabel().isEmpty());
    EXPECT_EQ (mode->getCurrentValueAsText(), "B");
    EXPECT_TRUE (processor.parameters().getParameter ("on")->getLabel().isEmpty());
}

TEST (ParameterLayout, OnlyASwitchBecomesTheHostBypass)
{
    struct Case { char const* bypassId; char const* expected; };

    // One description serves all cases; only its bypassId changes, and each case builds a new
    // processor from it.
    auto description = effect ({ knob ("mix", 0, 100, 100, "%"), kx::ParamSpec::pick ("mode", "Mode", { "A", "B" }),
                                 toggle ("byp"), toggle ("bypass") });

    // The id must match exactly, including case, and must belong to a switch. A knob, a choice, an
    // empty id or an unknown one leaves the host without a bypass parameter, even though a switch
    // called bypass is in the list.
    for (auto const& c : { Case { "byp", "byp" }, Case { "bypass", "bypass" }, Case { "mix", nullptr },
                           Case { "mode", nullptr }, Case { "", nullptr }, Case { "Bypass", nullptr },
                           Case { "nothing", nullptr } })
    {
        description.bypassId = c.bypassId;
        kx::ShellProcessor processor (description);
        auto* bypass = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getBypassParameter());

        if (c.expected == nullptr)
        {
            EXPECT_EQ (bypass, nullptr) << c.bypassId;
        }
        else
        {
            ASSERT_NE (bypass, nullptr) << c.bypassId;
            EXPECT_EQ (bypass->paramID, c.expected);
        }
    }
}

TEST (ParameterLayout, EngineGetsPlainValuesInDescriptionOrder)
{
    kx::ShellProcessor processor (mixedDescription());
    setPlain (processor, "chMix", 20.0f);
    setPlain (processor, "mode", 2.0f);
    setPlain (processor, "on", 0.0f);
    setPlain (processor, "off", 1.0f);
    // Set last but second in the description, so a snapshot in the order of changes would fail the
    // checks below.
    setPlain (processor, "rate", 3.0f);

    processor.prepareToPlay (48000.0, 16);
    juce::AudioBuffer<float> buffer (2, 16);
    // A new JUCE buffer of this size holds undefined samples until it is cleared.
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    auto const& seen = engineOf (processor).params["process"];
    // If process had never been called, the map would create an entry here whose null flag is
    // true, and the test would stop at this line.
    ASSERT_FALSE (seen.null);
    // The size has to be certain before the values are indexed.
    ASSERT_EQ (seen.values.size(), 5u);
    EXPECT_FLOAT_EQ (seen.values[0], 20.0f);
    EXPECT_FLOAT_EQ (seen.values[1], 3.0f);
    EXPECT_EQ (seen.values[2], 2.0f);
    EXPECT_EQ (seen.values[3], 0.0f);
    EXPECT_EQ (seen.values[4], 1.0f);
}
