/*
 * Feeds command lines to the option parser as plain text and checks the fields it fills in or the
 * error it returns. Nothing is rendered, so the file names are just words. The tests go from the
 * defaults, through accepted spellings and orders, to refused lines. The limits of tempo and bar
 * are pinned from both sides: the end values are accepted in one test, and values just outside are
 * refused in another.
 */
#include "Options.h"

#include <gtest/gtest.h>

namespace
{

// Splits at spaces, and the empty set of quote characters means that no word can hold a space. An
// empty line gives an empty list, like a program called without arguments.
render::ParsedOptions parse (char const* line)
{
    return render::parseOptions (juce::StringArray::fromTokens (line, " ", ""));
}

TEST (RenderOptions, DefaultsWithOnlyTheTwoFiles)
{
    auto const p = parse ("in.wav out.wav");
    ASSERT_TRUE (p.ok()) << p.error;
    auto const& o = p.options;
    EXPECT_EQ (o.input, "in.wav");
    EXPECT_EQ (o.output, "out.wav");
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_DOUBLE_EQ (o.reportMs, 33.0);
    EXPECT_FALSE (o.board || o.quiet || o.noTail || o.help);
    EXPECT_TRUE (o.settings.empty());
    // An empty name is how the parser says that the option was not given.
    EXPECT_TRUE (o.stateFile.isEmpty() && o.saveStateFile.isEmpty() && o.reportFile.isEmpty());
}

TEST (RenderOptions, EveryOptionInBothSpellings)
{
    // A value may be the next word or follow an '='. In --set=phOn=on the first '=' ends the
    // option's name and the second parts the ID from its value.
    auto const p = parse ("--board --quiet --no-tail --block 64 --report-ms=2.5 --state s.bin "
                          "--save-state=t.bin --report r.jsonl --set chMix=20 --set=phOn=on "
                          "--set chMode=a=b in.aif out.wav");
    ASSERT_TRUE (p.ok()) << p.error;
    auto const& o = p.options;
    EXPECT_TRUE (o.board && o.quiet && o.noTail);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_DOUBLE_EQ (o.reportMs, 2.5);
    EXPECT_EQ (o.stateFile, "s.bin");
    EXPECT_EQ (o.saveStateFile, "t.bin");
    EXPECT_EQ (o.reportFile, "r.jsonl");
    // Fatal, because the indexing below would otherwise run past the end.
    ASSERT_EQ (o.settings.size(), 3u);
    EXPECT_EQ (o.settings[0].first, "chMix");
    EXPECT_EQ (o.settings[0].second, "20");
    EXPECT_EQ (o.settings[1].first, "phOn");
    EXPECT_EQ (o.settings[1].second, "on");
    EXPECT_EQ (o.settings[2].second, "a=b");   // split at the first '=' only
    EXPECT_EQ (o.input, "in.aif");
    EXPECT_EQ (o.output, "out.wav");
}

// --at takes two words, the time and the setting; the first may also follow an '='.
TEST (RenderOptions, TimedChangesKeepTheirOrderAndTheirWords)
{
    auto const p = parse ("--at 1.5 mix=40 --at=0 phOn=on --at 1e-1 chMode=a=b in.wav out.wav");
    ASSERT_TRUE (p.ok()) << p.error;
    // The entries stand in the order typed, not sorted by time: 1.5, 0, 0.1.
    auto const& t = p.options.timed;
    ASSERT_EQ (t.size(), 3u);
    EXPECT_DOUBLE_EQ (t[0].seconds, 1.5);
    EXPECT_EQ (t[0].id, "mix");
    EXPECT_EQ (t[0].value, "40");
    // The two words are also kept as typed, joined by a space, beside the parsed values.
    EXPECT_EQ (t[0].text, "1.5 mix=40");
    EXPECT_DOUBLE_EQ (t[1].seconds, 0.0);
    EXPECT_EQ (t[1].id, "phOn");
    EXPECT_DOUBLE_EQ (t[2].seconds, 0.1);
    EXPECT_EQ (t[2].value, "a=b");
    EXPECT_TRUE (p.options.settings.empty());
    // The setting was taken as the second word of --at, so the first free word is still the input
    // file.
    EXPECT_EQ (p.options.input, "in.wav");
}

// No transport unless asked; --bar plays from there, and implies --play.
TEST (RenderOptions, TransportFromTempoPlayAndBar)
{
    // A bpm of 0 stands for no tempo given, and --play alone leaves it so. Tempos 20 and 999 and
    // bar 1e6 are the ends of their ranges and must be accepted.
    struct Case { char const* line; double bpm; bool play; double bar; };
    for (auto const& c : { Case { "in.wav out.wav", 0.0, false, 1.0 },
                           Case { "--bpm 90 in.wav out.wav", 90.0, false, 1.0 },
                           Case { "--play in.wav out.wav", 0.0, true, 1.0 },
                           Case { "--bpm=20 --play in.wav out.wav", 20.0, true, 1.0 },
                           Case { "--bar 2.5 --bpm 999 in.wav out.wav", 999.0, true, 2.5 },
                           Case { "--bar 1e6 in.wav out.wav", 0.0, true, 1.0e6 } })
    {
        auto const p = parse (c.line);
        ASSERT_TRUE (p.ok()) << c.line << ": " << p.error;
        EXPECT_EQ (p.options.bpm, c.bpm) << c.line;
        EXPECT_EQ (p.options.play, c.play) << c.line;
        EXPECT_EQ (p.options.startBar, c.bar) << c.line;
    }
}

TEST (RenderOptions, FilesMayComeFirstAndDashesEndOptions)
{
    // After the bare -- a word that starts with dashes is a file name, not an unknown option.
    auto const p = parse ("in.wav --block 1 -- --odd-name.wav");
    ASSERT_TRUE (p.ok()) << p.error;
    EXPECT_EQ (p.options.blockSize, 1);
    EXPECT_EQ (p.options.output, "--odd-name.wav");
}

TEST (RenderOptions, HelpNeedsNothingElse)
{
    // Help wins over what would otherwise be errors: missing files, or an unknown option after it.
    for (auto const* line : { "--help", "-h", "--help --bogus", "in.wav --help" })
    {
        auto const p = parse (line);
        EXPECT_TRUE (p.ok() && p.options.help) << line;
    }
}

TEST (RenderOptions, BadCommandLinesSayWhatIsWrong)
{
    // --at takes the next two words, so "--at 1 in.wav" swallows the input file and the error
    // quotes both, while at the end of the line only "1" is left to quote. A word that starts with
    // a dash can still be taken as a value, as -1 shows, and an empty value after '=' counts as
    // missing. 4.5e307 is a finite double, but four times it is above the largest one, about
    // 1.798e308.
    struct Case { char const* line; char const* mentions; };
    for (auto const& c : { Case { "", "input file and an output file" },
                           Case { "in.wav", "input file and an output file" },
                           Case { "a.wav b.wav c.wav", "too many" },
                           Case { "--bogus in.wav out.wav", "unknown option --bogus" },
                           Case { "-x in.wav out.wav", "unknown option -x" },
                           Case { "in.wav out.wav --block", "--block needs a value" },
                           Case { "--block 0 in.wav out.wav", "--block" },
                           Case { "--block 12.5 in.wav out.wav", "--block" },
                           Case { "--block 65537 in.wav out.wav", "--block" },
                           Case { "--block ten in.wav out.wav", "--block" },
                           Case { "--report-ms 0 in.wav out.wav", "--report-ms" },
                           Case { "--report-ms -3 in.wav out.wav", "--report-ms" },
                           Case { "--set chMix in.wav out.wav", "ID=VALUE" },
                           Case { "--set =5 in.wav out.wav", "ID=VALUE" },
                           Case { "--at -1 mix=40 in.wav out.wav", "--at expects a time in seconds (0 or more), got \"-1\"" },
                           Case { "--at soon mix=40 in.wav out.wav", "got \"soon\"" },
                           Case { "--at 1 in.wav out.wav", "--at expects SECONDS ID=VALUE, got \"1 in.wav\"" },
                           Case { "in.wav out.wav --at 1", "--at expects SECONDS ID=VALUE, got \"1\"" },
                           Case { "in.wav out.wav --at", "--at needs a value" },
                           Case { "--state= in.wav out.wav", "--state needs a value" },
                           Case { "--quiet=yes in.wav out.wav", "takes no value" },
                           Case { "--bpm 19.9 in.wav out.wav", "--bpm expects a tempo from 20 to 999, got \"19.9\"" },
                           Case { "--bpm 1000 in.wav out.wav", "--bpm expects a tempo" },
                           Case { "--bpm fast in.wav out.wav", "--bpm expects a tempo" },
                           Case { "--bar 0.5 in.wav out.wav", "--bar expects a bar number from 1 to 1000000, got \"0.5\"" },
                           // A song position past the bound freezes a synced effect, and then overflows.
                           Case { "--bar 1000000.5 in.wav out.wav", "--bar expects a bar number from 1 to 1000000, got \"1000000.5\"" },
                           Case { "--bar 1e300 in.wav out.wav", "got \"1e300\"" },
                           Case { "--bar 4.5e307 in.wav out.wav", "got \"4.5e307\"" },
                           Case { "--play=1 in.wav out.wav", "takes no value" } })
    {
        auto const p = parse (c.line);
        // Not fatal, so that one line wrongly accepted does not hide the results of the rest.
        EXPECT_FALSE (p.ok()) << c.line;
        EXPECT_TRUE (p.error.contains (c.mentions)) << c.line << " -> " << p.error;
        EXPECT_FALSE (p.error.containsChar ('\n')) << c.line;
    }
}

} // namespace
