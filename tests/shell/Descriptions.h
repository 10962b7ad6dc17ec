/*
 * Builds processor descriptions around a RecordingEngine and gives tests access to that engine and
 * to parameters in plain units. A test passes specs to effect(), constructs a processor from the
 * result, then drives and inspects it through the other helpers.
 */
#pragma once

#include "RecordingEngine.h"

#include "Shared/vst3/KxShellProcessor.h"

// Small descriptions for the shell's tests, each with a recording engine.
namespace descriptions
{

inline kx::ParamSpec knob (char const* id, float min, float max, float def, char const* unit = "",
                           int mapping = kx::ParamSpec::fromUnit)
{
    kx::ParamSpec s;
    s.id = id;
    s.name = juce::String (id).toUpperCase();
    s.min = min;
    s.max = max;
    s.defaultValue = def;
    s.unit = unit;
    s.mappingCode = mapping;
    return s;
}

inline kx::ParamSpec toggle (char const* id, float def = 0.0f)
{
    kx::ParamSpec s;
    s.id = id;
    s.name = juce::String (id).toUpperCase();
    s.kind = kx::ParamSpec::toggle;
    s.defaultValue = def;
    return s;
}

inline kx::Config effect (std::vector<kx::ParamSpec> params = {})
{
    kx::Config c;
    // Counted before the move empties params; the engine needs it to know how many floats a
    // snapshot holds.
    auto const count = (int) params.size();
    c.params = std::move (params);
    c.engineFactory = [count] { return std::make_unique<RecordingEngine> (count); };
    return c;
}

inline RecordingEngine& engineOf (kx::ShellProcessor& processor)
{
    // The cast is unchecked, so the processor must come from an effect() description.
    return static_cast<RecordingEngine&> (processor.soundEngine());
}

inline void setPlain (kx::ShellProcessor& processor, char const* id, float value)
{
    auto* p = processor.parameters().getParameter (id);
    // The host call takes 0..1: 20 on a linear 0..100 knob goes in as 0.2.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline float plain (kx::ShellProcessor& processor, char const* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

} // namespace descriptions
