#include "HostedState.h"
#include "Playing.h"

#include "Shared/vst3/KxShellProcessor.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

namespace
{

using hosts::Format;

class HostileHostedState : public testing::TestWithParam<hosts::Plugin> {};

// A block saved by the stand-alone's processor with every parameter moved by the seed.
juce::MemoryBlock savedState (hosts::Edition edition, juce::int64 seed)
{
    kx::ShellProcessor processor (hosts::descriptionOf (edition));
    hosts::moveEveryParameter (processor, seed);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The same state with whitespace before the root's end tag, the block `size` bytes long: it loads
// as it is at any size, but for the size limit.
juce::MemoryBlock paddedTo (juce::MemoryBlock const& block, size_t size)
{
    std::string text (static_cast<char const*> (block.getData()) + 8, block.getSize() - 9);
    auto const end = text.rfind ("</");
    text.insert (end, size - block.getSize(), ' ');
    return stateBlock::around (text.data(), text.size());
}

// The VST3 wrapper's trailer after a block as the wrapper writes it (no private data, as the
// plug-in has a bypass parameter of its own), but for the size it gives for that data.
juce::MemoryBlock withTrailer (juce::MemoryBlock block, juce::uint64 privateDataSize)
{
    {
        juce::MemoryOutputStream out (block, true);
        out.writeInt64 (0);
        out.writeInt64 ((juce::int64) privateDataSize);
        out << "JUCEPrivateData";
    }
    return block;
}

// Saved states that a damaged or crafted project or preset holds, handed over by the host as its
// format holds them: none aborts the host, and each that is no state leaves the instance's
// settings as they were. The text's size is what the framework allocated before decoding it (the
// host aborted on the first three, and reserved 2 GB on the fourth); the VST3 wrapper trusted the
// size in its own trailer (2^32 made it read the block before as a state); and a block one byte
// past the limit, that loads but for its size, is refused by the size check alone.
TEST_P (HostileHostedState, AbortsNothingAndKeepsTheSettings)
{
    auto const plugin = GetParam();
    auto const format = plugin.format;
    auto const limit = (size_t) kx::ShellProcessor::maxStateSize;
    auto const current = savedState (plugin.edition, 21), other = savedState (plugin.edition, 5);

    struct Case
    {
        char const* what;
        juce::String text;
        bool loads;
    };

    std::vector<Case> cases {
        { "negative size", "-1.AAAA", false },
        { "size past 2^31", "3000000000.A", false },
        { "size past any integer", "99999999999999999999.A", false },
        { "size past the characters", "2147483647." + juce::String::repeatedString ("A", 1000), false },
        { "past the limit by whitespace", paddedTo (other, limit + 1).toBase64Encoding(), false },
        { "at the limit by whitespace", paddedTo (other, limit).toBase64Encoding(), true },
    };

    if (format == Format::vst3)
    {
        cases.push_back ({ "trailer's data larger than the block", withTrailer (other, other.getSize() + 100).toBase64Encoding(), false });
        cases.push_back ({ "trailer's data 2^32 bytes", withTrailer (other, 1ull << 32).toBase64Encoding(), false });
        cases.push_back ({ "trailer's data 2^64 - 1 bytes", withTrailer (other, ~0ull).toBase64Encoding(), false });
        cases.push_back ({ "trailer as the wrapper writes it", withTrailer (other, 0).toBase64Encoding(), true });
    }

    hosts::Instance instance (plugin, 48000.0, 512);
    ASSERT_TRUE (instance);

    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock before, after;
        std::vector<float> valuesBefore, valuesAfter;

        hosts::onMessageThread ([&]
        {
            hosts::loadOwnState (plugin, *instance, current);
            before = hosts::ownState (plugin, *instance);
            for (auto* p : instance->getParameters())
                valuesBefore.push_back (p->getValue());

            hosts::loadOwnStateText (plugin, *instance, c.text);

            after = hosts::ownState (plugin, *instance);
            for (auto* p : instance->getParameters())
                valuesAfter.push_back (p->getValue());
        }, 60000);

        // The plug-in's own state says what it holds; the host's view of the parameters follows it
        // at once in VST3.
        ASSERT_EQ (before, current);
        EXPECT_EQ (after, c.loads ? other : current);
        // An LV2 host's values are its control ports, which a state of the plug-in's own alone (no
        // port values, as here) does not move: that it loaded is seen in `after`.
        if (! c.loads || format != Format::lv2)
        {
            EXPECT_EQ (valuesAfter == valuesBefore, ! c.loads);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Plugins, HostileHostedState, testing::ValuesIn (hosts::allPlugins),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace
