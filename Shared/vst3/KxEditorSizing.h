#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace kx
{

// The editor's size rules, apart from any display or window so that they can be checked alone.
namespace editorSizing
{

constexpr double storedMinimum = 0.39;   // a stored scale must lie strictly inside these
constexpr double storedMaximum = 2.01;
constexpr double zoomMinimum = 0.5;      // the page's size requests are held inside these
constexpr double zoomMaximum = 4.0;
constexpr int narrowestStored = 51;      // narrower editors do not store their scale

// The scale an editor opens at: the stored one when usable, else the largest that fits the
// display's user area with a margin (0.4 at least, 1 at most), else 1 without a display.
double opening (double stored, std::optional<juce::Rectangle<int>> userArea, int designWidth, int designHeight);

// The page's zoom request held to its limits; nothing for a value that is not a number.
std::optional<double> zoom (double requested);

// The designed size times a scale, each side rounded to the nearest pixel.
juce::Point<int> scaledSize (int designWidth, int designHeight, double scale);

// The scale the face is shown at in a window of any shape: the largest at which it fits whole.
double faceScale (int windowWidth, int windowHeight, int designWidth, int designHeight);

// The web view's data folder name for a host application's file name (without extension):
// its ASCII letters and digits, at most 40 of them, then "-a".
juce::String webDataFolderName (juce::String const& hostName);

} // namespace editorSizing
} // namespace kx
