#pragma once

#include "Shared/vst3/KxShell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{

// A broken promise: say which, and abort so that libFuzzer keeps the input that broke it.
inline void require (bool holds, char const* promise)
{
    if (! holds)
    {
        std::fprintf (stderr, "broken: %s\n", promise);
        std::abort();
    }
}

// Whatever reached the processor, each parameter holds a number within its range.
inline void requireParametersInRange (kx::ShellProcessor& processor)
{
    for (auto const& param : processor.description().params)
    {
        auto const value = processor.parameters().getRawParameterValue (param.id)->load();
        auto const top = param.isChoice() ? (float) (param.choices.size() - 1) : param.isSwitch() ? 1.0f : param.max;
        auto const bottom = param.isChoice() || param.isSwitch() ? 0.0f : param.min;
        require (std::isfinite (value) && value >= bottom && value <= top,
                 ("every parameter a number in its range: " + param.id).toRawUTF8());
    }
}

} // namespace fuzz
