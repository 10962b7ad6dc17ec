#pragma once

#include "KxParamSpec.h"

namespace kx
{

// How a continuous entry's range is spread over the host's 0..1 scale: logarithmic for
// frequencies and positive times, square law for times from zero, linear otherwise.
juce::NormalisableRange<float> hostRange (ParamSpec const& param);

// The host's text for a continuous value, without its unit: whole numbers from 100, one decimal
// from 10, two below.
juce::String valueToText (float value);

// A value typed by the user: the leading number, scaled by a "k" or by seconds typed into a
// millisecond entry (and the reverse), then limited to the entry's range.
float textToValue (ParamSpec const& param, juce::String const& text);

} // namespace kx
