#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace render
{

// What the chunk headers of a WAV (RIFF or RF64) or AIFF file say, read from the bytes actually
// present: the sample rate and channel count as stated, where the audio starts and how long the
// header claims it is, and which chunks carry no audio. Other files are of kind `other`.
struct ContainerHeader
{
    enum class Kind { other, wav, aiff };

    Kind kind = Kind::other;
    std::optional<double> sampleRate;    // as stated, before any library rounds or limits it
    std::optional<int> channels;
    int floatBits = 0;                   // WAV: bits per floating-point sample; 0 when not float
    juce::int64 dataStart = -1;          // first byte of the audio, or -1 when no audio chunk was found
    juce::uint64 dataClaimed = 0;        // bytes of audio the header claims
    std::vector<juce::int64> otherChunks;   // where the ids of the chunks that carry no audio sit
};

// Walks the chunk headers of the file open at `fd`, `fileSize` bytes long. Reads headers only, at
// most a few thousand of them; never reads audio and never allocates by what a header claims.
ContainerHeader readContainerHeader (int fd, juce::int64 fileSize);

} // namespace render
