#pragma once

#include "KxParamSpec.h"
#include "KxPreset.h"

#include <vector>

namespace kx::presetFormat
{

// The preset files, in JSON: a set is { "presets": [ ENTRY, ... ] }, a user preset is one ENTRY,
// { "name": ..., "group": ..., "settings": { ID: VALUE, ... } }. A preset starts from every
// parameter's default with every switch off, then takes its settings: a number for a knob (inside
// its range), 0 or 1 (or true/false) for a switch, a choice's label or index. Nothing else is
// accepted: an unknown id or key, a value out of range, two presets of one name, nesting deeper
// than the format has, a text over the size limit. The host's bypass switch (`bypassId`) is no
// preset's business: a file naming it is refused, a preset written out leaves it out, and its slot
// in a preset's values is never applied.

constexpr int maxSetBytes = 256 * 1024;   // a factory set of a few hundred presets
constexpr int maxEntryBytes = 16 * 1024;  // one preset: a few dozen settings
constexpr int maxNameLength = 64;         // characters

struct Parsed
{
    std::vector<Preset> presets;
    juce::String error;   // one line naming what is wrong; empty when the text is good

    bool ok() const noexcept { return error.isEmpty(); }
};

Parsed parseSet (juce::String const& text, std::vector<ParamSpec> const& params, juce::String const& bypassId);
Parsed parseEntry (juce::String const& text, std::vector<ParamSpec> const& params, juce::String const& bypassId);

// The values a preset starts from before its settings.
std::vector<float> baseValues (std::vector<ParamSpec> const& params);

// A preset as one ENTRY, every parameter but the bypass written (choices by label), as parseEntry
// reads it back.
juce::String entryText (Preset const& preset, std::vector<ParamSpec> const& params, juce::String const& bypassId);

// Why a name cannot be a preset's, or empty when it can: it must hold a visible character, no
// control character, and at most maxNameLength characters.
juce::String nameProblem (juce::String const& name);

} // namespace kx::presetFormat
