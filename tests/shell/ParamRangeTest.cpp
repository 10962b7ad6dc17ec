/*
 * Pins down how a parameter's range maps to the host's 0..1 and how values turn into text and
 * back. The first tests take a range from hostRange() and check its curve, its ends and what
 * happens outside them. The others check valueToText() and textToValue() with tables, where the
 * spec's unit and limits decide how typed text is read.
 */
#include "Descriptions.h"

#include "Shared/vst3/KxParamRange.h"

#include <gtest/gtest.h>

#include <cmath>

using descriptions::knob;

TEST (HostRange, LogarithmicForFrequencies)
{
    auto const r = kx::hostRange (knob ("phCentre", 100, 4000, 700, "Hz"));

    EXPECT_NEAR (r.convertFrom0to1 (0.5f), 632.4555f, 1e-3f);   // 100 × 40^0.5
    EXPECT_NEAR (r.convertTo0to1 (632.4555f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (r.convertFrom0to1 (0.0f), 100.0f);
    EXPECT_FLOAT_EQ (r.convertFrom0to1 (1.0f), 4000.0f);
    EXPECT_FLOAT_EQ (r.convertFrom0to1 (-1.0f), 100.0f);
    EXPECT_FLOAT_EQ (r.convertFrom0to1 (2.0f), 4000.0f);
    // Values outside the range stop at its ends in both directions, so the logarithm never yields
    // a position below 0 or above 1.
    EXPECT_EQ (r.convertTo0to1 (50.0f), 0.0f);
    EXPECT_EQ (r.convertTo0to1 (8000.0f), 1.0f);
    EXPECT_EQ (r.snapToLegalValue (5000.0f), 4000.0f);
    EXPECT_EQ (r.snapToLegalValue (1234.5f), 1234.5f);           // no step
}

TEST (HostRange, TimeIsLogarithmicAboveZeroAndSquareLawFromZero)
{
    auto const log = kx::hostRange (knob ("flManual", 0.2f, 10, 2, "ms", kx::ParamSpec::time));
    EXPECT_NEAR (log.convertFrom0to1 (0.5f), 1.41421f, 1e-4f);   // 0.2 × 50^0.5

    // A logarithm can't start at 0, so this range follows the square of the position: 2000 × 0.5²
    // = 500, and back, √(500 / 2000) = 0.5.
    auto const square = kx::hostRange (knob ("vbRise", 0, 2000, 0, "ms", kx::ParamSpec::time));
    EXPECT_FLOAT_EQ (square.convertFrom0to1 (0.5f), 500.0f);
    EXPECT_FLOAT_EQ (square.convertFrom0to1 (1.0f), 2000.0f);
    EXPECT_FLOAT_EQ (square.convertTo0to1 (500.0f), 0.5f);
    EXPECT_FLOAT_EQ (square.convertTo0to1 (3000.0f), 1.0f);
    EXPECT_EQ (square.convertTo0to1 (-10.0f), 0.0f);              // below the range: 0, not a NaN
    EXPECT_EQ (square.snapToLegalValue (-10.0f), 0.0f);
}

TEST (HostRange, LinearForEverythingElse)
{
    // Two entries end up linear by fallback: 9 is no known mapping code, and the Hz range starts
    // at 0, where no logarithmic spread is possible.
    for (auto const& param : { knob ("chMix", 0, 100, 45, "%"), knob ("out", -24, 24, 0, "dB", kx::ParamSpec::decibel),
                              knob ("odd", 0, 100, 45, "", 9), knob ("hz", 0, 100, 0, "Hz") })
    {
        auto const r = kx::hostRange (param);
        EXPECT_EQ (r.interval, 0.0f) << param.id;
        EXPECT_EQ (r.skew, 1.0f) << param.id;
        // For the decibel knob a quarter of the way is -24 + 0.25 × 48 = -12.
        EXPECT_FLOAT_EQ (r.convertFrom0to1 (0.25f), param.min + 0.25f * (param.max - param.min)) << param.id;
    }
}

TEST (ValueToText, DecimalsShrinkAsTheValueGrows)
{
    struct Case { float value; char const* text; };

    // Magnitudes below 10 get two decimals, below 100 one, and from 100 none. The choice is made
    // before rounding, so 99.96 keeps its one decimal and reads 100.0. Exact halves go to the even
    // number: 100.5 gives 100, 101.5 gives 102.
    for (auto const& c : { Case { 45.0f, "45.0" }, Case { 100.0f, "100" }, Case { 7.5f, "7.50" },
                           Case { 150.4f, "150" }, Case { -100.0f, "-100" }, Case { 12.34f, "12.3" },
                           Case { 5.0f, "5.00" }, Case { 0.5f, "0.50" }, Case { 100.5f, "100" },
                           Case { 101.5f, "102" }, Case { -7.25f, "-7.25" }, Case { 2000.0f, "2000" },
                           Case { 99.96f, "100.0" }, Case { 9.999f, "10.00" } })
        EXPECT_EQ (kx::valueToText (c.value), c.text) << c.value;
}

TEST (TextToValue, ReadsNumbersWithUnitsAndLimitsThem)
{
    auto const ms = knob ("ms", 0, 5000, 0, "ms");
    auto const seconds = knob ("s", 0, 10, 0, " S ");
    auto const percent = knob ("pc", 0, 100, 0, "%");
    auto const hertz = knob ("hz", 100, 4000, 100, "Hz");

    // The spec is held by reference, so the knobs above must outlive the table.
    struct Case { kx::ParamSpec const& param; char const* text; float value; };

    // The typed unit is converted to the parameter's own, then the result is limited: 9 s into
    // milliseconds is 9000, held at 5000. Text without a number counts as 0, which the frequency's
    // range lifts to its minimum of 100. Case and surrounding spaces don't matter, in the text or
    // in the spec's unit.
    Case const cases[] = {
        { ms, "2 sec", 2000.0f },
        { ms, " 2S ", 2000.0f },
        { ms, "2 seconds", 2000.0f },
        { ms, "1.5k", 1500.0f },
        { ms, "250", 250.0f },
        { ms, "250 ms", 250.0f },
        { ms, "9 s", 5000.0f },
        { seconds, "500ms", 0.5f },
        { seconds, "2", 2.0f },
        { percent, "3k", 100.0f },
        { percent, " 45.5 % ", 45.5f },
        { percent, "-20", 0.0f },
        { percent, "abc", 0.0f },
        { percent, "nan", 0.0f },
        { hertz, "abc", 100.0f },
        { hertz, "1.5 kHz", 1500.0f },
        { hertz, "1.5K", 1500.0f },
        { hertz, "2 sec", 100.0f },                  // seconds mean nothing to a frequency
    };

    for (auto const& c : cases)
        EXPECT_FLOAT_EQ (kx::textToValue (c.param, c.text), c.value) << "'" << c.text << "' into " << c.param.unit;
}
