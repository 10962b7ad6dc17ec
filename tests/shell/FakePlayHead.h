#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host transport under the test's control; no position at all until one is given.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
