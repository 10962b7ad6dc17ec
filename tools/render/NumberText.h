#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace render
{

// The whole text as a finite number ("12", "-0.5", "+3", "1e3"), or nothing. Unlike the
// framework's lenient conversions, trailing letters make it fail, and the locale plays no part.
inline std::optional<double> parseNumber (juce::String const& text)
{
    auto s = text.trim().toStdString();
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.erase (0, 1);

    double value = 0.0;
    auto const* const end = s.data() + s.size();
    auto const [stop, error] = std::from_chars (s.data(), end, value, std::chars_format::general);
    if (s.empty() || error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// A whole number within [lowest, highest], or nothing.
inline std::optional<int> parseInteger (juce::String const& text, int lowest, int highest)
{
    auto const n = parseNumber (text);
    if (! n || *n != std::floor (*n) || *n < lowest || *n > highest)
        return std::nullopt;
    return static_cast<int> (*n);
}

} // namespace render
