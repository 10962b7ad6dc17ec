#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{

// How each sample of a WAV or AIFF file is stored.
struct SampleEncoding
{
    enum class Kind { none, signedInt, unsignedInt, floatingPoint, uLaw, aLaw };

    Kind kind = Kind::none;
    int bytes = 0;              // per sample, per channel
    bool bigEndian = false;
};

// What the chunk headers of a WAV (RIFF, RIFX or RF64) or AIFF (AIFF or AIFF-C) file say, read from
// the bytes actually present: the format as stated, and which bytes are the audio. The decoder is
// handed exactly those bytes, so it cannot take a chunk for audio or audio for a chunk. Of a FLAC
// stream, only the rate and channel count its STREAMINFO states. A file of one of these kinds that
// cannot be read has a `refusal`; other files are of kind `other`.
struct ContainerHeader
{
    enum class Kind { other, wav, aiff, flac };

    Kind kind = Kind::other;
    juce::String refusal;                // why the file cannot be read, as it follows "cannot read NAME: "
    std::optional<double> sampleRate;    // as stated, before any library rounds or limits it
    std::optional<int> channels;
    SampleEncoding encoding;             // WAV and AIFF only, as are the audio's bytes below
    juce::int64 dataStart = -1;          // the audio's first byte, or -1 when no audio chunk was found
    juce::int64 dataEnd = -1;            // past its last byte present in the file
    juce::uint64 dataClaimed = 0;        // bytes of audio the header claims (a streamed file: those present)
};

// Walks the chunk headers of the file open at `fd`, `fileSize` bytes long. Reads headers only, at
// most a few thousand of them; never reads audio and never allocates by what a header claims.
ContainerHeader readContainerHeader (int fd, juce::int64 fileSize);

} // namespace render
