#pragma once

#include "KxEngine.h"
#include "KxParamSpec.h"
#include "KxPreset.h"

#include <functional>
#include <memory>
#include <vector>

namespace kx
{

// One edition of the product family. The shell is the same for every edition; this record is
// the whole difference.
struct Config
{
    int editorWidth = 900;
    int editorHeight = 660;
    std::vector<ParamSpec> params;
    juce::String bypassId = "bypass";
    bool engineBypass = false;   // the engine applies the bypass; otherwise the shell crossfades
    bool sidechain = false;
    bool wantsMidi = false;
    bool instrument = false;
    bool midiEffect = false;

    // The embedded page (resource table generated at build time).
    char const* const* resourceNames = nullptr;
    int resourceCount = 0;
    char const* (*getResource) (char const* name, int& size) = nullptr;
    char const* (*getResourceFilename) (char const* name) = nullptr;

    std::function<std::unique_ptr<Engine>()> engineFactory;

    // The presets that come with the edition, offered to hosts as its programs, and the folder
    // of the user's own (none when empty). An edition with neither has one unnamed program.
    std::vector<Preset> factoryPresets;
    juce::File userPresetFolder;

    bool hasPresets() const { return ! factoryPresets.empty() || userPresetFolder != juce::File(); }
};

// Declared by the shell, defined by the edition that an executable links.
Config describePlugin();

} // namespace kx
