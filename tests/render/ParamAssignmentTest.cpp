/*
 * Checks how the two halves of an ID=VALUE setting become a parameter's index and its plain value.
 * Each test passes an id and a text to render::assign together with the shared parameter list.
 * There are three outcomes: a value taken as it is, a value moved into range with a warning, and
 * an error. The tests are split along these lines, with one more for ids that are not in the list.
 */
#include "ParamAssignment.h"

#include "tandrel/FxParams.h"

#include <gtest/gtest.h>

namespace
{

// Built once, before the tests run, and only read by them.
auto const board = fxp::list();

TEST (RenderParamAssignment, ValuesInEachKindsOwnTerms)
{
    // The plain value is in the parameter's own terms, not scaled to 0..1: 45 for chMix, 1 or 0
    // for a switch, and the position of the label for a choice. The index is the parameter's place
    // in the fxp enumeration.
    struct Case { char const* id; char const* text; float plain; int index; };
    // The rows cover the accepted forms: spaces around a number, a leading plus, an exponent, and
    // switches written as a word in any letter case or as a digit. A choice takes its label or its
    // position, so chMode gives 2 for "dimension" and 0 for "0".
    for (auto const& c : { Case { "chMix", "45", 45.0f, fxp::chMix },
                           Case { "chMix", " 12.5 ", 12.5f, fxp::chMix },
                           Case { "phRate", "1e-1", 0.1f, fxp::phRate },
                           Case { "phRate", "0.02", 0.02f, fxp::phRate },   // the bound itself
                           Case { "chRate", "0.05", 0.05f, fxp::chRate },
                           Case { "phFeedback", "-40", -40.0f, fxp::phFeedback },
                           Case { "out", "+6", 6.0f, fxp::out },
                           Case { "chOn", "on", 1.0f, fxp::chOn },
                           Case { "chOn", "TRUE", 1.0f, fxp::chOn },
                           Case { "chOn", "1", 1.0f, fxp::chOn },
                           Case { "bypass", "Off", 0.0f, fxp::bypass },
                           Case { "bypass", "false", 0.0f, fxp::bypass },
                           Case { "bypass", "0", 0.0f, fxp::bypass },
                           Case { "chMode", "dimension", 2.0f, fxp::chMode },
                           Case { "chMode", "TRI", 1.0f, fxp::chMode },
                           Case { "chMode", "0", 0.0f, fxp::chMode },
                           Case { "roSpeed", "2", 2.0f, fxp::roSpeed },
                           // Labels that look like numbers are labels: 12 stages is index 3.
                           Case { "phStages", "12", 3.0f, fxp::phStages },
                           Case { "phStages", "8", 2.0f, fxp::phStages },
                           Case { "phStages", "1", 1.0f, fxp::phStages } })
    {
        auto const a = render::assign (board, c.id, c.text);
        ASSERT_TRUE (a.ok()) << c.id << "=" << c.text << ": " << a.error;
        EXPECT_EQ (a.index, c.index) << c.id;
        EXPECT_FLOAT_EQ (a.plain, c.plain) << c.id << "=" << c.text;
        // A value on the bound is inside the range: 0.02 for phRate passes without a warning here,
        // while 0.01 is raised to 0.02 with one in the next test.
        EXPECT_TRUE (a.warning.isEmpty()) << c.id << "=" << c.text;
    }
}

TEST (RenderParamAssignment, OutOfRangeIsClampedWithAWarning)
{
    struct Case { char const* id; char const* text; float plain; };
    // Numbers and choices are both clamped. For out, -30 becomes -24; for chMode, position 7
    // becomes the last one, 2; for trType, -1 becomes 0.
    for (auto const& c : { Case { "chMix", "150", 100.0f },
                           Case { "chMix", "-5", 0.0f },
                           Case { "out", "-30", -24.0f },
                           Case { "phRate", "0.01", 0.02f },
                           Case { "chTone", "20000", 16000.0f },
                           Case { "chMode", "7", 2.0f },
                           Case { "trType", "-1", 0.0f } })
    {
        auto const a = render::assign (board, c.id, c.text);
        // A clamped value is still a success, so a caller that wants to report it has to look at
        // the warning.
        ASSERT_TRUE (a.ok()) << c.id << "=" << c.text << ": " << a.error;
        EXPECT_FLOAT_EQ (a.plain, c.plain) << c.id << "=" << c.text;
        EXPECT_TRUE (a.warning.contains (c.id)) << a.warning;
    }
}

TEST (RenderParamAssignment, UnknownIdListsEveryValidId)
{
    // Only the letter case differs from chMix. Ids are strict about it, although the words for
    // values are not.
    auto const a = render::assign (board, "chmix", "50");   // ids match exactly
    ASSERT_FALSE (a.ok());
    EXPECT_TRUE (a.error.contains ("\"chmix\""));
    // The list in the message is compared with the parameters themselves, so a parameter added
    // later is covered without a change here.
    for (auto const& param : board)
        EXPECT_TRUE (a.error.contains (param.id)) << param.id;
    EXPECT_FALSE (a.error.containsChar ('\n'));
}

TEST (RenderParamAssignment, TextThatIsNotAValueIsAnError)
{
    struct Case { char const* id; char const* text; };
    // A number must use up the whole text, so "12abc" and "1,5" are not read as 12 and 1. The
    // words nan and inf are refused although C's strtod would read them. Switches are neither
    // clamped nor rounded, unlike an out of range position: "2" and "0.7" are errors. A choice
    // needs a whole position, which rules out "1.5".
    for (auto const& c : { Case { "chMix", "abc" }, Case { "chMix", "12abc" }, Case { "chMix", "" },
                           Case { "chMix", "nan" }, Case { "chMix", "inf" }, Case { "chMix", "1,5" },
                           Case { "chOn", "yes" }, Case { "chOn", "2" }, Case { "chOn", "0.7" },
                           Case { "chMode", "quad" }, Case { "chMode", "1.5" } })
    {
        auto const a = render::assign (board, c.id, c.text);
        EXPECT_FALSE (a.ok()) << c.id << "=" << c.text;
        EXPECT_TRUE (a.error.contains (c.id)) << a.error;
    }
}

} // namespace
