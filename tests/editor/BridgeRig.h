/*
 * Stands in for everything around a kx::Bridge so that its tests can run without a window, a host
 * or real sound. A test builds a ShellProcessor, often from mixedKinds(), and puts a bridge
 * between it and a FakeView. What the bridge does then shows up in plain vectors: emitted events
 * and sizes in the view, parameter changes and gestures in the listener, messages in the engine.
 * The small functions at the end read the processor and JSON values back for comparison.
 */
#pragma once

#include "Shared/vst3/KxBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace bridgeRig
{

// The editor as the bridge sees it: what was emitted, and which sizes were asked for.
struct FakeView : kx::BridgeView
{
    // Kept in the order of emission. Copying a var that holds an object shares that object, so a
    // payload altered after emit would change here too.
    std::vector<std::pair<juce::String, juce::var>> emitted;
    std::vector<juce::Point<int>> sizes;

    void emit (juce::Identifier const& eventId, juce::var const& payload) override
    {
        emitted.emplace_back (eventId.toString(), payload);
    }

    void resizeTo (int width, int height) override { sizes.emplace_back (width, height); }
};

// The host's side: parameter changes and gestures as the processor reports them.
struct HostListener : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;   // index, normalised value
    std::vector<int> begun, ended;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }

    void audioProcessorChanged (juce::AudioProcessor*, ChangeDetails const&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.push_back (index); }
};

// An engine that keeps the messages it gets and reports two fixed keys.
struct MessageEngine : kx::Engine
{
    std::vector<juce::var> messages;

    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, float const*, kx::HostInfo const&) override {}
    int latencySamples() const override { return 0; }
    int latencyHint (float const*) override { return 0; }
    void setSidechain (float const*, float const*) override {}
    void message (juce::var const& msg) override { messages.push_back (msg); }

    void report (juce::DynamicObject& out) override
    {
        out.setProperty ("lfo", 0.25);
        out.setProperty ("resets", 3);
    }
};

// A description with one parameter of each kind, on the engine above.
inline kx::Config mixedKinds()
{
    kx::ParamSpec amount;
    amount.id = "amount";
    amount.name = "Amount";
    amount.min = 0.0f;
    amount.max = 100.0f;
    amount.defaultValue = 45.0f;
    amount.unit = "%";

    // The default of a pick is the index of its choice, so 2 selects "Hard" and a state record
    // shows it as the integer 2.
    auto mode = kx::ParamSpec::pick ("mode", "Mode", { "Soft", "Firm", "Hard" });
    mode.defaultValue = 2.0f;

    kx::ParamSpec on;
    on.id = "on";
    on.name = "On";
    on.kind = kx::ParamSpec::toggle;
    on.defaultValue = 1.0f;

    kx::Config config;
    config.params = { amount, mode, on };
    config.engineFactory = [] { return std::make_unique<MessageEngine>(); };
    return config;
}

// The cast is unchecked: the processor must have been built from a description whose factory makes
// a MessageEngine, as mixedKinds() does.
inline MessageEngine& engineOf (kx::ShellProcessor& processor)
{
    return static_cast<MessageEngine&> (processor.soundEngine());
}

// Gives the value in the parameter's own range, 45 for the default amount. The id must exist,
// because an unknown one yields a null pointer that is dereferenced here.
inline float plain (kx::ShellProcessor& processor, char const* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

// Text that does not parse gives a void var, not an error.
inline juce::var json (char const* text)
{
    return juce::JSON::parse (juce::String::fromUTF8 (text));
}

// Keys come in the order they were set, so comparing the lists also checks field order. Anything
// but an object gives an empty list.
inline juce::StringArray keysOf (juce::var const& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (auto const& property : o->getProperties())
            keys.add (property.name.toString());

    return keys;
}

} // namespace bridgeRig
