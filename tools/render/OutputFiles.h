#pragma once

#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace render
{

// The files a render writes: the audio, and optionally the report and the saved state. Each is
// written under a temporary name beside its target and moved into place only by commit(), so a
// failed render leaves nothing behind; whatever was not committed is deleted with this object.
class OutputFiles
{
public:
    explicit OutputFiles (Options const& options);

    // Opens every file for writing; returns the error line, or an empty text.
    juce::String open (double sampleRate);

    bool wantsReport() const noexcept { return reportStream != nullptr; }
    bool wantsState() const noexcept { return stateStream != nullptr; }

    // Each returns false when the write failed; the last two do nothing unless wanted.
    bool writeAudio (float const* const* stereo, int numSamples);
    bool writeReportLine (juce::String const& line);
    bool writeState (juce::MemoryBlock const& state);

    // Closes everything and moves it into place; returns the error line, or an empty text.
    juce::String commit();

private:
    Options const& options;

    // Declared before the streams, so that the streams close before their files are deleted.
    juce::TemporaryFile audio;
    std::optional<juce::TemporaryFile> report, state;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<juce::FileOutputStream> reportStream, stateStream;
};

} // namespace render
