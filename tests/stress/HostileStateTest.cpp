// Saved states that no host should hand over but a damaged or crafted file will: each either loads
// what it can and leaves every parameter a number in its range, or is no state at all and changes
// nothing.

#include "Shared/vst3/KxShell.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

std::string const declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";

juce::MemoryBlock blockFor (std::string const& xml)
{
    return stateBlock::around (xml.data(), xml.size());
}

float plain (kx::ShellProcessor& processor, char const* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

// A state whose face text is "after" and whose chMix is 10, with `body` after that parameter.
std::string stateWith (std::string const& body)
{
    return declaration + R"(<KXPLUGIN ui="after"><PARAM id="chMix" value="10"/>)" + body + "</KXPLUGIN>";
}

std::string repeated (std::string const& text, int times)
{
    std::string out;
    out.reserve (text.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        out += text;

    return out;
}

// " a0=\"\" a1=\"\" ...", `count` of them.
std::string attributes (int count)
{
    std::string out;

    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string (i) + "=\"\"";

    return out;
}

struct TextCase
{
    char const* what;
    std::string text;
    bool loads;
};

// Loads each text into a processor whose face text is "before" and whose chMix is its default of
// 45: a refused text changes nothing that a save would hold, nor raises the state generation.
void expectLoadsOrChangesNothing (TextCase const& c)
{
    SCOPED_TRACE (c.what);
    kx::ShellProcessor processor;
    processor.setFaceStoredText ("before");
    juce::MemoryBlock before, after;
    processor.getStateInformation (before);

    auto const block = blockFor (c.text);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (processor.stateGeneration.load(), c.loads ? 1 : 0);
    EXPECT_EQ (plain (processor, "chMix"), c.loads ? 10.0f : 45.0f);
    EXPECT_EQ (processor.faceStoredText(), c.loads ? "after" : "before");
    processor.getStateInformation (after);
    EXPECT_EQ (after == before, ! c.loads);
}

TEST (HostileState, ValuesThatAreNoNumberKeepTheCurrentOnesAndInfinitiesAreHeldInRange)
{
    kx::ShellProcessor processor;
    auto* chMix = processor.parameters().getParameter ("chMix");
    chMix->setValueNotifyingHost (chMix->convertTo0to1 (30.0f));
    auto const current = plain (processor, "chMix");

    auto const block = blockFor (declaration + R"(<KXPLUGIN>)"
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

// The parameter keeps its value, as if the state had none for it, and the next save holds that
// value rather than the text. Each would be 0 if read as far as it looks like a number, or
// the number in front.
TEST (HostileState, ValueTextsThatAreNoNumberAreNotReadAsOne)
{
    for (auto const* text : { "abc", "", "12abc", "0x1p3", " 12", "1,5", "--1", "1e400", "infinite" })
    {
        SCOPED_TRACE (text);
        kx::ShellProcessor processor;
        auto* chMix = processor.parameters().getParameter ("chMix");
        chMix->setValueNotifyingHost (chMix->convertTo0to1 (30.0f));

        auto const block = blockFor (stateWith (R"(<PARAM id="trDepth" value=")" + std::string (text) + R"("/>)"));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (plain (processor, "trDepth"), 60.0f);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto const xml = processor.getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        auto const* child = xml->getChildByAttribute ("id", "trDepth");
        ASSERT_NE (child, nullptr);
        EXPECT_NEAR (child->getStringAttribute ("value").getDoubleValue(), 60.0, 1e-4)
            << child->getStringAttribute ("value");
        EXPECT_EQ (plain (processor, "chMix"), 10.0f);   // the rest of the state loads
    }
}

// Only the part of XML that the framework writes for a state is a state: one root element whose
// children are empty elements, attributes in double quotes holding text, the predefined references
// and character references. Each refusal also keeps the framework's parser from a fault of its
// own:
//   - an attribute given twice: the tree would read the first and write back both;
//   - a processing instruction other than the declaration: the parser spins for ever on one
//     inside an element that text follows ("<A><?x?> >");
//   - broken UTF-8: the parser reads past the end of the text on some broken sequences;
//   - a doctype: the parser expands its entities without end on some;
//   - a third level: the parser recurses once per level, and runs out of stack.
TEST (HostileState, TextsTheFrameworkNeverWritesMakeNoState)
{
    auto const root = std::string (R"(<KXPLUGIN ui="after"><PARAM id="chMix" value="10"/></KXPLUGIN>)");
    auto const binary12 = juce::MemoryBlock ("12", 2).toBase64Encoding().toStdString();   // the tree's own form

    TextCase const cases[] {
        { "attribute given twice", stateWith (R"(<PARAM id="phMix" id="mix" value="10"/>)"), false },
        { "attribute given twice, once as binary", stateWith (R"(<PARAM id="phMix" value="1" base64:value=")" + binary12 + R"("/>)"), false },
        { "processing instruction", stateWith ("<?x?>"), false },
        { "processing instruction before text", stateWith ("<?x?> >"), false },
        { "lone continuation byte", stateWith ("\x80"), false },
        { "sequence cut short", stateWith ("<PARAM id=\"x\xe2\x82\"/>"), false },
        { "overlong slash", stateWith ("<PARAM id=\"\xc0\xaf\"/>"), false },
        { "surrogate", stateWith ("<PARAM id=\"\xed\xa0\x80\"/>"), false },
        { "past U+10FFFF", stateWith ("<PARAM id=\"\xf4\x90\x80\x80\"/>"), false },
        { "doctype", declaration + "<!DOCTYPE KXPLUGIN>" + root, false },
        { "doctype with an entity", declaration + R"(<!DOCTYPE KXPLUGIN [<!ENTITY e "x">]>)" + root, false },
        { "entity of no doctype", stateWith (R"(<PARAM id="phMix" value="&e;"/>)"), false },
        { "predefined entity in capitals", stateWith (R"(<X a="&AMP;"/>)"), false },
        { "reference without its semicolon", stateWith (R"(<X a="&amp"/>)"), false },
        { "character 0", stateWith (R"(<X a="&#0;"/>)"), false },
        { "character past U+10FFFF", stateWith (R"(<X a="&#1114112;"/>)"), false },
        { "character in too many digits", stateWith (R"(<X a="&#00000065;"/>)"), false },
        { "comment", stateWith ("<!-- a note -->"), false },
        { "CDATA", stateWith ("<![CDATA[text]]>"), false },
        { "text", stateWith ("text"), false },
        { "third level", stateWith ("<X><Y/></X>"), false },
        { "end tag of another name", stateWith ("<X></Y>"), false },
        { "root's end tag of another name", declaration + R"(<KXPLUGIN ui="after"><PARAM id="chMix" value="10"/></X>)", false },
        { "unclosed root", declaration + R"(<KXPLUGIN ui="after"><PARAM id="chMix" value="10"/>)", false },
        { "single quotes", stateWith ("<X a='1'/>"), false },
        { "attribute without a space before it", stateWith (R"(<X a="1"b="2"/>)"), false },
        { "'<' in a value", stateWith (R"(<X a="<"/>)"), false },
        { "control character in a value", stateWith ("<X a=\"\x01\"/>"), false },
        { "space before the tag's name", stateWith ("< X/>"), false },
        { "text after the root", declaration + root + " x", false },
        { "second root", declaration + root + root, false },
        { "space before the declaration", " " + declaration + root, false },
        { "instruction that looks like the declaration", "<?xml-x?> " + root, false },
        { "65 attributes on one element", stateWith ("<X" + attributes (65) + "/>"), false },

        { "well-formed non-ASCII", stateWith ("<PARAM id=\"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb8\"/>"), true },
        { "no declaration", root, true },
        { "whitespace between elements", declaration + "\n<KXPLUGIN ui=\"after\" >\r\n\t<PARAM id=\"chMix\" value=\"10\" />\n</KXPLUGIN >\n", true },
        { "children with end tags", stateWith (R"(<X a="1"></X><Y> </Y >)"), true },
        { "64 attributes on one element", stateWith ("<X" + attributes (64) + "/>"), true },
        { "references the framework writes, and the rest of XML's", stateWith (R"(<X a="&amp;&lt;&gt;&quot;&apos;&#9;&#233;&#x1F3B8;&#55296;"/>)"), true },
    };

    for (auto const& c : cases)
        expectLoadsOrChangesNothing (c);
}

// Texts that crashed the program on loading, as a shared preset or a project could hold them: the
// framework's parser ran out of stack on deep nesting, and on entities that name themselves.
TEST (HostileState, ParserCrashesAreNoState)
{
    TextCase const cases[] {
        { "26,500 nested elements", stateWith (repeated ("<a>", 26500) + repeated ("</a>", 26500)), false },
        { "entity that names itself", declaration + R"(<!DOCTYPE KXPLUGIN [<!ENTITY a "&xa;">]>)"
                                      + R"(<KXPLUGIN ui="&a;"><PARAM id="chMix" value="10"/></KXPLUGIN>)", false },
    };

    for (auto const& c : cases)
        expectLoadsOrChangesNothing (c);
}

// A state up to the size limit loads, however it is made up, and saves back as it came; one byte
// more is no state. Nor is a smaller one whose next save would pass the limit: the writer spells
// each raw "é" as "&#233;", and the block saved from the state would not load again.
TEST (HostileState, BlocksPastTheSizeLimitAreNoState)
{
    auto const limit = (size_t) kx::ShellProcessor::maxStateSize;
    std::string written;
    {
        kx::ShellProcessor processor;
        processor.setFaceStoredText ("after");
        auto* chMix = processor.parameters().getParameter ("chMix");
        chMix->setValueNotifyingHost (chMix->convertTo0to1 (10.0f));
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        written.assign (static_cast<char const*> (saved.getData()) + 8, saved.getSize() - 9);   // the text alone
    }

    auto const padded = [&written] (std::string const& padding)
    {
        auto text = written;
        return text.insert (text.find ("<KXPLUGIN ") + 10, "pad=\"" + padding + "\" ");
    };

    auto const room = limit - blockFor (padded ("")).getSize();
    auto const atLimit = padded (std::string (room, 'p'));
    ASSERT_EQ (blockFor (atLimit).getSize(), limit);

    expectLoadsOrChangesNothing ({ "at the limit", atLimit, true });
    expectLoadsOrChangesNothing ({ "one byte past it", padded (std::string (room + 1, 'p')), false });
    expectLoadsOrChangesNothing ({ "saved, past it", padded (repeated ("\xc3\xa9", (int) room / 3)), false });

    // Whitespace between elements is gone from the next save: past the limit, only the check of
    // the size given refuses it.
    auto const spaced = [&written] (size_t spaces) { return std::string (written).insert (written.rfind ("</"), spaces, ' '); };
    auto const spaceRoom = limit - blockFor (written).getSize();
    expectLoadsOrChangesNothing ({ "whitespace to the limit", spaced (spaceRoom), true });
    expectLoadsOrChangesNothing ({ "whitespace one byte past it", spaced (spaceRoom + 1), false });

    kx::ShellProcessor processor;
    auto const block = blockFor (atLimit);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (saved, block);
}

// The tree reads an attribute "base64:x" as binary, in the framework's text for it: a size that
// the characters after the dot cannot hold, allocated before they were read, threw out of the
// host's call (aborting it) or reserved gigabytes. The attribute is now text, and loads as such.
TEST (HostileState, BinaryAttributesOfHostileSizeAreText)
{
    for (auto const* size : { "-1.AAAA", "3000000000.A", "99999999999999999999.A", "2147483647.AAAAAAAA" })
    {
        auto const state = stateWith (R"(<X base64:v=")" + std::string (size) + R"("/>)");
        expectLoadsOrChangesNothing ({ size, state, true });
    }
}

// The text's last byte is the first of a two-byte sequence and nothing follows it, not even the
// closing zero: the check must not read the byte after the block to see whether it continues it.
TEST (HostileState, SequenceCutByTheBlocksEndIsReadNoFurther)
{
    unsigned char const bytes[] { 'V', 'C', '2', '!', 5, 0, 0, 0, '<', 'a', '/', '>', 0xc3 };
    stateBlock::AtEndOfMemory const block (bytes, sizeof (bytes));

    kx::ShellProcessor processor;
    processor.setStateInformation (block.data(), (int) sizeof (bytes));
    EXPECT_EQ (processor.stateGeneration.load(), 0);
}

} // namespace
