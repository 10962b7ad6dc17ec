#pragma once

#include "Options.h"

#include <functional>

namespace render
{

// How a render ended. Nothing is written at the output path unless it succeeded.
struct Outcome
{
    enum class Status { done, fileError, usageError };

    Status status = Status::done;
    juce::String error;             // one line, when not done
    double audioSeconds = 0.0;      // length of the output
    double secondsTaken = 0.0;
    int latencySamples = 0;         // taken off the start
    juce::int64 tailSamples = 0;    // rendered after the input

    bool ok() const noexcept { return status == Status::done; }
    int exitCode() const noexcept { return status == Status::done ? 0 : status == Status::fileError ? 1 : 2; }
};

// What the caller wants to hear while it runs; either may be left empty.
struct Hooks
{
    std::function<void (juce::String const&)> warning;
    std::function<void (double)> progress;   // share done, 0 to 1, after every block
};

// Runs IN through a fresh processor as a host would and writes OUT (and the optional state and
// report files). Never exits and never prints.
Outcome run (Options const& options, Hooks const& hooks = {});

} // namespace render
