#pragma once

#include "Shared/vst3/KxShell.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Whatever reached the processor, each parameter holds a number within its range. The parameters'
// values are looked up once, for targets that check after every message.
class ParameterRanges
{
public:
    explicit ParameterRanges (kx::ShellProcessor& processor)
    {
        for (auto const& param : processor.description().params)
        {
            auto const top = param.isChoice() ? (float) (param.choices.size() - 1) : param.isSwitch() ? 1.0f : param.max;
            auto const bottom = param.isChoice() || param.isSwitch() ? 0.0f : param.min;
            ranges.push_back ({ processor.parameters().getRawParameterValue (param.id), bottom, top,
                                "every parameter a number in its range: " + param.id.toStdString() });
        }
    }

    void require() const
    {
        for (auto const& range : ranges)
        {
            auto const value = range.value->load();
            fuzz::require (std::isfinite (value) && value >= range.bottom && value <= range.top, range.promise.c_str());
        }
    }

private:
    struct Range
    {
        std::atomic<float> const* value;
        float bottom, top;
        std::string promise;
    };

    std::vector<Range> ranges;
};

inline void requireParametersInRange (kx::ShellProcessor& processor)
{
    ParameterRanges (processor).require();
}

} // namespace fuzz
