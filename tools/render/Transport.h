#pragma once

#include "Options.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{

// The host's transport during a render: the tempo of --bpm, and with --play a song running in 4/4
// from the bar of --bar, its position moving on with every block as a host's does.
class Transport : public juce::AudioPlayHead
{
public:
    Transport (Options const& options, double sampleRate);

    // Whether the command line asked for a transport at all; without one the processor has no
    // play head, as in a host that gives none.
    static bool wanted (Options const& options) noexcept { return options.play || options.bpm > 0.0; }

    // The first sample of the next block, counted from the start of the input.
    void moveTo (juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double rate;
    double bpm;
    bool playing;
    double startQn;
    juce::int64 position = 0;
};

} // namespace render
