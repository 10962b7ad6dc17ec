/*
 * Feeds JSON text to the preset parser and checks the values, names and error lines that come
 * back. The helpers build a whole set around one or more entries, and each parse gets the same
 * five parameters plus the id of the host's own switch, "bypass". A parsed preset holds one float
 * per parameter in the order of that list, so the expected vectors are read by position. The last
 * test goes the other way, from a preset to text and back.
 */
#include "Descriptions.h"

#include "Shared/vst3/KxPresetFormat.h"

#include <gtest/gtest.h>

using namespace descriptions;
namespace pf = kx::presetFormat;

namespace
{

// The order here is the order of every values vector below: rate, mix, mode, on, bypass.
std::vector<kx::ParamSpec> params()
{
    // The label "4" looks like a number on purpose: the text "4" has to match the label, which
    // sits at index 1, while a bare number is taken as an index.
    auto mode = kx::ParamSpec::pick ("mode", "MODE", { "Soft", "4", "Hard" });
    mode.defaultValue = 2.0f;
    return { knob ("rate", 0.05f, 10, 0.5f, "Hz"), knob ("mix", 0, 100, 45, "%"), mode,
             toggle ("on", 1.0f), toggle ("bypass") };
}

juce::String set (juce::String const& entries)
{
    return "{ \"presets\": [ " + entries + " ] }";
}

juce::String entry (juce::String const& name, juce::String const& settings)
{
    return "{ \"name\": \"" + name + "\", \"group\": \"G\", \"settings\": { " + settings + " } }";
}

} // namespace

TEST (PresetFormat, aPresetStartsFromTheDefaultsWithEverySwitchOffAndTakesItsSettings)
{
    // A names no settings, B names labels and bounds, and C gives the choice and the switch as
    // plain numbers.
    auto const parsed = pf::parseSet (set (entry ("A", "")
                                           + ", " + entry ("B", "\"rate\": 0.05, \"mix\": 100, \"mode\": \"Soft\", \"on\": true")
                                           + ", " + entry ("C", "\"mode\": 1, \"on\": 1")),
                                      params(), "bypass");
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    ASSERT_EQ (parsed.presets.size(), 3u);

    // The switch "on" has a default of 1 yet comes out as 0, because switches start off whatever
    // their default; rate, mix and mode keep theirs, 0.5, 45 and index 2.
    EXPECT_EQ (parsed.presets[0].values, (std::vector<float> { 0.5f, 45, 2, 0, 0 }));
    EXPECT_EQ (parsed.presets[1].values, (std::vector<float> { 0.05f, 100, 0, 1, 0 }));   // a bound is inside
    EXPECT_EQ (parsed.presets[2].values, (std::vector<float> { 0.5f, 45, 1, 1, 0 }));     // "4" is a label, 1 an index
    EXPECT_EQ (parsed.presets[1].name, "B");
    EXPECT_EQ (parsed.presets[1].group, "G");
    EXPECT_FALSE (parsed.presets[1].user);
}

TEST (PresetFormat, refusesEveryBrokenSetWithOneLineNamingWhatIsWrong)
{
    // The reason is only a fragment of the expected error, so the wording around it may change
    // without breaking a case.
    struct Case
    {
        juce::String text, reason;
    };

    // Every bracket is closed, so the text is well-formed JSON and the depth alone is what gets it
    // refused.
    auto const deep = juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000);
    // Each text breaks one rule, so that its reason can't be hidden by another. The number 1e400
    // is past the range of a double and must still be reported as outside, and the last case is a
    // valid set padded with blanks until only its size is wrong.
    Case const cases[] {
        { "", "not an object" },
        { "{ \"presets\": [ ", "not JSON" },
        { "[]", "only a \"presets\" list" },
        { "{ \"presets\": [], \"more\": 1 }", "only a \"presets\" list" },
        { set ("3"), "preset 1: not an object" },
        { set ("[]"), "preset 1: not an object" },
        { set (entry ("A", "\"speed\": 1")), "preset 1 (\"A\"): unknown setting \"speed\"" },
        { set (entry ("A", "\"bypass\": 0")), "\"bypass\" is the host's switch, which a preset leaves alone" },
        { set (entry ("A", "\"rate\": 10.5")), "rate 10.5 is outside 0.05 to 10" },
        { set (entry ("A", "\"rate\": 0.04")), "is outside" },
        { set (entry ("A", "\"mix\": \"50\"")), "mix \"50\" is not a number" },
        { set (entry ("A", "\"mix\": 1e400")), "is outside" },
        { set (entry ("A", "\"on\": 2")), "on 2 is not a switch's 0 or 1" },
        { set (entry ("A", "\"mode\": \"soft\"")), "mode \"soft\" is none of Soft, 4, Hard" },
        { set (entry ("A", "\"mode\": 3")), "neither a label nor an index" },
        { set (entry ("A", "\"mode\": 0.5")), "neither a label nor an index" },
        { set (entry ("A", "") + ", " + entry ("A", "")), "preset 2 (\"A\"): a second preset of that name" },
        { set (entry ("", "")), "a preset needs a name" },
        { set (entry (juce::String::repeatedString ("n", 65), "")), "at most 64 characters" },
        { set (entry ("A\\u0007", "")), "no control characters" },
        { set ("{ \"name\": \"A\", \"group\": \"G\", \"settings\": {}, \"colour\": 1 }"), "unknown key \"colour\"" },
        { set ("{ \"name\": \"A\", \"settings\": {} }"), "no \"group\" text" },
        { set ("{ \"name\": \"A\", \"group\": \"G\", \"settings\": [] }"), "no \"settings\" object" },
        { set ("{ \"name\": 7, \"group\": \"G\", \"settings\": {} }"), "no \"name\" text" },
        { "{ \"presets\": " + deep + " }", "nested deeper than a preset file" },
        { set (entry ("A", "\"mix\": 50") + juce::String::repeatedString (" ", pf::maxSetBytes)), "larger than 256 KiB" },
    };

    for (auto const& c : cases)
    {
        auto const parsed = pf::parseSet (c.text, params(), "bypass");
        // Cut to 120 characters, since the deep and the oversized texts would flood the log.
        EXPECT_FALSE (parsed.ok()) << c.text.substring (0, 120);
        EXPECT_TRUE (parsed.error.contains (c.reason)) << parsed.error << " / expected: " << c.reason;
        EXPECT_FALSE (parsed.error.containsChar ('\n')) << parsed.error;
        // One bad entry refuses the whole set: with two presets named "A", the first isn't handed
        // out either.
        EXPECT_TRUE (parsed.presets.empty());
    }
}

TEST (PresetFormat, anEntryWrittenOutReadsBackToTheSameValues)
{
    // Taken while the host had it bypassed: the file says nothing of the bypass.
    kx::Preset preset { "Mine", "User", { 0.123456f, 99.5f, 1, 1, 1 }, true };
    auto const text = pf::entryText (preset, params(), "bypass");
    EXPECT_TRUE (text.contains ("\"mode\": \"4\"")) << text;   // a choice by its label
    EXPECT_FALSE (text.contains ("bypass")) << text;

    // The values make the full trip: 0.123456 has to survive being printed as text, mode goes out
    // as "4" and returns as index 1, and the bypass that was 1 comes back as 0 because the text
    // doesn't hold it.
    auto const parsed = pf::parseEntry (text, params(), "bypass");
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    EXPECT_EQ (parsed.presets[0].values, (std::vector<float> { 0.123456f, 99.5f, 1, 1, 0 }));
    EXPECT_EQ (parsed.presets[0].name, "Mine");

    // An entry has no list around it, and a set is no entry.
    EXPECT_FALSE (pf::parseEntry (set (entry ("A", "")), params(), "bypass").ok());
    // Blanks after a valid entry change nothing but its length, so this can fail on size alone.
    EXPECT_TRUE (pf::parseEntry (text + juce::String::repeatedString (" ", pf::maxEntryBytes), params(), "bypass").error.contains ("16 KiB"));
}
