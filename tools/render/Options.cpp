/*
 * Turns the command line into an Options value in one left-to-right pass, and holds the help text.
 * The first mistake ends the pass with its message. Checks that concern the whole line, such as
 * the number of files, wait until the loop is done. Parameter ids, preset names and paths are only
 * stored here, since checking them takes a parameter list or the disk.
 */
#include "Options.h"

#include "NumberText.h"

#include <optional>

namespace render
{
namespace
{

constexpr int maxBlockSize = 65536;
constexpr double lowestBpm = 20.0, highestBpm = 999.0;   // what the board follows

bool takesValue (juce::String const& name)
{
    // A name listed here also needs its own branch in parseOptions: the last branch there takes
    // whatever is left, so without one the value would land in reportFile.
    return juce::StringArray { "--set", "--at", "--block", "--report-ms", "--state", "--save-state", "--report",
                               "--bpm", "--bar", "--preset" }
        .contains (name);
}

// "ID=VALUE" split at its first '=', both trimmed; nothing when there is no '=' or no id.
std::optional<std::pair<juce::String, juce::String>> splitSetting (juce::String const& text)
{
    // Without an '=' this yields the whole text, hence the separate test for one below. Only the
    // first '=' splits: "a = b=c" gives "a" and "b=c", and "a=" passes with an empty value.
    auto const id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (! text.containsChar ('=') || id.isEmpty())
        return std::nullopt;
    return std::pair { id, text.fromFirstOccurrenceOf ("=", false, false).trim() };
}

} // namespace

// Single-valued options may be repeated and the last one wins, while --set and --at pile up in
// order. Check ok() before using the options: after an error they hold only what was read so far.
ParsedOptions parseOptions (juce::StringArray const& args)
{
    ParsedOptions parsed;
    auto& o = parsed.options;
    juce::StringArray files;

    auto fail = [&parsed] (juce::String const& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        auto const& arg = args[i];

        if (arg == "--")
        {
            // Everything after "--" is a file name, so a file called "-x.wav" can be given.
            for (++i; i < args.size(); ++i)
                files.add (args[i]);
            break;
        }

        if (arg == "-" || ! arg.startsWith ("-"))
        {
            files.add (arg);
            continue;
        }

        // "--name=value" and "--name value" are both accepted.
        auto const name = arg.upToFirstOccurrenceOf ("=", false, false);
        // Kept apart from the value, so that "--block=" counts as an empty value and does not take
        // the next argument.
        bool const inlineValue = arg.containsChar ('=');

        // Leaves before the file count is checked, so --help works alone; a mistake in an earlier
        // argument is still reported instead.
        if (name == "--help" || name == "-h")
        {
            o.help = true;   // nothing else matters then
            return parsed;
        }

        bool* const flag = name == "--board"     ? &o.board
                         : name == "--quiet"     ? &o.quiet
                         : name == "--no-tail"   ? &o.noTail
                         : name == "--play"      ? &o.play
                         : name == "--list-presets" ? &o.listPresets
                                                 : nullptr;
        if (flag != nullptr)
        {
            // So "--quiet=0" is refused rather than switching quiet on.
            if (inlineValue)
                return fail (name + " takes no value");
            *flag = true;
            continue;
        }

        if (! takesValue (name))
            return fail ("unknown option " + name + " (try --help)");

        juce::String value;
        // Only the first '=' ends the name: "--set=gain=3" gives the value "gain=3". The separate
        // form takes the next argument whatever it looks like, so a value may start with '-'.
        if (inlineValue)
            value = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < args.size())
            value = args[++i];

        if (value.isEmpty())
            return fail (name + " needs a value");

        if (name == "--set")
        {
            auto const setting = splitSetting (value);
            if (! setting)
                return fail ("--set expects ID=VALUE, got \"" + value + "\"");
            o.settings.push_back (*setting);
        }
        else if (name == "--at")
        {
            // Two words: the time, then the setting.
            auto const seconds = parseNumber (value);
            if (! seconds || *seconds < 0.0)
                return fail ("--at expects a time in seconds (0 or more), got \"" + value + "\"");
            // The setting is read without moving i, so that the message below can still quote it.
            // With "--at 2.5 gain=3", i stands on "2.5" here; "--at=2.5 gain=3" works too, since
            // its setting is also the next argument.
            auto const setting = i + 1 < args.size() ? splitSetting (args[i + 1]) : std::nullopt;
            if (! setting)
                return fail ("--at expects SECONDS ID=VALUE, got \"" + value
                             + (i + 1 < args.size() ? " " + args[i + 1] : juce::String()) + "\"");
            ++i;
            o.timed.push_back ({ *seconds, setting->first, setting->second, value + " " + args[i] });
        }
        else if (name == "--block")
        {
            auto const n = parseInteger (value, 1, maxBlockSize);
            if (! n)
                return fail ("--block expects a whole number from 1 to " + juce::String (maxBlockSize)
                             + ", got \"" + value + "\"");
            o.blockSize = *n;
        }
        else if (name == "--report-ms")
        {
            auto const ms = parseNumber (value);
            // The renderer divides by the interval this gives, so zero must not get through.
            if (! ms || *ms <= 0.0)
                return fail ("--report-ms expects a positive number of milliseconds, got \"" + value + "\"");
            o.reportMs = *ms;
        }
        else if (name == "--bpm")
        {
            auto const bpm = parseNumber (value);
            // The message spells out the limits, as usageText() does; change them together with
            // lowestBpm and highestBpm. Refusing 0 leaves a bpm of 0 free to mean that none was
            // given.
            if (! bpm || *bpm < lowestBpm || *bpm > highestBpm)
                return fail ("--bpm expects a tempo from 20 to 999, got \"" + value + "\"");
            o.bpm = *bpm;
        }
        else if (name == "--bar")
        {
            auto const bar = parseNumber (value);
            if (! bar || *bar < 1.0 || *bar > highestBar)
                return fail ("--bar expects a bar number from 1 to " + juce::String ((int) highestBar)
                             + ", got \"" + value + "\"");
            o.startBar = *bar;
            o.play = true;
        }
        else if (name == "--preset")
        {
            o.preset = value;
            // Presets are looked up in the edition the renderer builds, and this makes it the full
            // one.
            o.board = true;
        }
        else if (name == "--state")
            o.stateFile = value;
        else if (name == "--save-state")
            o.saveStateFile = value;
        else
            o.reportFile = value;
    }

    // Tested after the loop, so the flag may stand anywhere, and before the file count, which
    // would refuse a line without files.
    if (o.listPresets)
        return files.isEmpty() ? parsed : fail ("--list-presets takes no files");
    if (files.size() < 2)
        return fail ("expected an input file and an output file (try --help)");
    if (files.size() > 2)
        return fail ("too many file names: " + files.joinIntoString (" "));

    o.input = files[0];
    o.output = files[1];
    return parsed;
}

// Defaults and limits are typed out by hand: 512, 33 and 1000000 repeat blockSize, reportMs and
// highestBar from Options.h and do not follow them.
juce::String usageText()
{
    return "usage: tandrel-render [options] IN OUT\n"
           "\n"
           "Processes IN (WAV, AIFF or FLAC; mono or stereo) exactly as a host plays it and writes\n"
           "OUT as a stereo 32-bit float WAV at the same rate, lined up with the input, then the\n"
           "tail: until the output has stayed below -120 dB for 100 ms (at most 30 s).\n"
           "\n"
           "  --set ID=VALUE      set a parameter (repeatable): a plain value in its own unit; a\n"
           "                      switch takes 0/1/on/off/true/false, a choice its label or index\n"
           "  --at SECONDS ID=VALUE\n"
           "                      change a parameter while rendering (repeatable), as a host's\n"
           "                      automation does: at the first block boundary at or after\n"
           "                      SECONDS into the input (at 0, from the start as --set does);\n"
           "                      changes due together apply in the order given\n"
           "  --board             render with the full board (every setting) instead of the edition\n"
           "  --preset NAME|FILE  start from a factory preset (by its name) or a user preset file,\n"
           "                      with the full board; after --state, before --set\n"
           "  --list-presets      list the factory presets (name, tab, group) and render nothing\n"
           "  --block N           block size in samples (default 512)\n"
           "  --state FILE        load a saved state before rendering (--set applies after it)\n"
           "  --save-state FILE   write the state after rendering\n"
           "  --report FILE       the engine's report as one JSON object per line, \"t\" (seconds\n"
           "                      of audio processed) first\n"
           "  --report-ms MS      report interval in milliseconds of audio (default 33)\n"
           "  --bpm N             the host's tempo, 20 to 999 (default: none, so the board uses its\n"
           "                      tempo setting; 120 while playing)\n"
           "  --play              the host plays the song from bar 1 (4/4), so that synced\n"
           "                      effects lock to its beat\n"
           "  --bar N             play from bar N instead (1 to 1000000, may be fractional: 2.5 is\n"
           "                      half way into bar 2); implies --play\n"
           "  --no-tail           stop at the end of the input instead of rendering the tail\n"
           "  --quiet             no progress bar and no summary\n"
           "  --help              this text\n"
           "\n"
           "Exit status: 0 done, 1 input or output error, 2 usage error.\n";
}

} // namespace render
