#pragma once

#include "KxEngine.h"
#include "KxFxFrame.h"

namespace kx::fx
{

// Seconds on the platform's monotonic high-resolution clock.
inline double monotonicSeconds() noexcept
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks());
}

// The shell's view of an effect on the frame: the engine interface over a frame that knows
// nothing of the host. The host's buffer becomes plain channels, the frame's meter the report's
// keys, and the page's messages go to the hooks below.
class Processor : public Engine
{
public:
    // `core` is built before this and outlives it: a derived engine holds it in a base of its own
    // that comes first.
    explicit Processor (Frame& core);

    void prepare (double sampleRate, int maxBlockSize, int outputChannels) override;
    void process (juce::AudioBuffer<float>& buffer, float const* settings, HostInfo const& host) override;
    int latencySamples() const override;
    int latencyHint (float const* settings) override;
    void report (juce::DynamicObject& out) override;
    void setSidechain (float const* left, float const* right) override;
    void message (juce::var const& msg) override;

protected:
    // On the message thread: the engine's own report keys after the frame's, and the page's
    // messages.
    virtual void extra (juce::DynamicObject& out) { juce::ignoreUnused (out); }
    virtual void faceSetting (juce::String const& key, juce::var const& value) { juce::ignoreUnused (key, value); }
    virtual void other (juce::var const& msg) { juce::ignoreUnused (msg); }

private:
    Frame& core;
};

} // namespace kx::fx
