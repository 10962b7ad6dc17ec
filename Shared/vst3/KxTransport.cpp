/*
 * Turns the host's play head reading into a HostInfo, checking tempo, position and metre
 * separately so that one missing or unusable value keeps its default without discarding the
 * others.
 */
#include "KxTransport.h"

#include <cmath>

namespace kx
{
namespace
{

bool isBeatUnit (int denominator) noexcept
{
    // A zero or negative denominator fails here too, as do 6 and 64.
    for (int unit : { 1, 2, 4, 8, 16, 32 })
        if (denominator == unit)
            return true;

    return false;
}

} // namespace

HostInfo hostInfoFrom (juce::AudioPlayHead const* playHead)
{
    HostInfo info;

    if (playHead == nullptr)
        return info;

    auto const position = playHead->getPosition();

    if (! position.hasValue())
        return info;

    // A tempo of 1 BPM or less is a host's placeholder, not a tempo.
    if (auto const bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 1.0)
    {
        info.bpm = *bpm;
        info.hasBpm = true;
    }

    info.playing = position->getIsPlaying();

    if (auto const ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
    {
        // Negative positions pass, since only NaN and infinities are refused.
        info.ppq = *ppq;
        info.hasPosition = true;
    }

    if (auto const metre = position->getTimeSignature();
        metre.hasValue() && metre->numerator >= 1 && metre->numerator <= 64 && isBeatUnit (metre->denominator))
    {
        // Both halves are taken together or not at all: 7/8 passes, while 7/6 leaves both
        // defaults.
        info.timeSigNumerator = metre->numerator;
        info.timeSigDenominator = metre->denominator;
    }

    return info;
}

} // namespace kx
