/*
 * Converts a continuous parameter between its real value, the host's 0..1 scale and text.
 * hostRange() picks a curve from the entry's mapping and hands JUCE a matched pair of functions,
 * so a value converted there and back returns unchanged but for rounding. The text functions keep
 * fewer digits.
 */
#include "KxParamRange.h"

#include <cmath>
#include <cstdio>

namespace kx
{
namespace
{

// Safe when end < start (a range no description should have): the result is then start.
template <typename T>
T limit (T start, T end, T value) noexcept
{
    return juce::jmin (end, juce::jmax (start, value));
}

float logFrom0To1 (float start, float end, float proportion)
{
    auto const p = limit (0.0, 1.0, (double) proportion);
    // Equal steps of p multiply by equal ratios: from 20 to 20000, p = 0.5 gives 20 * sqrt(1000),
    // about 632. The outer limit catches rounding past the ends.
    return limit (start, end, (float) ((double) start * std::pow ((double) end / (double) start, p)));
}

float logTo0To1 (float start, float end, float value)
{
    // With end equal to start the division below would be by log(1), which is zero.
    if (! (end > start))
        return 0.0f;

    auto const v = (double) limit (start, end, value);
    return (float) limit (0.0, 1.0, std::log (v / start) / std::log ((double) end / (double) start));
}

float squareFrom0To1 (float start, float end, float proportion)
{
    auto const p = (double) proportion;
    // From 0 to 100, a proportion of 0.5 gives 25, which leaves finer control over short times.
    return limit (start, end, (float) ((double) start + ((double) end - (double) start) * p * p));
}

float squareTo0To1 (float start, float end, float value)
{
    if (! (end > start))
        return 0.0f;

    // Limited first: below the range the root would not be a number.
    auto const v = (double) limit (start, end, value);
    return (float) juce::jmin (1.0, std::sqrt ((v - start) / ((double) end - (double) start)));
}

float snapToRange (float start, float end, float value)
{
    return limit (start, end, value);
}

} // namespace

juce::NormalisableRange<float> hostRange (ParamSpec const& param)
{
    auto const m = param.mapping();

    // The logarithmic curve divides by the minimum, so a time range starting at zero takes the
    // square law instead.
    if (m == ParamSpec::logarithmic || (m == ParamSpec::time && param.min > 0.0f))
        return { param.min, param.max, logFrom0To1, logTo0To1, snapToRange };

    if (m == ParamSpec::time)
        return { param.min, param.max, squareFrom0To1, squareTo0To1, snapToRange };

    return { param.min, param.max, 0.0f, 1.0f };
}

juce::String valueToText (float value)
{
    auto const a = std::abs (value);
    char text[64];

    if (a >= 100.0f)
        std::snprintf (text, sizeof (text), "%.0f", std::nearbyint ((double) value));   // halves to even
    else if (a >= 10.0f)
        std::snprintf (text, sizeof (text), "%.1f", (double) value);
    else
        std::snprintf (text, sizeof (text), "%.2f", (double) value);

    return text;
}

float textToValue (ParamSpec const& param, juce::String const& text)
{
    auto const t = text.trim().toLowerCase();
    auto n = t.getDoubleValue();

    if (std::isnan (n))
        n = 0.0;

    // Leaves the unit as typed: "1.5 kHz" becomes "khz" and yields 1500, while "250 ms" in an
    // entry in seconds yields 0.25.
    auto const s = t.trimCharactersAtStart ("+-0123456789., ").trim();
    auto const u = param.unit.trim().toLowerCase();

    if (s.startsWith ("k"))
        n *= 1000.0;
    else if (u == "ms" && (s == "s" || s.startsWith ("sec")))
        n *= 1000.0;
    else if (u == "s" && s.startsWith ("ms"))
        n /= 1000.0;

    return limit (param.min, param.max, (float) n);
}

} // namespace kx
