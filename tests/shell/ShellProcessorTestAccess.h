#pragma once

#include "Shared/vst3/KxShellProcessor.h"

namespace kx
{

// Runs the processor's 50 ms timer work at once, so that no test waits for a clock.
struct ShellProcessorTestAccess
{
    static void runTimer (ShellProcessor& processor) { processor.timerCallback(); }
};

} // namespace kx
