#pragma once

#include "KxEngine.h"
#include "KxParamSpec.h"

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
};

// Declared by the shell, defined by the edition that an executable links.
Config describePlugin();

} // namespace kx
