#include "HostedState.h"
#include "Playing.h"

#include "Shared/vst3/KxShellProcessor.h"

#include <gtest/gtest.h>

namespace
{

using hosts::Format;

// One saved state block serves every format: a block made by the stand-alone's processor goes
// round through a VST3 instance, an LV2 instance and the stand-alone's processor, both ways, and
// every stop saves it back byte for byte, the face's text and every parameter in it.
TEST (StateAcrossFormats, OneBlockGoesRoundEveryFormatUnchanged)
{
    kx::ShellProcessor origin;
    hosts::moveEveryParameter (origin, 21);
    origin.setFaceStoredText (R"({"note":"saved in one format, loaded in another"})");
    juce::MemoryBlock original;
    origin.getStateInformation (original);
    ASSERT_GT (original.getSize(), 8u);
    ASSERT_EQ (std::memcmp (original.getData(), "VC2!", 4), 0);

    hosts::Instance vst3 (Format::vst3, 48000.0, 512), lv2 (Format::lv2, 48000.0, 512);
    ASSERT_TRUE (vst3 && lv2);
    kx::ShellProcessor standalone;

    struct Stop
    {
        char const* name;
        std::function<void (juce::MemoryBlock const&)> load;
        std::function<juce::MemoryBlock()> save;
    };
    Stop const toVst3 { "VST3", [&] (auto const& b) { hosts::loadOwnState (Format::vst3, *vst3, b); },
                                [&] { return hosts::ownState (Format::vst3, *vst3); } };
    Stop const toLv2 { "LV2", [&] (auto const& b) { hosts::loadOwnState (Format::lv2, *lv2, b); },
                              [&] { return hosts::ownState (Format::lv2, *lv2); } };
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

} // namespace
