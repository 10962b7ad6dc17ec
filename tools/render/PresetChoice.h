#pragma once

#include "Shared/vst3/KxConfig.h"

#include <optional>

namespace render
{

// What --preset names: a factory preset of the edition by its name, else a user preset file.
struct PresetChoice
{
    std::optional<kx::Preset> preset;
    juce::String error;      // one line, when there is no preset
    bool usage = false;      // the error is the command line's, not a file's
};

PresetChoice choosePreset (kx::Config const& edition, juce::String const& nameOrFile);

// --list-presets: one line per factory preset, "NAME<tab>GROUP", in the set's order.
juce::String presetListing (kx::Config const& edition);

} // namespace render
