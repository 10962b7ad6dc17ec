#pragma once

#include "Renderer.h"

// Renders IN to OUT with the mix fully dry and no tail, collecting the warnings: the output is then
// the input as the reader read it, which is what the reader's tests compare.
inline render::Outcome renderDry (juce::String const& in, juce::String const& out, juce::StringArray& warnings)
{
    render::Options o;
    o.input = in;
    o.output = out;
    o.settings = { { "mix", "0" } };
    o.noTail = true;
    render::Hooks hooks;
    hooks.warning = [&warnings] (juce::String const& w) { warnings.add (w); };
    return render::run (o, hooks);
}
