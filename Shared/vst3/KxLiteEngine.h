#pragma once

#include "KxEngine.h"
#include "KxLite.h"

#include <memory>
#include <vector>

namespace kx
{

// Presents a full engine as an edition: every call that carries the edition's parameter values
// reaches the engine with all of its settings, built from the recipe.
class LiteEngine : public Engine
{
public:
    LiteEngine (Lite const& recipe, std::unique_ptr<Engine> board);
    ~LiteEngine() override;

    void prepare (double sampleRate, int maxBlockSize, int outputChannels) override;
    void process (juce::AudioBuffer<float>& buffer, float const* params, HostInfo const& host) override;
    double tailSeconds (float const* params) const override;
    int latencySamples() const override;
    int latencyHint (float const* params) override;
    void idle (float const* params) override;
    void report (juce::DynamicObject& out) override;
    void setSidechain (float const* left, float const* right) override;
    void message (juce::var const& msg) override;
    juce::String saveState() override;
    void restoreState (juce::String const& text) override;

    Engine& board() noexcept { return *boardEngine; }

private:
    Lite const recipe;
    std::unique_ptr<Engine> boardEngine;
    std::vector<float> blockSettings;   // audio thread only
    std::vector<float> idleSettings;    // message thread only
};

} // namespace kx
