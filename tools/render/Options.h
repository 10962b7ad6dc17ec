#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace render
{

// The last bar --bar may start from: far past any song, yet small enough that the song position
// in quarter notes still moves by a fraction of a sample. Much further the position stops moving
// (a synced effect freezes), and at 4.5e307 it overflows to infinity, which a plug-in takes as no
// position at all.
constexpr double highestBar = 1.0e6;

// A parameter change made while the render runs (--at).
struct TimedSetting
{
    double seconds = 0.0;           // into the input, 0 or more
    juce::String id, value;         // as for --set
    juce::String text;              // "SECONDS ID=VALUE" as typed, for messages
};

// Everything the command line can ask for.
struct Options
{
    juce::String input, output;
    std::vector<std::pair<juce::String, juce::String>> settings;   // (id, value text), in order given
    std::vector<TimedSetting> timed;                               // in order given
    bool board = false;
    juce::String preset;            // a factory preset's name or a preset file; implies board
    bool listPresets = false;       // print the factory presets, render nothing
    bool quiet = false;
    bool noTail = false;
    bool help = false;
    int blockSize = 512;
    double bpm = 0.0;               // the host's tempo; 0: none given (120 while playing)
    bool play = false;              // the host plays the song, from startBar
    double startBar = 1.0;          // 1 is the song's start; bars of 4/4
    juce::String stateFile, saveStateFile, reportFile;
    double reportMs = 33.0;
};

struct ParsedOptions
{
    Options options;
    juce::String error;   // one line; empty when the command line is good

    bool ok() const noexcept { return error.isEmpty(); }
};

// The arguments after the program name. Pure: reads no file and prints nothing.
ParsedOptions parseOptions (juce::StringArray const& args);

juce::String usageText();

// A path as typed on the command line: relative ones start from the working folder.
inline juce::File commandLineFile (juce::String const& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

} // namespace render
