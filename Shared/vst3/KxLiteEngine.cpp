#include "KxLiteEngine.h"

namespace kx
{

LiteEngine::LiteEngine (Lite const& r, std::unique_ptr<Engine> board)
    : recipe (r),
      boardEngine (std::move (board)),
      blockSettings (recipe.fixed.size(), 0.0f),
      idleSettings (recipe.fixed.size(), 0.0f)
{
}

// Members go in reverse order: the scratch arrays, the board, then the recipe.
LiteEngine::~LiteEngine() = default;

void LiteEngine::prepare (double sampleRate, int maxBlockSize, int outputChannels)
{
    boardEngine->prepare (sampleRate, maxBlockSize, outputChannels);
}

void LiteEngine::process (juce::AudioBuffer<float>& buffer, float const* params, HostInfo const& host)
{
    recipe.build (params, blockSettings.data());
    boardEngine->process (buffer, blockSettings.data(), host);
}

// Called from the host's queries, never from the audio callback: a fresh array each time keeps
// it clear of both the audio thread's and the timer's.
double LiteEngine::tailSeconds (float const* params) const
{
    std::vector<float> settings (recipe.fixed.size());
    recipe.build (params, settings.data());
    return boardEngine->tailSeconds (settings.data());
}

int LiteEngine::latencySamples() const
{
    return boardEngine->latencySamples();
}

int LiteEngine::latencyHint (float const* params)
{
    std::vector<float> settings (recipe.fixed.size());
    recipe.build (params, settings.data());
    return boardEngine->latencyHint (settings.data());
}

void LiteEngine::idle (float const* params)
{
    recipe.build (params, idleSettings.data());
    boardEngine->idle (idleSettings.data());
}

void LiteEngine::report (juce::DynamicObject& out) { boardEngine->report (out); }
void LiteEngine::setSidechain (float const* left, float const* right) { boardEngine->setSidechain (left, right); }
void LiteEngine::message (juce::var const& msg) { boardEngine->message (msg); }
juce::String LiteEngine::saveState() { return boardEngine->saveState(); }
void LiteEngine::restoreState (juce::String const& text) { boardEngine->restoreState (text); }

} // namespace kx
