#include "Options.h"

#include "NumberText.h"

namespace render
{
namespace
{

constexpr int maxBlockSize = 65536;

bool takesValue (juce::String const& name)
{
    return juce::StringArray { "--set", "--block", "--report-ms", "--state", "--save-state", "--report" }
        .contains (name);
}

} // namespace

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
        bool const inlineValue = arg.containsChar ('=');

        if (name == "--help" || name == "-h")
        {
            o.help = true;   // nothing else matters then
            return parsed;
        }

        bool* const flag = name == "--board"     ? &o.board
                         : name == "--quiet"     ? &o.quiet
                         : name == "--no-tail"   ? &o.noTail
                                                 : nullptr;
        if (flag != nullptr)
        {
            if (inlineValue)
                return fail (name + " takes no value");
            *flag = true;
            continue;
        }

        if (! takesValue (name))
            return fail ("unknown option " + name + " (try --help)");

        juce::String value;
        if (inlineValue)
            value = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < args.size())
            value = args[++i];

        if (value.isEmpty())
            return fail (name + " needs a value");

        if (name == "--set")
        {
            auto const id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty())
                return fail ("--set expects ID=VALUE, got \"" + value + "\"");
            o.settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false).trim());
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
            if (! ms || *ms <= 0.0)
                return fail ("--report-ms expects a positive number of milliseconds, got \"" + value + "\"");
            o.reportMs = *ms;
        }
        else if (name == "--state")
            o.stateFile = value;
        else if (name == "--save-state")
            o.saveStateFile = value;
        else
            o.reportFile = value;
    }

    if (files.size() < 2)
        return fail ("expected an input file and an output file (try --help)");
    if (files.size() > 2)
        return fail ("too many file names: " + files.joinIntoString (" "));

    o.input = files[0];
    o.output = files[1];
    return parsed;
}

juce::String usageText()
{
    return "usage: tandrel-render [options] IN OUT\n"
           "\n"
           "Processes IN (WAV, AIFF or FLAC; mono or stereo) exactly as a host plays it and writes\n"
           "OUT as a stereo 32-bit float WAV at the same rate, lined up with the input.\n"
           "\n"
           "  --set ID=VALUE      set a parameter (repeatable): a plain value in its own unit; a\n"
           "                      switch takes 0/1/on/off/true/false, a choice its label or index\n"
           "  --board             render with the full board (every setting) instead of the edition\n"
           "  --block N           block size in samples (default 512)\n"
           "  --state FILE        load a saved state before rendering (--set applies after it)\n"
           "  --save-state FILE   write the state after rendering\n"
           "  --report FILE       the engine's report as one JSON object per line, \"t\" (seconds\n"
           "                      of audio processed) first\n"
           "  --report-ms MS      report interval in milliseconds of audio (default 33)\n"
           "  --no-tail           stop at the end of the input instead of rendering the tail\n"
           "  --quiet             no progress bar and no summary\n"
           "  --help              this text\n"
           "\n"
           "Exit status: 0 done, 1 input or output error, 2 usage error.\n";
}

} // namespace render
