#pragma once

#include "Options.h"

namespace render
{

struct PathCheck
{
    juce::String error;        // one line; empty when the paths are fine
    bool usage = false;        // the command line names one file for two jobs

    bool ok() const noexcept { return error.isEmpty(); }
};

// Before anything is read or written: OUT, --report and --save-state must be three different
// files, none of them IN (compared as resolved paths, and as the same file on disk where it
// exists), and an output that exists already must be a regular file.
PathCheck checkOutputPaths (Options const& options);

} // namespace render
