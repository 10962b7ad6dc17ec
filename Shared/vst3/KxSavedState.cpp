#include "KxShellProcessor.h"

#include "KxPresetFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kx
{

// The framework's wrappers refuse a larger state before it reaches us, by the build's setting.
#ifdef KX_MAX_STATE_SIZE
static_assert (KX_MAX_STATE_SIZE == ShellProcessor::maxStateSize, "the build's KX_MAX_STATE_SIZE is not maxStateSize");
#endif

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

// Reads a text as the part of XML that the framework writes for a state, and nothing more: an
// optional declaration, then one element whose content is only other elements, each empty, with
// whitespace between. Attribute values are double-quoted and may hold the five predefined
// references and character references, which is how the framework writes every character
// outside a plain set. No doctype, entity, comment, CDATA, processing instruction or text; no
// third level. The framework's parser recurses once per level, expands doctype entities without
// end and reads further odd forms loosely, so it sees only texts of this shape. An element holds
// a few attributes (the framework writes three at most): the tree writes each one back with a
// search through those before it, so thousands on one element would stall every save. The text
// is well-formed UTF-8 already; names may hold any non-ASCII letters, as the parser's do.
class StateShape
{
public:
    static constexpr int maxAttributes = 64;   // on one element

    StateShape (unsigned char const* textToRead, int size) noexcept : text (textToRead), end (size) {}

    bool matches() noexcept
    {
        if (startsWith ("<?xml") && ! declaration())
            return false;

        skipSpace();

        auto const root = startTag();

        if (! root.has_value())
            return false;

        if (! root->empty)
        {
            for (skipSpace(); ! startsWith ("</"); skipSpace())
                if (! emptyChild())
                    return false;

            if (! endTag (*root))
                return false;
        }

        skipSpace();
        return pos == end;
    }

private:
    struct Tag
    {
        int nameStart = 0, nameLength = 0;
        bool empty = false;   // written as <name .../>
    };

    static bool isSpace (unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameByte (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
    }

    bool startsWith (char const* literal) const noexcept
    {
        auto const length = (int) std::strlen (literal);
        return end - pos >= length && std::memcmp (text + pos, literal, (size_t) length) == 0;
    }

    bool take (char const* literal) noexcept
    {
        if (! startsWith (literal))
            return false;

        pos += (int) std::strlen (literal);
        return true;
    }

    bool skipSpace() noexcept
    {
        auto const start = pos;

        while (pos < end && isSpace (text[pos]))
            ++pos;

        return pos > start;
    }

    int name() noexcept
    {
        auto const start = pos;

        while (pos < end && isNameByte (text[pos]))
            ++pos;

        return pos - start;
    }

    // "<?xml", then anything but markup up to the first "?>", where the parser ends it too.
    bool declaration() noexcept
    {
        pos += 5;

        if (! skipSpace())
            return false;

        for (; pos < end && ! startsWith ("?>"); ++pos)
            if (text[pos] == '<' || text[pos] == '>' || text[pos] == '&' || (text[pos] < 0x20 && ! isSpace (text[pos])))
                return false;

        return take ("?>");
    }

    std::optional<Tag> startTag() noexcept
    {
        Tag tag;

        if (! take ("<"))
            return {};

        tag.nameStart = pos;
        tag.nameLength = name();

        if (tag.nameLength == 0)
            return {};

        for (int attributes = 0;; ++attributes)
        {
            auto const spaced = skipSpace();

            if (take (">"))
                return tag;

            if (take ("/>"))
            {
                tag.empty = true;
                return tag;
            }

            if (! spaced || attributes == maxAttributes || ! attribute())
                return {};
        }
    }

    // A child holds nothing but whitespace: <name .../> or <name ...></name>.
    bool emptyChild() noexcept
    {
        auto const child = startTag();

        if (! child.has_value())
            return false;

        if (child->empty)
            return true;

        skipSpace();
        return endTag (*child);
    }

    bool endTag (Tag const& tag) noexcept
    {
        if (! take ("</") || end - pos < tag.nameLength
            || std::memcmp (text + pos, text + tag.nameStart, (size_t) tag.nameLength) != 0)
            return false;

        pos += tag.nameLength;
        skipSpace();
        return take (">");
    }

    bool attribute() noexcept
    {
        if (name() == 0)
            return false;

        skipSpace();

        if (! take ("="))
            return false;

        skipSpace();

        if (! take ("\""))
            return false;

        while (pos < end && text[pos] != '"')
        {
            auto const c = text[pos];

            if (c == '<' || (c < 0x20 && ! isSpace (c)))
                return false;

            if (c != '&')
                ++pos;
            else if (! reference())
                return false;
        }

        return take ("\"");
    }

    // One of XML's five predefined entities, or a character the framework can write: a code
    // point from 1 to U+10FFFF, in decimal (as it writes them) or in hexadecimal.
    bool reference() noexcept
    {
        if (take ("&amp;") || take ("&lt;") || take ("&gt;") || take ("&quot;") || take ("&apos;"))
            return true;

        if (! take ("&#"))
            return false;

        auto const hex = take ("x");
        auto const maxDigits = hex ? 6 : 7;
        juce::uint32 codePoint = 0;
        int digits = 0;

        for (; pos < end && digits < maxDigits; ++pos, ++digits)
        {
            auto const digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[pos]);

            if (digit < 0 || (! hex && digit > 9))
                break;

            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        return digits > 0 && codePoint >= 1 && codePoint <= 0x10ffff && take (";");
    }

    unsigned char const* text;
    int end;
    int pos = 0;
};

// XML allows an attribute once per element, and so does the tree, which would read the first of
// two while writing back both. The tree reads an attribute "base64:x" as the property x.
bool eachPropertyOnce (juce::ValueTree const& tree)
{
    std::vector<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).toString());

    std::sort (names.begin(), names.end());
    return std::adjacent_find (names.begin(), names.end()) == names.end();
}

// The framework's binary XML block: magic, length, UTF-8 text. The length is unsigned and may
// exceed what the block holds; only the bytes present are read.
std::optional<juce::ValueTree> parseBlock (void const* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > ShellProcessor::maxStateSize)
        return {};

    auto const* bytes = static_cast<char const*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    auto const length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0)
        return {};

    auto const textBytes = (int) juce::jmin ((juce::int64) length, (juce::int64) sizeInBytes - 8);
    auto const* text = reinterpret_cast<unsigned char const*> (bytes + 8);

    // The framework writes well-formed UTF-8 in the shape above. Anything else is no state, and
    // never reaches the XML parser.
    auto const textLength = wellFormedUtf8Length (text, textBytes);

    if (textLength <= 0 || ! StateShape (text, textLength).matches())
        return {};

    auto const xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, textLength));

    if (xml == nullptr)
        return {};

    auto state = juce::ValueTree::fromXml (*xml);

    if (! eachPropertyOnce (state))
        return {};

    for (auto const& child : state)
        if (! eachPropertyOnce (child))
            return {};

    return state;
}

// A number as the framework writes one, the whole text (an infinity too: the parameter limits
// it); anything else is none.
std::optional<double> numberIn (juce::var const& stored)
{
    auto const text = stored.toString().toStdString();
    double number = 0.0;
    auto const [last, error] = std::from_chars (text.data(), text.data() + text.size(), number);

    if (text.empty() || error != std::errc() || last != text.data() + text.size() || std::isnan (number))
        return {};

    return number;
}

// Anything that is not a usable number counts as no stored scale.
double scaleFrom (juce::var const& stored)
{
    auto const scale = numberIn (stored);
    return scale.has_value() && std::isfinite (*scale) ? *scale : 0.0;
}

// The tree sets each parameter from the child with its id, and would set one without a child to
// its default: such a parameter gets a child holding its current value instead. A value that is
// not a number would reach the parameter as 0 and be written back as it came: it too is replaced
// by the current value. A number is stored as one, as the parameter takes it.
void completeParameters (juce::ValueTree& state, Config const& config, std::vector<std::atomic<float>*> const& values)
{
    juce::Identifier const idKey ("id"), valueKey ("value");
    std::vector<bool> found (config.params.size(), false);

    for (auto child : state)
    {
        auto const id = child.getProperty (idKey).toString();

        for (size_t i = 0; i < config.params.size(); ++i)
        {
            if (values[i] == nullptr || config.params[i].id != id)
                continue;

            found[i] = true;

            if (child.hasProperty (valueKey))
            {
                auto const number = numberIn (child.getProperty (valueKey));
                child.setProperty (valueKey, number.has_value() ? *number : (double) values[i]->load(), nullptr);
            }
        }
    }

    for (size_t i = 0; i < config.params.size(); ++i)
    {
        if (values[i] == nullptr || found[i])
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty (idKey, config.params[i].id, nullptr);
        child.setProperty (valueKey, values[i]->load(), nullptr);
        state.appendChild (child, nullptr);
    }
}

// The size of the block that the framework writes for a tree: magic, length, text, zero byte.
juce::int64 sizeOfBlockFor (juce::ValueTree const& state)
{
    juce::MemoryOutputStream text;

    if (auto const xml = state.createXml())
        xml->writeTo (text, juce::XmlElement::TextFormat().singleLine());

    return (juce::int64) text.getDataSize() + 9;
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

    // The loaded preset's name, for an edition that has presets; a state without it loads as
    // one with no preset loaded.
    if (config.hasPresets())
    {
        if (auto const name = loadedPresetName(); name.isNotEmpty())
            state.setProperty (presetKey, name, nullptr);
        else
            state.removeProperty (presetKey, nullptr);
    }

    if (auto const xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ShellProcessor::setStateInformation (void const* data, int sizeInBytes)
{
    auto parsed = parseBlock (data, sizeInBytes);

    if (! parsed.has_value() || ! parsed->getType().toString().equalsIgnoreCase (stateTag))
        return;

    auto& state = *parsed;
    auto const face = state.getProperty ("ui").toString().substring (0, maxFaceTextLength);   // code points
    auto const hasScale = state.hasProperty ("winScale");
    auto const scale = hasScale ? scaleFrom (state.getProperty ("winScale")) : editorScale.load();
    auto const engineText = state.getProperty ("eng").toString();
    auto const preset = state.getProperty (presetKey).toString().substring (0, presetFormat::maxNameLength);

    completeParameters (state, config, values);

    // What loads must load again once saved: the block that the next save writes from this state
    // stays within the limit. The writer may spell a text in more bytes than it came in (a
    // reference for a character that came as itself), and adds what the state lacked.
    state.setProperty ("ui", face, nullptr);
    state.setProperty ("eng", engineText, nullptr);

    if (scale > 0.0)
        state.setProperty ("winScale", scale, nullptr);
    else
        state.removeProperty ("winScale", nullptr);

    if (sizeOfBlockFor (state) > maxStateSize)
        return;

    setFaceStoredText (face);

    if (hasScale)
        editorScale.store (scale);

    engine->restoreState (engineText);
    apvts.replaceState (state);

    if (config.hasPresets())
        presetsAfterStateLoad (preset);

    ++stateGeneration;
}

} // namespace kx
