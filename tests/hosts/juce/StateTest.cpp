#include "HostedState.h"
#include "Playing.h"

#include "Shared/vst3/KxShellProcessor.h"

#include <gtest/gtest.h>

namespace
{

using hosts::Edition;
using hosts::Format;

class StateAcrossFormats : public testing::TestWithParam<Edition> {};

// One saved state block serves every format: a block made by the edition's stand-alone processor
// goes round through a VST3 instance, an LV2 instance and the stand-alone's processor, both ways,
// and every stop saves it back byte for byte, the face's text and every parameter in it.
TEST_P (StateAcrossFormats, OneBlockGoesRoundEveryFormatUnchanged)
{
    auto const edition = GetParam();
    kx::ShellProcessor origin (hosts::descriptionOf (edition));
    hosts::moveEveryParameter (origin, 21);
    origin.setFaceStoredText (R"({"note":"saved in one format, loaded in another"})");
    juce::MemoryBlock original;
    origin.getStateInformation (original);
    ASSERT_GT (original.getSize(), 8u);
    ASSERT_EQ (std::memcmp (original.getData(), "VC2!", 4), 0);

    hosts::Plugin const inVst3 { edition, Format::vst3 }, inLv2 { edition, Format::lv2 };
    hosts::Instance vst3 (inVst3, 48000.0, 512), lv2 (inLv2, 48000.0, 512);
    ASSERT_TRUE (vst3 && lv2);
    kx::ShellProcessor standalone (hosts::descriptionOf (edition));

    struct Stop
    {
        char const* name;
        std::function<void (juce::MemoryBlock const&)> load;
        std::function<juce::MemoryBlock()> save;
    };
    Stop const toVst3 { "VST3", [&] (auto const& b) { hosts::loadOwnState (inVst3, *vst3, b); },
                                [&] { return hosts::ownState (inVst3, *vst3); } };
    Stop const toLv2 { "LV2", [&] (auto const& b) { hosts::loadOwnState (inLv2, *lv2, b); },
                              [&] { return hosts::ownState (inLv2, *lv2); } };
    Stop const toStandalone { "stand-alone", [&] (auto const& b) { standalone.setStateInformation (b.getData(), (int) b.getSize()); },
                                             [&] { juce::MemoryBlock b; standalone.getStateInformation (b); return b; } };

    auto block = original;
    juce::String route = "stand-alone";
    for (auto const* stop : { &toVst3, &toLv2, &toStandalone, &toLv2, &toVst3, &toStandalone })
    {
        route << " -> " << stop->name;
        hosts::onMessageThread ([&] { stop->load (block); block = stop->save(); });
        EXPECT_EQ (block, original) << route << " saved:\n" << block.toString();
    }

    for (int i = 0; i < origin.getParameters().size(); ++i)
    {
        EXPECT_EQ (standalone.getParameters()[i]->getValue(), origin.getParameters()[i]->getValue());
        EXPECT_EQ (vst3->getParameters()[i]->getValue(), origin.getParameters()[i]->getValue());
    }
    EXPECT_EQ (standalone.faceStoredText(), origin.faceStoredText());
}

INSTANTIATE_TEST_SUITE_P (Editions, StateAcrossFormats, testing::Values (Edition::lite, Edition::full),
                          [] (auto const& info) { return std::string (hosts::nameOf (info.param)); });

class LiteStateInTheFullEdition : public testing::TestWithParam<Format> {};

// A project saved with the Lite, its state loaded into the full edition in the same format: the
// eight values land on their board settings, every other setting stays at the board's default
// (the Lite's fixed values), and it sounds as the Lite did, moving settings and all.
TEST_P (LiteStateInTheFullEdition, SoundsAsTheLite)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto const format = GetParam();
    hosts::Plugin const lite { Edition::lite, format }, full { Edition::full, format };

    kx::ShellProcessor origin (hosts::descriptionOf (Edition::lite));
    hosts::moveEveryParameter (origin, 13);
    juce::MemoryBlock saved;
    origin.getStateInformation (saved);

    hosts::Instance a (lite, rate, block), b (full, rate, block);
    ASSERT_TRUE (a && b);
    a.prepare (rate, block);
    b.prepare (rate, block);
    hosts::onMessageThread ([&]
    {
        hosts::loadOwnState (lite, *a, saved);
        hosts::loadOwnState (full, *b, saved);
    });

    // What the full edition's stand-alone makes of the same block: the Lite's values by id, the
    // rest at their defaults.
    kx::ShellProcessor board (hosts::descriptionOf (Edition::full));
    board.setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto const& setting : board.description().params)
    {
        auto const* loaded = board.parameters().getParameter (setting.id);
        auto const* lites = origin.parameters().getParameter (setting.id);
        auto const want = lites != nullptr ? lites->convertFrom0to1 (lites->getValue()) : setting.defaultValue;
        EXPECT_NEAR (loaded->convertFrom0to1 (loaded->getValue()), want, 1e-6 * (setting.max - setting.min)) << setting.id;
    }

    auto const input = hosts::testInput (rate, (int) rate);
    auto const fromLite = hosts::play (a, input, hosts::BlockSizes (block, 6));
    auto const fromFull = hosts::play (b, input, hosts::BlockSizes (block, 6));
    EXPECT_EQ (b->getLatencySamples(), a->getLatencySamples());
    EXPECT_GT (fromLite.getRMSLevel (0, 0, input.getNumSamples()), 0.01f);
    EXPECT_LE (hosts::largestDifference (fromLite, fromFull), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Formats, LiteStateInTheFullEdition, testing::ValuesIn (hosts::allFormats),
                          [] (auto const& info) { return std::string (hosts::nameOf (info.param)); });

} // namespace
