/*
 * Builds saved-state blocks by hand, gives them to a processor with four parameters and checks
 * what the load changed. A block is a four-byte magic number, a four-byte little-endian length,
 * the XML text and a closing zero. The helpers wrap and unwrap that form, while the fixture loads,
 * saves and sets values that stand apart from the defaults. Every test starts with a fresh
 * processor, so stateGeneration counts from 0 and goes up by one for each state taken in.
 */
#include "Descriptions.h"

#include <gtest/gtest.h>

using namespace descriptions;

namespace
{

// writeInt puts the lowest byte first, so this goes out as 0x56 0x43 0x32 0x21, the characters V,
// C, 2 and !.
constexpr juce::uint32 magic = 0x21324356;   // "VC2!"

// The length is written as given, not measured from the text, so a caller can make the header
// claim more or less than what follows.
juce::MemoryBlock block (juce::uint32 magicNumber, juce::uint32 length, juce::String const& text, bool terminated = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magicNumber);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (terminated)
        out.writeByte (0);

    return out.getMemoryBlock();
}

// The length counts UTF-8 bytes, not characters, and leaves out the closing zero.
juce::MemoryBlock blockFor (juce::String const& xml)
{
    return block (magic, (juce::uint32) xml.getNumBytesAsUTF8(), xml);
}

// The length includes the leading zero, hence the + 1. Header, XML and closing zero all agree,
// which leaves the zero in front as the only oddity.
juce::MemoryBlock startingWithZero (juce::String const& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.writeByte (0);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Skips the 8 header bytes and drops the closing zero, 9 in all: a block of 109 bytes holds 100
// bytes of text. The block must have at least those 9 bytes.
juce::String textOf (juce::MemoryBlock const& b)
{
    return juce::String::fromUTF8 (static_cast<char const*> (b.getData()) + 8, (int) b.getSize() - 9);
}

// The ids come in document order, which the checks on ordering rely on. Text that does not parse
// gives an empty list.
std::vector<juce::String> childIds (juce::MemoryBlock const& b)
{
    std::vector<juce::String> ids;

    if (auto xml = juce::parseXML (textOf (b)))
        for (auto* child : xml->getChildIterator())
            ids.push_back (child->getStringAttribute ("id"));

    return ids;
}

struct SavedState : ::testing::Test
{
    kx::ShellProcessor processor { effect ({ knob ("chMix", 0, 100, 45, "%"), knob ("trDepth", 0, 100, 60, "%"),
                                             knob ("vbRise", 0, 2000, 0, "ms", kx::ParamSpec::time), toggle ("bypass") }) };

    void load (juce::MemoryBlock const& b) { processor.setStateInformation (b.getData(), (int) b.getSize()); }
    void load (juce::String const& xml) { load (blockFor (xml)); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock b;
        processor.getStateInformation (b);
        return b;
    }

    // Moves chMix from 45 to 10, trDepth from 60 to 30 and vbRise from 0 to 100, so a load that
    // fell back to the defaults would fail expectUnusualState.
    void setUnusualState()
    {
        setPlain (processor, "chMix", 10.0f);
        setPlain (processor, "trDepth", 30.0f);
        setPlain (processor, "vbRise", 100.0f);
        setPlain (processor, "bypass", 1.0f);
        processor.setFaceStoredText ("face");
        processor.editorScale = 1.5;
    }

    void expectUnusualState (char const* context)
    {
        EXPECT_FLOAT_EQ (plain (processor, "chMix"), 10.0f) << context;
        EXPECT_FLOAT_EQ (plain (processor, "trDepth"), 30.0f) << context;
        EXPECT_FLOAT_EQ (plain (processor, "vbRise"), 100.0f) << context;
        EXPECT_EQ (plain (processor, "bypass"), 1.0f) << context;
        EXPECT_EQ (processor.faceStoredText(), "face") << context;
        EXPECT_EQ (processor.editorScale.load(), 1.5) << context;
    }
};

} // namespace

TEST_F (SavedState, BlockIsTheFrameworksBinaryXml)
{
    processor.setFaceStoredText ("x");
    auto const b = save();
    auto const* bytes = static_cast<unsigned char const*> (b.getData());

    // Stops here on a short block, because the size - 9 and the byte offsets below need more than
    // 9 bytes.
    ASSERT_GT (b.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((char const*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) b.getSize() - 9);
    EXPECT_EQ (bytes[b.getSize() - 1], 0);

    auto const text = textOf (b);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KXPLUGIN ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto const xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("ui"), "x");
    EXPECT_TRUE (xml->hasAttribute ("eng"));
    EXPECT_FALSE (xml->hasAttribute ("winScale"));   // no editor has stored a scale

    // A fresh processor lists its parameters by id in byte order.
    EXPECT_EQ (childIds (b), (std::vector<juce::String> { "bypass", "chMix", "trDepth", "vbRise" }));
    // The file holds the value in the parameter's own units, 45 of 100, not as a 0 to 1 fraction.
    EXPECT_EQ (xml->getChildByAttribute ("id", "chMix")->getDoubleAttribute ("value"), 45.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "chMix")->getTagName(), "PARAM");
}

TEST_F (SavedState, RoundTripRestoresEverything)
{
    setUnusualState();
    // Holds a two-byte character and the characters that XML must escape inside an attribute.
    processor.setFaceStoredText (juce::String::fromUTF8 ("h\xc3\xa9llo <&> \"quoted\""));
    processor.editorScale = 1.25;
    engineOf (processor).saved = "engine's own";
    auto const b = save();
    EXPECT_TRUE (juce::parseXML (textOf (b))->hasAttribute ("winScale"));

    // A second processor with the same parameters but untouched values: loading into the fixture's
    // own would pass even if nothing were restored.
    kx::ShellProcessor other { effect ({ knob ("chMix", 0, 100, 45, "%"), knob ("trDepth", 0, 100, 60, "%"),
                                         knob ("vbRise", 0, 2000, 0, "ms", kx::ParamSpec::time), toggle ("bypass") }) };
    other.setStateInformation (b.getData(), (int) b.getSize());

    EXPECT_FLOAT_EQ (plain (other, "chMix"), 10.0f);
    EXPECT_FLOAT_EQ (plain (other, "trDepth"), 30.0f);
    EXPECT_FLOAT_EQ (plain (other, "vbRise"), 100.0f);
    EXPECT_EQ (plain (other, "bypass"), 1.0f);
    EXPECT_EQ (other.faceStoredText(), juce::String::fromUTF8 ("h\xc3\xa9llo <&> \"quoted\""));
    EXPECT_EQ (other.editorScale.load(), 1.25);
    EXPECT_EQ (engineOf (other).restored, "engine's own");
    EXPECT_EQ (other.stateGeneration.load(), 1);
}

// The good text would set chMix to 90, the face text to "new" and the scale to 3, so a refused
// block that was applied even in part shows up.
TEST_F (SavedState, BadBlocksChangeNothing)
{
    setUnusualState();
    auto const good = juce::String ("<KXPLUGIN ui=\"new\" winScale=\"3\"><PARAM id=\"chMix\" value=\"90\"/></KXPLUGIN>");
    auto const goodBytes = (juce::uint32) good.getNumBytesAsUTF8();

    struct Case { char const* name; juce::MemoryBlock data; };
    // The wrong magic spells VC3!, and "header only" promises 5 bytes but carries none. The good
    // text has 73 bytes, so half its length, 36, stops inside the word PARAM.
    Case const cases[] = {
        { "empty", {} },
        { "header only", block (magic, 5, {}, false) },
        { "wrong magic", block (0x21334356, goodBytes, good) },
        { "length 0", block (magic, 0, good) },
        { "not XML", blockFor ("hello there") },
        { "another root", blockFor ("<OTHER ui=\"new\"><PARAM id=\"chMix\" value=\"90\"/></OTHER>") },
        { "text starts with 0", startingWithZero (good) },
        { "length cuts the XML", block (magic, goodBytes / 2, good) },
    };

    for (auto const& c : cases)
    {
        load (c.data);
        expectUnusualState (c.name);
    }

    auto const b = blockFor (good);
    // The whole block is in memory, but the size passed covers only the header; the size has to
    // decide, not the length field.
    processor.setStateInformation (b.getData(), 8);
    processor.setStateInformation (nullptr, 100);
    expectUnusualState ("size 8, no data");

    EXPECT_EQ (engineOf (processor).restoreCount, 0);
    EXPECT_EQ (processor.stateGeneration.load(), 0);
}

// Read as signed, 0xffffffff is -1 and 0x80000000 is the lowest int. Read as unsigned, both exceed
// the bytes present, and the load takes what is there. Each load sets another value, 70, 71, then
// 72, so none can pass on the result of the one before.
TEST_F (SavedState, LengthFieldIsUnsignedAndReadsOnlyWhatIsThere)
{
    auto const xml = juce::String ("<KXPLUGIN><PARAM id=\"chMix\" value=\"70\"/></KXPLUGIN>");
    auto const bytes = (juce::uint32) xml.getNumBytesAsUTF8();

    load (block (magic, 0xffffffffu, xml));
    EXPECT_FLOAT_EQ (plain (processor, "chMix"), 70.0f);

    load (block (magic, 0x80000000u, xml.replace ("70", "71")));
    EXPECT_FLOAT_EQ (plain (processor, "chMix"), 71.0f);

    // The replacement is as long as the original, so the count still fits. Only the length keeps
    // the trailing text, with its stray "<", away from the parser.
    load (block (magic, bytes, xml.replace ("70", "72") + " trailing bytes the length leaves out <"));
    EXPECT_FLOAT_EQ (plain (processor, "chMix"), 72.0f);

    EXPECT_EQ (processor.stateGeneration.load(), 3);
}

// What is missing is not treated alike: a parameter without a child and the scale stay as they
// were, while the face text is emptied and a child without a value resets its parameter.
TEST_F (SavedState, ParameterWithoutChildKeepsItsValue)
{
    setUnusualState();
    load ("<KXPLUGIN extra=\"kept\"><PARAM id=\"chMix\" value=\"80\"/><PARAM id=\"vbRise\"/>"
          "<PARAM id=\"mystery\" value=\"5\"/></KXPLUGIN>");

    EXPECT_FLOAT_EQ (plain (processor, "chMix"), 80.0f);
    EXPECT_FLOAT_EQ (plain (processor, "trDepth"), 30.0f);   // no child: unchanged
    EXPECT_EQ (plain (processor, "bypass"), 1.0f);
    EXPECT_EQ (plain (processor, "vbRise"), 0.0f);           // child without a value: default
    EXPECT_TRUE (processor.faceStoredText().isEmpty());
    EXPECT_EQ (processor.editorScale.load(), 1.5);           // no "winScale": kept
    EXPECT_EQ (engineOf (processor).restored, "");
    EXPECT_EQ (engineOf (processor).restoreCount, 1);

    // The loaded order stays; what it lacked is appended; what it carried extra is written back.
    auto const b = save();
    auto const ids = childIds (b);
    // Three children were loaded, and trDepth and bypass are added. The check also guards the
    // begin() + 3 below; the order of the added two is left open.
    ASSERT_EQ (ids.size(), 5u);
    EXPECT_EQ ((std::vector<juce::String> (ids.begin(), ids.begin() + 3)), (std::vector<juce::String> { "chMix", "vbRise", "mystery" }));
    auto const xml = juce::parseXML (textOf (b));
    EXPECT_NEAR (xml->getChildByAttribute ("id", "trDepth")->getDoubleAttribute ("value"), 30.0, 1e-4);
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept");
}

// A number past either end lands on that end: 500 becomes 100 and -5 becomes 0.
TEST_F (SavedState, ValuesOutsideTheRangeAreLimited)
{
    load ("<KXPLUGIN><PARAM id=\"chMix\" value=\"500\"/><PARAM id=\"vbRise\" value=\"-5\"/>"
          "<PARAM id=\"trDepth\" value=\"abc\"/></KXPLUGIN>");

    EXPECT_EQ (plain (processor, "chMix"), 100.0f);
    EXPECT_EQ (plain (processor, "vbRise"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "trDepth"), 60.0f);   // no number: kept, as if it had no child
}

// The framework writes every character outside a plain set as a reference; all of them come back.
TEST_F (SavedState, FaceTextOfAnyCharactersRoundTrips)
{
    juce::String text;

    // Starts at 1 because a zero would end the string.
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        text += juce::String::charToString (c);

    // Takes in the edges of the UTF-8 lengths: 0x7ff is the last two-byte character, 0x800 the
    // first of three bytes, 0x10000 the first of four. 0xd800 is a lone surrogate and 0x10ffff the
    // last code point.
    for (juce::juce_wchar c : { 0xa0, 0xe9, 0x7ff, 0x800, 0xd800, 0xfffe, 0xffff, 0x10000, 0x1f3b8, 0x10ffff })
        text += juce::String::charToString (c);

    // Text that looks like markup or a reference must come back as typed, not be interpreted.
    text += "]]> <!-- --> <?x?> &amp; &#0; <!DOCTYPE x>";
    processor.setFaceStoredText (text);
    auto const b = save();

    // Overwrites the text first, so the comparison below can only pass if the load put it back.
    processor.setFaceStoredText ("other");
    load (b);
    EXPECT_EQ (processor.faceStoredText(), text);
    EXPECT_EQ (processor.stateGeneration.load(), 1);
    EXPECT_EQ (save(), b);
}

TEST_F (SavedState, FaceTextIsCutTo8000CodePoints)
{
    auto const e = juce::String::fromUTF8 ("\xc3\xa9");   // two bytes, one code point
    juce::XmlElement root ("KXPLUGIN");
    // 9000 characters take 18000 bytes; the 8000 kept take 16000, so a limit counted in bytes
    // would give another result.
    root.setAttribute ("ui", juce::String::repeatedString (e, 9000));
    load (root.toString (juce::XmlElement::TextFormat().singleLine()));

    EXPECT_EQ (processor.faceStoredText(), juce::String::repeatedString (e, 8000));
    EXPECT_EQ (processor.stateGeneration.load(), 1);

    // The setter has the same limit as the load: 4001 pairs make 8002 characters, and the last two
    // go.
    processor.setFaceStoredText (juce::String::repeatedString ("ab", 4001));
    EXPECT_EQ (processor.faceStoredText().length(), 8000);
}

TEST_F (SavedState, StoredScaleRules)
{
    struct Case { char const* attribute; double scale; };

    for (auto const& c : { Case { "", 1.5 }, Case { " winScale=\"2\"", 2.0 }, Case { " winScale=\"abc\"", 0.0 },
                           Case { " winScale=\"nan\"", 0.0 }, Case { " winScale=\"0.75\"", 0.75 } })
    {
        // Set again for each case, so that 1.5 afterwards means "kept" and not a leftover from the
        // case before.
        processor.editorScale = 1.5;
        load (juce::String ("<KXPLUGIN") + c.attribute + "/>");
        EXPECT_EQ (processor.editorScale.load(), c.scale) << c.attribute;
    }

    // All five states count as loaded: an unreadable scale becomes 0 but does not refuse the
    // state.
    EXPECT_EQ (processor.stateGeneration.load(), 5);
}

TEST_F (SavedState, RootTagIsComparedWithoutCase)
{
    load ("<kxPlugin ui=\"lower\"><PARAM id=\"chMix\" value=\"70\"/></kxPlugin>");

    EXPECT_FLOAT_EQ (plain (processor, "chMix"), 70.0f);
    EXPECT_EQ (processor.faceStoredText(), "lower");
    EXPECT_EQ (processor.stateGeneration.load(), 1);
}
