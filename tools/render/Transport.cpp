/*
 * Answers the processor's position queries from the sample last given to moveTo(), so it must be
 * moved before each block.
 */
#include "Transport.h"

#include <cmath>

namespace render
{

Transport::Transport (Options const& options, double sampleRate)
    : rate (sampleRate),
      bpm (options.bpm > 0.0 ? options.bpm : 120.0),
      playing (options.play),
      startQn ((options.startBar - 1.0) * 4.0)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setIsPlaying (playing);
    if (playing)
    {
        // Bar 3 gives startQn 8; 72000 samples at 48 kHz and 120 bpm add 3, so qn is 11 and its
        // bar began at 8.
        double const qn = startQn + (double) position / rate * bpm / 60.0;
        info.setPpqPosition (qn);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        info.setPpqPositionOfLastBarStart (std::floor (qn / 4.0) * 4.0);
    }
    return info;
}

} // namespace render
