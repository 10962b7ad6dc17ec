#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kx
{

// One named set of every parameter's value, in the description's order (plain values: a knob in
// its unit, a choice's index, 0 or 1 for a switch).
struct Preset
{
    juce::String name;
    juce::String group;
    std::vector<float> values;
    bool user = false;   // saved by the user, not one that comes with the plug-in
};

} // namespace kx
