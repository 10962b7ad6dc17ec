#pragma once

#include "PluginHost.h"

#include <functional>
#include <vector>

namespace hosts
{

// Block sizes as an unsteady host gives them: a different size at every call, from `step`
// samples to the announced maximum in steps of `step`, the same sequence for the same seed.
class BlockSizes
{
public:
    BlockSizes (int maximumBlock, juce::int64 seed, int step = 1)
        : maximum (maximumBlock / step), step (step), random (seed) {}

    int next()
    {
        auto n = 1 + random.nextInt (maximum);
        if (n == last)
            n = n % maximum + 1;
        last = n;
        return n * step;
    }

private:
    int maximum, step, last = 0;
    juce::Random random;
};

// Music-like stereo test input (the hosts' shared source), `length` samples at `sampleRate`.
juce::AudioBuffer<float> testInput (double sampleRate, int length);

// A sine on both channels, for hearing steps.
juce::AudioBuffer<float> sine (double sampleRate, int length, double hz, float level);

// Plays `input` through the prepared instance in blocks of the given sizes and returns what
// came out. `beforeBlock` is called with each block's first sample position. With `allocations`,
// every call is counted with the counting allocator: one count a call, in order.
juce::AudioBuffer<float> play (Instance& instance, juce::AudioBuffer<float> const& input, BlockSizes sizes,
                               std::function<void (int)> const& beforeBlock = {},
                               std::vector<int>* allocations = nullptr);

// The largest difference between two signals over their common channels and length.
float largestDifference (juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b, int offsetB = 0);

// Every parameter at a value of its own (switches on, bypass off): a state unlike the defaults.
void moveEveryParameter (juce::AudioProcessor& processor, juce::int64 seed);

} // namespace hosts
