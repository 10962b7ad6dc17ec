/*
 * Works out editor scales, pixel sizes and a folder name from the arguments alone, with no shared
 * state; the bridge passes what zoom returns on to scaledSize.
 */
#include "KxEditorSizing.h"

#include <cmath>

namespace kx::editorSizing
{

double opening (double stored, std::optional<juce::Rectangle<int>> userArea, int designWidth, int designHeight)
{
    if (stored > storedMinimum && stored < storedMaximum)   // false for NaN
        return stored;

    if (! userArea.has_value() || designWidth <= 0 || designHeight <= 0)
        return 1.0;

    // A 900 by 660 design on a 1280 by 720 area gets the smaller of 1.25 and 0.94: height decides.
    auto const fit = juce::jmin (0.88 * userArea->getWidth() / designWidth,
                                 0.86 * userArea->getHeight() / designHeight);

    return fit < 0.4 ? 0.4 : juce::jmin (fit, 1.0);
}

std::optional<double> zoom (double requested)
{
    // NaN fails every comparison, so jlimit would pass it on; infinities are held at the limits.
    if (std::isnan (requested))
        return std::nullopt;

    return juce::jlimit (zoomMinimum, zoomMaximum, requested);
}

juce::Point<int> scaledSize (int designWidth, int designHeight, double scale)
{
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

double faceScale (int windowWidth, int windowHeight, int designWidth, int designHeight)
{
    if (designWidth <= 0 || designHeight <= 0)
        return 1.0;

    return juce::jmin ((double) windowWidth / designWidth, (double) windowHeight / designHeight);
}

juce::String webDataFolderName (juce::String const& hostName)
{
    juce::String kept;

    for (auto const c : hostName)
    {
        if (kept.length() == 40)
            break;

        // Other characters are dropped without counting towards the 40; a name with none of these
        // gives just "-a".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            kept += juce::String::charToString (c);
    }

    return kept + "-a";
}

} // namespace kx::editorSizing
