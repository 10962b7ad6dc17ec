// tandrel-render: files through the processor offline, as a host would play them.

#include "Options.h"
#include "PresetChoice.h"
#include "Renderer.h"
#include "SignalCleanup.h"

#include "tandrel/full/Edition.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{

void printLine (juce::String const& text)
{
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
}

// A bar redrawn in place, only when it moves.
class ProgressBar
{
public:
    void show (double done)
    {
        auto const filled = (int) (done * width);
        auto const percent = (int) (done * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        std::fprintf (stderr, "\r[%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (" ", width - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

    // Ends the bar's line, so that a message can follow on a line of its own.
    void finish()
    {
        if (lastPercent >= 0)
            std::fprintf (stderr, "\n");
        lastPercent = -1;
    }

private:
    static constexpr int width = 40;
    int lastPercent = -1;
};

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    auto const parsed = render::parseOptions (args);
    if (! parsed.ok())
    {
        printLine ("tandrel-render: " + parsed.error);
        return 2;
    }
    auto const& options = parsed.options;
    if (options.help)
    {
        std::fputs (render::usageText().toRawUTF8(), stdout);
        return 0;
    }

    if (options.listPresets)
    {
        std::fputs (render::presetListing (tandrel::full::edition()).toRawUTF8(), stdout);
        return 0;
    }

    // A stopped render leaves no temporary file behind; a file grown past the size limit fails
    // its write (and the render, cleanly) instead of ending the program.
    render::signalcleanup::install();
    std::signal (SIGXFSZ, SIG_IGN);

    // The processor's parameter tree and timer expect the framework to be running.
    juce::ScopedJuceInitialiser_GUI framework;

    ProgressBar bar;
    render::Hooks hooks;
    hooks.warning = [&bar] (juce::String const& text)
    {
        bar.finish();
        printLine ("tandrel-render: warning: " + text);
    };
    if (! options.quiet && ::isatty (STDERR_FILENO))
        hooks.progress = [&bar] (double done) { bar.show (done); };

    auto const outcome = render::run (options, hooks);
    bar.finish();

    if (! outcome.ok())
    {
        printLine ("tandrel-render: " + outcome.error);
        return outcome.exitCode();
    }

    if (! options.quiet)
        printLine (juce::String (outcome.audioSeconds, 2) + " s of audio in " + juce::String (outcome.secondsTaken, 2)
                   + " s (" + juce::String (outcome.audioSeconds / juce::jmax (outcome.secondsTaken, 1.0e-6), 1)
                   + "x real time)");
    return 0;
}
