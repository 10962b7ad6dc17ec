#pragma once

#include "Shared/vst3/KxParamSpec.h"

#include <vector>

namespace render
{

// A parameter value typed by the user, resolved against a description's parameter list.
struct Assignment
{
    int index = -1;          // position in the list
    float plain = 0.0f;      // in the parameter's own unit; a choice's index; 0 or 1 for a switch
    juce::String warning;    // set when the value was brought into range
    juce::String error;      // set when the id is unknown or the text is not a value

    bool ok() const noexcept { return error.isEmpty(); }
};

// A change made while rendering (--at).
struct TimedAssignment
{
    double seconds = 0.0;    // into the input
    Assignment assignment;
    juce::String text;       // "SECONDS ID=VALUE" as typed, for messages
};

// id is matched exactly. A continuous parameter takes a number (clamped to its range); a switch
// takes 0, 1, on, off, true or false; a choice takes its label in any case, or its index (clamped).
Assignment assign (std::vector<kx::ParamSpec> const& params, juce::String const& id, juce::String const& text);

} // namespace render
