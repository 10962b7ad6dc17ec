#pragma once

#include "KxHostInfo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace kx
{

// The sound engine behind the shell. The shell knows sound only through these operations; the
// slot order is part of the contract, so new operations go after the last one.
//
// Every `float const*` is the parameter snapshot: one plain value per parameter of the edition's
// description, in description order (a switch is on above 0.5). It is valid during the call only
// and may be null when the description has no parameters.
//
// Threads: process, setSidechain and processMidi run on the audio thread and must not lock, wait,
// allocate or throw; the rest run on the message thread.
class Engine
{
public:
    virtual ~Engine() = default;

    virtual void prepare (double sampleRate, int maxBlockSize, int outputChannels) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, float const* params, HostInfo const& host) = 0;
    virtual double tailSeconds (float const* params) const { juce::ignoreUnused (params); return 0.0; }
    virtual int latencySamples() const = 0;
    virtual int latencyHint (float const* params) = 0;
    virtual void idle (float const* params) { juce::ignoreUnused (params); }
    virtual void report (juce::DynamicObject& out) = 0;
    virtual void setSidechain (float const* left, float const* right) = 0;
    virtual void message (juce::var const& msg) = 0;
    virtual juce::String saveState() { return {}; }
    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, float const* params, HostInfo const& host)
    {
        juce::ignoreUnused (midi, numSamples, params, host);
    }
    virtual void restoreState (juce::String const& text) { juce::ignoreUnused (text); }
};

} // namespace kx
