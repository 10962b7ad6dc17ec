#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

namespace fuzz
{

// How deep arrays and objects nest in a line of JSON (strings skipped).
inline int nestingDepth (juce::String const& line)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto c : line)
    {
        if (inString)
        {
            inString = escaped || c != '"';
            escaped = ! escaped && c == '\\';
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            deepest = std::max (deepest, ++depth);
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return deepest;
}

// The fuzzer's bytes as the lines of text that a page can send. The web view hands over its
// scripts' strings as well-formed UTF-8, every ill-formed sequence already replaced by U+FFFD, so
// the same is done here: the framework's string functions read past the end of a text with a
// broken sequence at its end, which no page can send.
//
// Lines nested deeper than `maxNesting` are left out. The framework parses a message before the
// bridge sees it, recursing once per level, and runs out of stack some thousands of levels down
// (and long before, checked stacks make each level slow); the face's own messages nest three
// deep, and no other page is shown.
inline juce::StringArray pageLines (juce::MemoryBlock const& bytes)
{
    constexpr std::uint32_t smallest[] { 0, 0x80, 0x800, 0x10000 };   // by number of extra bytes
    auto const* text = static_cast<unsigned char const*> (bytes.getData());
    auto const size = bytes.getSize();
    juce::MemoryOutputStream out;

    for (size_t i = 0; i < size;)
    {
        auto const lead = text[i];
        int const extra = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;
        auto codePoint = (std::uint32_t) (extra <= 0 ? lead : lead & (0x3f >> extra));
        auto wellFormed = extra >= 0 && i + (size_t) extra < size;

        for (int k = 1; wellFormed && k <= extra; ++k)
        {
            wellFormed = (text[i + (size_t) k] & 0xc0) == 0x80;
            codePoint = (codePoint << 6) | (text[i + (size_t) k] & 0x3fu);
        }

        wellFormed = wellFormed && codePoint >= smallest[extra] && codePoint <= 0x10ffff
                  && ! (codePoint >= 0xd800 && codePoint <= 0xdfff) && codePoint != 0;

        out.appendUTF8Char (wellFormed ? (juce::juce_wchar) codePoint : (juce::juce_wchar) 0xfffd);
        i += wellFormed ? (size_t) extra + 1 : 1;
    }

    constexpr int maxNesting = 64;
    juce::StringArray lines;
    lines.addLines (out.toUTF8());
    lines.strings.removeIf ([] (juce::String const& line) { return nestingDepth (line) > maxNesting; });
    return lines;
}

} // namespace fuzz
