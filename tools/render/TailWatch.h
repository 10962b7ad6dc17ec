#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace render
{

// Where a render's tail ends: once the output has stayed below -120 dB on both sides for 100 ms
// after the input, those 100 ms included; or, should it never fall quiet, after MOST_SECONDS.
class TailWatch
{
public:
    static constexpr float QUIET = 1.0e-6f;         // -120 dB
    static constexpr double MOST_SECONDS = 30.0;

    explicit TailWatch (double sampleRate)
        : quietNeeded ((juce::int64) std::ceil (sampleRate / 10.0)),
          most ((juce::int64) std::ceil (sampleRate * MOST_SECONDS))
    {
    }

    // Takes the next n samples of the tail and returns how many of them belong to it: n, or fewer
    // once it has ended.
    int take (float const* left, float const* right, int n) noexcept
    {
        int i = 0;
        for (; i < n && ! ended(); ++i, ++length)
            quiet = std::abs (left[i]) < QUIET && std::abs (right[i]) < QUIET ? quiet + 1 : 0;
        return i;
    }

    bool ended() const noexcept { return quiet >= quietNeeded || length >= most; }

    // Samples of tail taken so far.
    juce::int64 samples() const noexcept { return length; }

    // The most a render runs past its input, to be sure of reaching the end.
    juce::int64 longest() const noexcept { return most; }

private:
    juce::int64 quietNeeded, most;
    juce::int64 quiet = 0, length = 0;
};

} // namespace render
