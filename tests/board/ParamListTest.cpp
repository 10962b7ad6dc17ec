/*
 * Holds the board's parameter list, as fxp::list() returns it, against a table written out by
 * hand, so a changed order, id, range or default fails here. The fxp constants index that list,
 * and other tests fill their settings array in list order and index it with the same constants, so
 * positions matter as much as values. One test walks list and table in step; the other two check
 * what the table leaves out: that ids are unique while names repeat, and that choices have the
 * right labels. Each test fetches the list for itself, so they can run in any order.
 */
#include "tandrel/FxParams.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using K = kx::ParamSpec::Kind;
using M = kx::ParamSpec::Mapping;

struct Row
{
    // The fxp constant, compared with the row's own index: rows must stand in list order, from
    // ocSub1 at 0 to bypass at 42.
    int pos;
    char const* id;
    // A hex escape takes in every hex digit that follows, so literals such as "\x92" "1" must stay
    // split or the 1 would join the escape.
    char const* name;   // UTF-8
    int kind;
    // Compared without tolerance, so a fraction such as 0.02f must round to the very float the
    // list holds.
    float min, max, def;
    char const* unit;
    int mapping;
};

// The board's list as published: position, id, name, kind, range, default, unit and mapping.
Row const ROWS[] = {
    { fxp::ocSub1, "ocSub1", "OCT \xe2\x88\x92" "1", K::continuous, 0, 100, 70, "%", M::linear },
    { fxp::ocSub2, "ocSub2", "OCT \xe2\x88\x92" "2", K::continuous, 0, 100, 0, "%", M::linear },
    { fxp::ocUp, "ocUp", "OCT +1", K::continuous, 0, 100, 0, "%", M::linear },
    { fxp::ocDry, "ocDry", "DRY", K::continuous, 0, 100, 100, "%", M::linear },
    { fxp::phRate, "phRate", "RATE", K::continuous, 0.02f, 10, 0.5f, "Hz", M::logarithmic },
    { fxp::phDepth, "phDepth", "DEPTH", K::continuous, 0, 100, 60, "", M::linear },
    { fxp::phCentre, "phCentre", "CENTRE", K::continuous, 100, 4000, 700, "Hz", M::logarithmic },
    { fxp::phFeedback, "phFeedback", "FEEDBACK", K::continuous, -95, 95, 30, "%", M::linear },
    { fxp::phMix, "phMix", "PHASE MIX", K::continuous, 0, 100, 50, "%", M::linear },
    { fxp::flRate, "flRate", "RATE", K::continuous, 0.02f, 10, 0.25f, "Hz", M::logarithmic },
    { fxp::flDepth, "flDepth", "DEPTH", K::continuous, 0, 100, 70, "", M::linear },
    { fxp::flManual, "flManual", "MANUAL", K::continuous, 0.2f, 10, 2, "ms", M::time },
    { fxp::flFeedback, "flFeedback", "FEEDBACK", K::continuous, -95, 95, 50, "%", M::linear },
    { fxp::flMix, "flMix", "FLANGE MIX", K::continuous, 0, 100, 50, "%", M::linear },
    { fxp::chRate, "chRate", "RATE", K::continuous, 0.05f, 10, 0.5f, "Hz", M::logarithmic },
    { fxp::chDepth, "chDepth", "DEPTH", K::continuous, 0, 100, 45, "%", M::linear },
    { fxp::chTone, "chTone", "TONE", K::continuous, 1000, 16000, 9000, "Hz", M::logarithmic },
    { fxp::chMix, "chMix", "CHORUS MIX", K::continuous, 0, 100, 45, "%", M::linear },
    { fxp::vbRate, "vbRate", "RATE", K::continuous, 0.5f, 12, 5.5f, "Hz", M::logarithmic },
    { fxp::vbDepth, "vbDepth", "DEPTH", K::continuous, 0, 100, 30, "", M::linear },
    { fxp::vbRise, "vbRise", "RISE", K::continuous, 0, 2000, 0, "ms", M::time },
    { fxp::trRate, "trRate", "RATE", K::continuous, 0.1f, 20, 5, "Hz", M::logarithmic },
    { fxp::trDepth, "trDepth", "DEPTH", K::continuous, 0, 100, 60, "%", M::linear },
    { fxp::trShape, "trShape", "SHAPE", K::continuous, 0, 100, 0, "%", M::linear },
    { fxp::roDrive, "roDrive", "DRIVE", K::continuous, 0, 100, 20, "%", M::linear },
    { fxp::roBalance, "roBalance", "BALANCE", K::continuous, -100, 100, 0, "%", M::linear },
    { fxp::roDist, "roDist", "MIC DISTANCE", K::continuous, 0, 100, 40, "%", M::linear },
    { fxp::tempo, "tempo", "TEMPO", K::continuous, 40, 240, 120, "BPM", M::linear },
    { fxp::mix, "mix", "MIX", K::continuous, 0, 100, 100, "%", M::linear },
    { fxp::out, "out", "OUTPUT", K::continuous, -24, 24, 0, "dB", M::decibel },
    { fxp::phStages, "phStages", "Stages", K::choice, 0, 3, 0, "", M::fromUnit },
    { fxp::chMode, "chMode", "Voices", K::choice, 0, 2, 0, "", M::fromUnit },
    { fxp::trType, "trType", "Type", K::choice, 0, 2, 0, "", M::fromUnit },
    { fxp::roSpeed, "roSpeed", "Speed", K::choice, 0, 2, 0, "", M::fromUnit },
    { fxp::ocOn, "ocOn", "Off", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::phOn, "phOn", "Off", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::flOn, "flOn", "Off", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::chOn, "chOn", "Off", K::toggle, 0, 1, 1, "", M::fromUnit },
    { fxp::vbOn, "vbOn", "Off", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::trOn, "trOn", "Off", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::roOn, "roOn", "Off", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::sync, "sync", "Sync", K::toggle, 0, 1, 0, "", M::fromUnit },
    { fxp::bypass, "bypass", "Bypass", K::toggle, 0, 1, 0, "", M::fromUnit },
};

TEST (ParamList, EveryEntrySitsAtItsPositionWithItsRangeDefaultUnitAndMapping)
{
    auto const list = fxp::list();
    // Both sizes are asserted before the loop, which indexes ROWS by the list's length: a longer
    // list would read past the table's end.
    ASSERT_EQ (list.size(), 43u);
    ASSERT_EQ (std::size (ROWS), 43u);

    for (size_t i = 0; i < list.size(); ++i)
    {
        auto const& row = ROWS[i];
        auto const& param = list[i];
        // Names the row in each failure below, as the expectations alone don't tell which
        // parameter failed.
        SCOPED_TRACE (row.id);
        EXPECT_EQ (row.pos, (int) i);
        EXPECT_EQ (param.id, row.id);
        EXPECT_EQ (param.name, juce::String::fromUTF8 (row.name));
        EXPECT_EQ (param.kind, row.kind);
        EXPECT_EQ (param.min, row.min);
        EXPECT_EQ (param.max, row.max);
        EXPECT_EQ (param.defaultValue, row.def);
        EXPECT_EQ (param.unit, row.unit);
        EXPECT_EQ (param.mappingCode, row.mapping);
    }
}

// The id is the only text that tells parameters apart: a lookup by "RATE" would have five
// candidates.
TEST (ParamList, IdsAreUniqueThoughNamesRepeat)
{
    std::set<juce::String> ids;
    int rates = 0, offs = 0;
    for (auto const& param : fxp::list())
    {
        // insert() returns false in second when the id is already in the set.
        EXPECT_TRUE (ids.insert (param.id).second) << param.id;
        rates += param.name == "RATE";
        offs += param.name == "Off";
    }
    // Phaser, flanger, chorus, vibrato and tremolo each have a RATE.
    EXPECT_EQ (rates, 5);
    // The seven effect switches are all named "Off", even chOn, which defaults to 1; sync and
    // bypass have names of their own.
    EXPECT_EQ (offs, 7);
}

// A choice's value is an index into its labels: phStages has four, so its max is 3, and the value
// 2 selects "8".
TEST (ParamList, ChoicesCarryTheirLabelsAndTheHighestIndexAsMax)
{
    struct Choice { int pos; juce::StringArray labels; };
    Choice const choices[] = {
        { fxp::phStages, { "4", "6", "8", "12" } },
        { fxp::chMode, { "Stereo", "Tri", "Dimension" } },
        { fxp::trType, { "Amp", "Pan", "Harmonic" } },
        { fxp::roSpeed, { "Slow", "Fast", "Brake" } },
    };

    auto const list = fxp::list();
    for (auto const& c : choices)
    {
        auto const& param = list[(size_t) c.pos];
        // Order counts in this comparison: swapped labels would give stored indices another
        // meaning.
        EXPECT_EQ (param.choices, c.labels) << param.id;
        EXPECT_EQ (param.max, (float) (c.labels.size() - 1)) << param.id;
    }
    // Parameters of the other kinds must carry no labels. A new choice passes this loop whatever
    // its labels, so it needs its own entry in the table above.
    for (auto const& param : list)
        EXPECT_TRUE (param.isChoice() || param.choices.isEmpty()) << param.id;
}

} // namespace
