/*
 * Checks the arithmetic that decides how large the editor opens, how far it may be zoomed and
 * which scale is stored for a window. The functions work on plain numbers, so tables of cases
 * stand in for displays and windows. A scale is chosen first, from a stored value, the display, a
 * zoom request or the window, and scaledSize then turns it into pixels. The last test is separate
 * and covers the folder name derived from a host's name.
 */
#include "Shared/vst3/KxEditorSizing.h"

#include <gtest/gtest.h>

#include <limits>

namespace sizing = kx::editorSizing;

namespace
{

// The designed size of the face, at scale 1. The expected sizes in the tables below are multiples
// of it.
constexpr int W = 900, H = 560;

// Runs both steps of opening: choosing the scale, then turning it into pixels. An empty `area`
// stands for no display.
juce::Point<int> openingSize (double stored, std::optional<juce::Rectangle<int>> area)
{
    return sizing::scaledSize (W, H, sizing::opening (stored, area, W, H));
}

} // namespace

TEST (EditorSizing, UsesAStoredScaleOnlyStrictlyInsideItsLimits)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const display = std::optional (juce::Rectangle<int> (0, 0, 1440, 900));   // fits at 1.38: opens at 1

    struct Case { double stored; int width, height; };
    // Both ends of the range count as stored scales: 0.4 gives 360 by 224 and 2.0 gives 1800 by
    // 1120. Values outside, such as 0.39, 2.01, zero, negatives and NaN, fall back to fitting the
    // display.
    Case const cases[] {
        { 0.4, 360, 224 }, { 2.0, 1800, 1120 }, { 1.5, 1350, 840 },
        { 0.39, 900, 560 }, { 2.01, 900, 560 }, { 0.0, 900, 560 }, { -1.0, 900, 560 }, { nan, 900, 560 },
    };

    for (auto const& c : cases)
        EXPECT_EQ (openingSize (c.stored, display), juce::Point<int> (c.width, c.height)) << c.stored;
}

TEST (EditorSizing, WithoutAStoredScaleFitsTheDisplay)
{
    struct Case { int areaWidth, areaHeight, width, height; };
    // The smaller of 0.88 * width / 900 and 0.86 * height / 560 decides, held between 0.4 and 1.
    // Pixels are rounded to the nearest: 560 * 0.978 is 547.6 and gives 548.
    Case const cases[] {
        { 1440, 900, 900, 560 },   // room for more than the designed size: 1
        { 1024, 600, 829, 516 },   // 0.86 * 600 / 560 = 0.921
        { 1000, 2000, 880, 548 },  // the width decides: 0.88 * 1000 / 900 = 0.978
        { 320, 200, 360, 224 },    // too small: never below 0.4
    };

    for (auto const& c : cases)
        EXPECT_EQ (openingSize (0.0, juce::Rectangle<int> (0, 0, c.areaWidth, c.areaHeight)),
                   juce::Point<int> (c.width, c.height)) << c.areaWidth << " x " << c.areaHeight;

    EXPECT_EQ (openingSize (0.0, std::nullopt), juce::Point<int> (900, 560));   // no display at all
}

TEST (EditorSizing, HoldsZoomRequestsToHalfToFourTimes)
{
    auto const inf = std::numeric_limits<double>::infinity();

    struct Case { double requested; int width, height; };
    // Requests are held to 0.5 and 4, other limits than those of a stored scale. Infinity still
    // compares with a limit and ends at it: 4 * 900 = 3600.
    Case const cases[] {
        { 1.25, 1125, 700 }, { 1.0, 900, 560 }, { 0.2, 450, 280 }, { 0.1, 450, 280 }, { 10.0, 3600, 2240 },
        { inf, 3600, 2240 }, { -inf, 450, 280 }, { 1.1, 990, 616 }, { 0.75, 675, 420 },
    };

    for (auto const& c : cases)
    {
        auto const z = sizing::zoom (c.requested);
        // An assertion rather than an expectation, as the next line reads the value and must not
        // do so when there is none.
        ASSERT_TRUE (z.has_value()) << c.requested;
        EXPECT_EQ (sizing::scaledSize (W, H, *z), juce::Point<int> (c.width, c.height)) << c.requested;
    }

    // NaN cannot be ordered against the limits, so it gives no scale at all.
    EXPECT_FALSE (sizing::zoom (std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST (EditorSizing, AWindowOfAnyShapeStoresTheScaleAtWhichTheWholeFaceFits)
{
    struct Case { int width, height; double scale; };
    // The scale is the smaller of width / 900 and height / 560. For 1800 by 700 these are 2 and
    // 1.25, so the height decides. The tiny case gives 0.2, so the result is not raised to the 0.4
    // at which opening stops.
    Case const cases[] {
        { 900, 560, 1.0 },          // the face's own shape
        { 950, 875, 950.0 / 900 },  // taller than the face: the width decides (jalv, dragged)
        { 1800, 700, 1.25 },        // wide: the height decides
        { 450, 1200, 0.5 },         // tall
        { 180, 112, 0.2 },          // tiny
    };

    for (auto const& c : cases)
    {
        auto const scale = sizing::faceScale (c.width, c.height, W, H);
        EXPECT_DOUBLE_EQ (scale, c.scale) << c.width << " x " << c.height;
        auto const face = sizing::scaledSize (W, H, scale);
        // Checked again in pixels, because rounding a size up could push the face past the
        // window's edge.
        EXPECT_TRUE (face.x <= c.width && face.y <= c.height) << c.width << " x " << c.height;
    }
}

TEST (EditorSizing, WebDataFolderKeepsFortyAsciiLettersAndDigits)
{
    struct Case { char const* host; char const* folder; };
    // The limit counts the characters that are kept, not those read: in the last case the
    // separators drop out, 40 letters and digits remain, and KLMNOP is cut. The ending "-a" comes
    // on top and keeps the name from being empty.
    Case const cases[] {
        { "lumenor-tandrel-lite", "lumenortandrellite-a" },
        { "My Host (x64) 2.1", "MyHostx6421-a" },
        { "", "-a" },
        { "abcdefghij-ABCDEFGHIJ_0123456789.abcdefghij/KLMNOP", "abcdefghijABCDEFGHIJ0123456789abcdefghij-a" },
    };

    for (auto const& c : cases)
        EXPECT_EQ (sizing::webDataFolderName (c.host), c.folder) << c.host;

    // Accented letters are dropped whole, not turned into plain ones: of the second word only its
    // "t" is left.
    EXPECT_EQ (sizing::webDataFolderName (juce::String::fromUTF8 ("H\xc3\xb4te \xc3\xa9t\xc3\xa9 9")), "Htet9-a");
}
