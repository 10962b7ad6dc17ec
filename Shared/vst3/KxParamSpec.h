#pragma once

#include <juce_core/juce_core.h>

namespace kx
{

// One parameter of a description: what the host sees, and how its range is spread over 0..1.
struct ParamSpec
{
    enum Kind : int { continuous = 0, choice = 1, toggle = 2 };
    enum Mapping : int { fromUnit = 0, linear = 1, logarithmic = 2, time = 3, decibel = 4 };

    juce::String id;
    juce::String name;
    int kind = continuous;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    juce::StringArray choices;
    juce::String unit;
    int mappingCode = fromUnit;

    // A choice entry; the last argument is accepted for the series' call shape and has no effect.
    static ParamSpec pick (juce::String const& id, juce::String const& name,
                           juce::StringArray const& choices, int unused = 0);

    // The mapping in force: the code (or the one its unit implies), falling back to linear where
    // the range cannot carry it.
    int mapping() const;

    bool isSwitch() const noexcept { return kind == toggle; }
    bool isChoice() const noexcept { return kind == choice; }
};

} // namespace kx
