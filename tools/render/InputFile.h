#pragma once

#include "ContainerHeader.h"

#include <memory>

namespace render
{

// The audio file a render reads (WAV, AIFF or FLAC, mono or stereo), decoded by libsndfile and
// read from start to end in blocks. Only the bytes actually in the file are read: a header that
// claims more audio than there is yields what there is. Of a WAV or AIFF, the header walker alone
// decides which bytes are audio, and libsndfile decodes those as raw samples; chunks that carry no
// audio are never read.
class InputFile
{
public:
    // Sample rates a render accepts, in Hz.
    static constexpr double lowestRate = 1000.0, highestRate = 768000.0;

    ~InputFile();

    // Opens `path` (named `name` in messages); on failure returns nothing and sets `error`.
    static std::unique_ptr<InputFile> open (juce::String const& path, juce::String const& name, juce::String& error);

    int numChannels() const noexcept { return channels; }
    double sampleRate() const noexcept { return rate; }

    // Samples per channel that the header promises; only an estimate of what read() will give.
    juce::int64 promisedLength() const noexcept { return promised; }

    // Reads the next `count` samples into `left` and `right` (a mono file into both); returns how
    // many it read, fewer than `count` only at the end of the audio.
    int read (float* left, float* right, int count);

    // A one-line warning when the file holds less audio than its header promises, or an empty text.
    // Known at opening for WAV and AIFF; for other files only once read() has reached the end.
    juce::String shortfall() const;

private:
    struct Library;

    InputFile (juce::String const& name, int fd, juce::int64 fileSize);
    juce::String start();

    juce::String const name;
    int const fd;
    juce::int64 const fileSize;
    ContainerHeader header;
    std::unique_ptr<Library> library;
    juce::HeapBlock<float> interleaved;
    int blockCapacity = 0;
    int channels = 0;
    double rate = 0.0;
    juce::int64 promised = 0, framesRead = 0;
    bool ended = false;
    juce::String readError;
};

} // namespace render
