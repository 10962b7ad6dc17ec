/*
 * Builds stereo test signals, plays them through a hosted plug-in in uneven blocks and measures
 * how far two results lie apart. The player copies its input and lets the instance overwrite that
 * copy window by window, so one input serves several runs. The instance must be prepared
 * beforehand for the largest block drawn.
 */
#include "Playing.h"

#include "support/AudioAllocations.h"
#include "support/HostRig.h"

#include <cmath>

namespace hosts
{

juce::AudioBuffer<float> testInput (double sampleRate, int length)
{
    juce::AudioBuffer<float> input (2, length);
    hostRig::Source (sampleRate).fill (input, length);
    return input;
}

juce::AudioBuffer<float> sine (double sampleRate, int length, double hz, float level)
{
    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
    {
        auto const s = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
        input.setSample (0, i, s);
        input.setSample (1, i, s);
    }
    return input;
}

juce::AudioBuffer<float> play (Instance& instance, juce::AudioBuffer<float> const& input, BlockSizes sizes,
                               std::function<void (int)> const& beforeBlock, std::vector<int>* allocations)
{
    auto output = input;
    for (int position = 0; position < input.getNumSamples();)
    {
        // The last block is cut to what is left: a draw of 300 with 100 samples to go plays 100.
        auto const n = juce::jmin (sizes.next(), input.getNumSamples() - position);
        if (beforeBlock)
            beforeBlock (position);

        // A view of the samples at the block's start, as a host passes its own buffers.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, position, n);
        if (allocations != nullptr)
        {
            audioAllocations::taken();
            {
                // Only the plug-in's call lies in this scope; beforeBlock and the vector's own
                // growth stay outside it.
                audioAllocations::Counting const counting;
                instance.process (view);
            }
            allocations->push_back (audioAllocations::taken());
        }
        else
        {
            instance.process (view);
        }
        position += n;
    }
    return output;
}

float largestDifference (juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b, int offsetB)
{
    float largest = 0.0f;
    // With 1000 samples in a, 1050 in b and an offset of 100, 950 are compared; without overlap
    // the result stays 0.
    auto const length = juce::jmin (a.getNumSamples(), b.getNumSamples() - offsetB);
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < length; ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i + offsetB)));
    return largest;
}

void moveEveryParameter (juce::AudioProcessor& processor, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* parameter : processor.getParameters())
    {
        if (hostRig::choosesProgram (*parameter))
            continue;
        // Bypass is tested first, as it may be a switch too. Continuous values start at 0.2 and
        // stay within 0.9: a draw of 0.5 gives 0.55.
        auto const value = parameter == processor.getBypassParameter() ? 0.0f
                         : parameter->isBoolean() || parameter->getNumSteps() == 2 ? 1.0f
                         : 0.2f + 0.7f * random.nextFloat();
        parameter->setValueNotifyingHost (value);
    }
}

} // namespace hosts
