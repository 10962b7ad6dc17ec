/*
 * Checks the two decisions a ParamSpec makes itself: the range that pick() gives a list of
 * choices, and the curve that mapping() selects. Both tests run a table of cases against the spec
 * alone; no processor or engine is built.
 */
#include "Descriptions.h"

#include <gtest/gtest.h>

using kx::ParamSpec;

TEST (ParamSpecPick, MakesAChoiceWithAtLeastOneStep)
{
    struct Case { juce::StringArray choices; float max; };

    // The maximum is the last index, so four choices give 3. One choice or none still gives 1,
    // which keeps the range from collapsing to zero width.
    for (auto const& c : { Case { { "A", "B" }, 1.0f }, Case { { "4", "6", "8", "12" }, 3.0f },
                           Case { { "Only" }, 1.0f }, Case { {}, 1.0f } })
    {
        auto const s = ParamSpec::pick ("chMode", "Voices", c.choices, 7);

        EXPECT_EQ (s.id, "chMode");
        EXPECT_EQ (s.name, "Voices");
        EXPECT_EQ (s.kind, ParamSpec::choice);
        EXPECT_EQ (s.choices, c.choices);
        EXPECT_EQ (s.min, 0.0f);
        EXPECT_EQ (s.max, c.max) << c.choices.size() << " choices";
        EXPECT_EQ (s.defaultValue, 0.0f);
        EXPECT_TRUE (s.unit.isEmpty());
        EXPECT_EQ (s.mappingCode, ParamSpec::fromUnit);
    }
}

TEST (ParamSpecMapping, FollowsCodeUnitAndRange)
{
    struct Case { char const* unit; float min, max; int code, kind, expected; };

    auto const C = ParamSpec::continuous;
    // A kind other than continuous is linear whatever else is set. Otherwise a code of 2, 3 or 4
    // decides, and with 0 the unit does, ignoring case and spaces. Logarithmic and time curves
    // also need max above min, or the result is linear; logarithmic needs min above 0 too, while
    // time accepts a range from 0.
    Case const cases[] = {
        { " Hz ", 100, 4000, 0, C, ParamSpec::logarithmic },
        { " Hz ", 0, 4000, 0, C, ParamSpec::linear },           // a log spread needs min > 0
        { "KHZ", 1, 20, 0, C, ParamSpec::logarithmic },
        { "ms", 0, 2000, 0, C, ParamSpec::time },
        { " S", 0.2f, 10, 0, C, ParamSpec::time },
        { "sec", 0, 10, 0, C, ParamSpec::time },
        { "dB", -24, 24, 0, C, ParamSpec::decibel },
        { "%", 0, 100, 0, C, ParamSpec::linear },
        { "", 0, 1, 0, C, ParamSpec::linear },
        { "BPM", 40, 240, 0, C, ParamSpec::linear },
        { "%", 0.1f, 100, 2, C, ParamSpec::logarithmic },       // the code wins over the unit
        { "Hz", -1, 100, 2, C, ParamSpec::linear },
        { "Hz", 5, 5, 2, C, ParamSpec::linear },
        { "", 0, 2000, 3, C, ParamSpec::time },                  // square law, decided by the range
        { "", 0, 100, 4, C, ParamSpec::decibel },
        { "ms", 10, 10, 3, C, ParamSpec::linear },               // no range to spread
        { "ms", 10, 5, 0, C, ParamSpec::linear },
        { "Hz", 100, 4000, 2, ParamSpec::toggle, ParamSpec::linear },
        { "ms", 0, 3, 3, ParamSpec::choice, ParamSpec::linear },
    };

    for (auto const& c : cases)
    {
        ParamSpec s;
        s.unit = c.unit;
        s.min = c.min;
        s.max = c.max;
        s.mappingCode = c.code;
        s.kind = c.kind;
        EXPECT_EQ (s.mapping(), c.expected) << "unit '" << c.unit << "' " << c.min << ".." << c.max
                                            << " code " << c.code << " kind " << c.kind;
    }
}
