// Saved states that no host should hand over but a damaged file will: each loads what it can and
// leaves every parameter a number in its range.

#include "Shared/vst3/KxShell.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

juce::MemoryBlock blockFor (std::string const& xml)
{
    return stateBlock::around (xml.data(), xml.size());
}

float plain (kx::ShellProcessor& processor, char const* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

TEST (HostileState, ValuesThatAreNoNumberKeepTheCurrentOnesAndInfinitiesAreHeldInRange)
{
    kx::ShellProcessor processor;
    auto* chMix = processor.parameters().getParameter ("chMix");
    chMix->setValueNotifyingHost (chMix->convertTo0to1 (30.0f));
    auto const current = plain (processor, "chMix");

    auto const block = blockFor (R"(<?xml version="1.0" encoding="UTF-8"?> <KXPLUGIN>)"
                                 R"(<PARAM id="chMix" value="nan"/><PARAM id="mix" value="inf"/>)"
                                 R"(<PARAM id="trDepth" value="-inf"/><PARAM id="phMix" value="12.5"/></KXPLUGIN>)");
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (processor.stateGeneration.load(), 1);
    EXPECT_EQ (plain (processor, "chMix"), current);
    EXPECT_EQ (plain (processor, "mix"), 100.0f);
    EXPECT_EQ (plain (processor, "trDepth"), 0.0f);
    EXPECT_EQ (plain (processor, "phMix"), 12.5f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan"));
}

struct TextCase
{
    char const* what;
    std::string body;   // inside the root element, after a parameter set to 10
    bool loads;
};

// Texts the framework never writes are no state at all: the parameters and the face's text stay
// as they were. Each refusal guards a fault of the framework's parser or tree:
//   - an attribute given twice: the tree would read the first and write back the last;
//   - a processing instruction other than the declaration: the parser spins for ever on one
//     inside an element that text follows ("<A><?x?> >"), so all are refused;
//   - broken UTF-8: the parser reads past the end of the text on some broken sequences.
// Well-formed text outside ASCII still loads.
TEST (HostileState, TextsTheFrameworkNeverWritesMakeNoState)
{
    TextCase const cases[] {
        { "attribute given twice", R"(<PARAM id="phMix" id="mix" value="10"/>)", false },
        { "processing instruction", "<?x?>", false },
        { "processing instruction before text", "<?x?> >", false },
        { "lone continuation byte", "\x80", false },
        { "sequence cut short", "<PARAM id=\"x\xe2\x82\"/>", false },
        { "overlong slash", "<PARAM id=\"\xc0\xaf\"/>", false },
        { "surrogate", "<PARAM id=\"\xed\xa0\x80\"/>", false },
        { "past U+10FFFF", "<PARAM id=\"\xf4\x90\x80\x80\"/>", false },
        { "well-formed non-ASCII", "<PARAM id=\"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb8\"/>", true },
    };

    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.what);
        kx::ShellProcessor processor;
        processor.setFaceStoredText ("before");

        auto const block = blockFor (R"(<?xml version="1.0" encoding="UTF-8"?> <KXPLUGIN ui="after">)"
                                     R"(<PARAM id="chMix" value="10"/>)" + c.body + "</KXPLUGIN>");
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (processor.stateGeneration.load(), c.loads ? 1 : 0);
        EXPECT_EQ (plain (processor, "chMix"), c.loads ? 10.0f : 45.0f);
        EXPECT_EQ (processor.faceStoredText(), c.loads ? "after" : "before");
    }
}

} // namespace
