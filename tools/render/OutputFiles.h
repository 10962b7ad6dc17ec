#pragma once

#include "Options.h"
#include "PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace render
{

// The files a render writes: the audio, and optionally the report and the saved state. Each is
// written under a temporary name beside its target; commit() moves them into place only when
// every one of them was written, flushed and closed without an error, so a failed render leaves
// the targets as they were. Whatever was not committed is deleted with this object.
class OutputFiles
{
public:
    explicit OutputFiles (Options const& options);
    ~OutputFiles();

    // Creates every file; returns the error line, or an empty text.
    juce::String open (double sampleRate);

    bool wantsReport() const noexcept { return report.has_value(); }
    bool wantsState() const noexcept { return state.has_value(); }

    // Each returns false when the write failed; the last two do nothing unless wanted.
    bool writeAudio (float const* const* stereo, int numSamples);
    bool writeReportLine (juce::String const& line);
    bool writeState (juce::MemoryBlock const& state);

    // The error line for the first file that failed (after a write returned false).
    juce::String writeError() const;

    // Finishes everything and moves it into place; returns the error line, or an empty text.
    juce::String commit();

private:
    Options const& options;

    // Declared before the writer, so that the writer is gone before its file.
    PendingFile audio;
    std::optional<PendingFile> report, state;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace render
