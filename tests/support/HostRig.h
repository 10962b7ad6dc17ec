#pragma once

#include "Shared/vst3/KxShell.h"
#include "tandrel/full/Edition.h"
#include "tandrel/lite/Edition.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace hostRig
{

// The Lite as shipped, or the full edition: every one of the board's settings a host parameter.
enum class Board { edition, full };

inline std::unique_ptr<kx::ShellProcessor> makeProcessor (Board board)
{
    return std::make_unique<kx::ShellProcessor> (board == Board::full ? tandrel::full::edition()
                                                                      : tandrel::lite::edition());
}

inline char const* nameOf (Board board) { return board == Board::full ? "board" : "edition"; }

// As a host prepares: rate and block size first, then prepareToPlay.
inline void prepare (juce::AudioProcessor& processor, double rate, int maxBlock)
{
    processor.setRateAndBufferSizeDetails (rate, maxBlock);
    processor.prepareToPlay (rate, maxBlock);
}

// A VST3's program list is chosen through a parameter of the framework's, "Program", after the
// edition's own: moving it loads a preset over every setting, which no automation of the settings
// does, so the rigs leave it alone.
inline bool choosesProgram (juce::AudioProcessorParameter const& parameter)
{
    return parameter.getName (64) == "Program";
}

// A host's automation: every parameter is written every block. Knobs wander and now and then
// jump; switches and choices mostly hold and sometimes change. The same seed gives the same moves.
class Automation
{
public:
    explicit Automation (juce::int64 seed) : random (seed) {}

    void step (juce::AudioProcessor& processor)
    {
        auto const& parameters = processor.getParameters();
        values.resize ((size_t) parameters.size(), 0.5f);

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];
            if (choosesProgram (*parameter))
                continue;
            auto& v = values[(size_t) i];
            auto const discrete = parameter->isDiscrete() || parameter->isBoolean();

            if (discrete)
                v = random.nextInt (20) == 0 ? random.nextFloat() : v;
            else
                v = random.nextInt (50) == 0 ? random.nextFloat()
                                             : juce::jlimit (0.0f, 1.0f, v + 0.05f * (random.nextFloat() - 0.5f));

            // As a host's wrapper passes a change on: the value, then the listeners.
            parameter->setValue (v);
            parameter->sendValueChangedMessageToListeners (v);
        }
    }

private:
    juce::Random random;
    std::vector<float> values;
};

// Music-like test input within full scale: two drifting tones and some noise, a different mix on
// each side. `t` counts samples from the start of the stream.
class Source
{
public:
    explicit Source (double sampleRate) : rate (sampleRate) {}

    void fill (juce::AudioBuffer<float>& buffer, int n)
    {
        for (int i = 0; i < n; ++i, ++t)
        {
            auto const s = (double) t / rate;
            auto const tones = 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 3.0 * std::sin (0.7 * s)) * s)
                             + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * s);
            buffer.setSample (0, i, (float) (tones + 0.3 * (noise.nextFloat() - 0.5f)));
            buffer.setSample (1, i, (float) (0.8 * tones - 0.3 * (noise.nextFloat() - 0.5f)));
        }
    }

private:
    double rate;
    juce::int64 t = 0;
    juce::Random noise { 7 };
};

} // namespace hostRig
