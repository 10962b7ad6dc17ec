#include "KxShellProcessor.h"

#include <cmath>

namespace kx
{
namespace
{

constexpr juce::uint32 blockMagic = 0x21324356;   // "VC2!"

// The length of the text up to the end or its first zero byte if that is well-formed UTF-8 (every
// sequence complete, none overlong, no surrogate, nothing past U+10FFFF), else -1. The framework's
// own check lets broken sequences through, and on those its XML parser reads past the end of the
// text.
int wellFormedUtf8Length (unsigned char const* text, int size) noexcept
{
    constexpr juce::uint32 smallest[] { 0, 0x80, 0x800, 0x10000 };   // by number of extra bytes
    int i = 0;

    while (i < size && text[i] != 0)
    {
        auto const lead = text[i];
        int const extra = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;

        if (extra < 0 || i + extra >= size)
            return -1;

        auto codePoint = (juce::uint32) (extra == 0 ? lead : lead & (0x3f >> extra));

        for (int k = 1; k <= extra; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return -1;

            codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
        }

        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return -1;

        i += extra + 1;
    }

    return i;
}

// XML allows an attribute once per element. The parser keeps a repeated one, and the tree would
// read the first while writing back the last: an element with one is no part of a state.
bool eachAttributeOnce (juce::XmlElement const& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    names.removeDuplicates (false);

    if (names.size() != element.getNumAttributes())
        return false;

    for (auto* child : element.getChildIterator())
        if (! eachAttributeOnce (*child))
            return false;

    return true;
}

// The framework's binary XML block: magic, length, UTF-8 text. The length is unsigned and may
// exceed what the block holds; only the bytes present are read.
std::unique_ptr<juce::XmlElement> parseBlock (void const* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    auto const* bytes = static_cast<char const*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    auto const length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0)
        return {};

    auto const textBytes = (int) juce::jmin ((juce::int64) length, (juce::int64) sizeInBytes - 8);

    // The framework writes well-formed UTF-8. Anything else is no state, and never reaches the
    // XML parser.
    auto const textLength = wellFormedUtf8Length (reinterpret_cast<unsigned char const*> (bytes + 8), textBytes);

    if (textLength <= 0)
        return {};

    // Nor does it write a processing instruction but the declaration; and the parser spins for ever
    // on one inside an element that text follows.
    auto const text = juce::String::fromUTF8 (bytes + 8, textLength);
    auto const body = text.trimStart().startsWith ("<?xml") ? text.fromFirstOccurrenceOf ("?>", false, false) : text;

    if (body.contains ("<?"))
        return {};

    auto xml = juce::parseXML (text);
    return xml != nullptr && eachAttributeOnce (*xml) ? std::move (xml) : nullptr;
}

// Anything that is not a usable number counts as no stored scale.
double scaleFrom (juce::var const& stored)
{
    auto const scale = static_cast<double> (stored);
    return std::isfinite (scale) ? scale : 0.0;
}

} // namespace

void ShellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty ("ui", faceStoredText(), nullptr);

    if (auto const scale = editorScale.load(); scale > 0.0)
        state.setProperty ("winScale", scale, nullptr);
    else
        state.removeProperty ("winScale", nullptr);

    state.setProperty ("eng", engine->saveState(), nullptr);

    if (auto const xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ShellProcessor::setStateInformation (void const* data, int sizeInBytes)
{
    auto const xml = parseBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    setFaceStoredText (state.getProperty ("ui").toString());

    if (state.hasProperty ("winScale"))
        editorScale.store (scaleFrom (state.getProperty ("winScale")));

    engine->restoreState (state.getProperty ("eng").toString());

    // The tree sets each parameter from its child, and would set one without a child to its
    // default: such a parameter gets a child holding its current value instead. A value that is
    // not a number would pass through the parameter's range as one: it too counts as none.
    for (size_t i = 0; i < config.params.size(); ++i)
    {
        auto const& id = config.params[i].id;

        if (values[i] == nullptr)
            continue;

        auto found = false;

        for (auto child : state)
        {
            if (child.getProperty ("id") != juce::var (id))
                continue;

            found = true;

            if (child.hasProperty ("value") && std::isnan ((float) child.getProperty ("value")))
                child.setProperty ("value", values[i]->load(), nullptr);
        }

        if (! found)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", values[i]->load(), nullptr);
            state.appendChild (child, nullptr);
        }
    }

    apvts.replaceState (state);
    ++stateGeneration;
}

} // namespace kx
