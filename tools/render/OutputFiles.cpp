/*
 * Writes the audio and, when asked for, the report and the state, and puts them under their final
 * names together at the end. open() has to succeed before audio is written, the write calls
 * follow, and commit() comes last. A write that returns false leaves its reason with the file
 * concerned, and writeError() turns that into one line for the user.
 */
#include "OutputFiles.h"

#include "SignalCleanup.h"

namespace render
{
namespace
{

juce::String cannotWrite (juce::String const& what, juce::String const& reason)
{
    return "cannot write " + what + (reason.isNotEmpty() ? ": " + reason : juce::String());
}

} // namespace

// Keeps a reference to the options, not a copy, so they must outlive this object. The report and
// state files stay empty optionals unless their paths were given, and the later methods go by
// that.
OutputFiles::OutputFiles (Options const& o)
    : options (o), audio (commandLineFile (o.output).getFullPathName())
{
    if (o.reportFile.isNotEmpty())
        report.emplace (commandLineFile (o.reportFile).getFullPathName());
    if (o.saveStateFile.isNotEmpty())
        state.emplace (commandLineFile (o.saveStateFile).getFullPathName());
}

OutputFiles::~OutputFiles() = default;

juce::String OutputFiles::open (double sampleRate)
{
    if (auto const error = audio.create(); error.isNotEmpty())
        return cannotWrite (options.output, error);

    juce::WavAudioFormat wav;
    auto stream = audio.stream();
    // When no writer can be made, the stream still belongs to the local pointer and is freed
    // there. Giving it up only after the null check avoids both a leak and a double delete.
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));   // 32 bits: float
    if (writer == nullptr)
        return cannotWrite (options.output, audio.failure());
    stream.release();   // the writer owns it now

    if (report)
        if (auto const error = report->create(); error.isNotEmpty())
            return cannotWrite ("report file " + options.reportFile, error);

    if (state)
        if (auto const error = state->create(); error.isNotEmpty())
            return cannotWrite ("state file " + options.saveStateFile, error);

    return {};
}

bool OutputFiles::writeAudio (float const* const* stereo, int numSamples)
{
    // Needs the writer made by open(). The samples count as written only if the writer took them
    // and the file has recorded no failure, including one from an earlier block.
    return writer->writeFromFloatArrays (stereo, 2, numSamples) && audio.failure().isEmpty();
}

bool OutputFiles::writeReportLine (juce::String const& line)
{
    if (! report)
        return true;
    // Held in a variable because the raw pointer is valid only while the string lives. The byte
    // count leaves out the terminating zero.
    auto const text = line + "\n";
    return report->write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool OutputFiles::writeState (juce::MemoryBlock const& block)
{
    return ! state || state->write (block.getData(), block.getSize());
}

juce::String OutputFiles::writeError() const
{
    if (audio.failure().isNotEmpty())
        return cannotWrite (options.output, audio.failure());
    if (report && report->failure().isNotEmpty())
        return cannotWrite ("report file " + options.reportFile, report->failure());
    if (state && state->failure().isNotEmpty())
        return cannotWrite ("state file " + options.saveStateFile, state->failure());
    // Reached when no file recorded a failure, for instance when the writer itself refused the
    // samples; the line then names the audio file without a reason.
    return cannotWrite (options.output, {});
}

juce::String OutputFiles::commit()
{
    // Has to come before audio.finish(), because the header goes out through that file's stream.
    // No audio can be written after this.
    writer.reset();   // writes the final header

    // All the files are finished before the first one is moved, so an error in this stage returns
    // while the targets are still untouched.
    if (auto const error = audio.finish(); error.isNotEmpty())
        return cannotWrite (options.output, error);
    if (report)
        if (auto const error = report->finish(); error.isNotEmpty())
            return cannotWrite ("report file " + options.reportFile, error);
    if (state)
        if (auto const error = state->finish(); error.isNotEmpty())
            return cannotWrite ("state file " + options.saveStateFile, error);

    // All or nothing as far as a signal goes: it takes effect once every file is in place.
    signalcleanup::Deferred deferred;
    // A move that fails returns at once, and the files after it are not moved.
    if (auto const error = audio.moveIntoPlace(); error.isNotEmpty())
        return "cannot move the finished audio to " + options.output + ": " + error;
    if (report)
        if (auto const error = report->moveIntoPlace(); error.isNotEmpty())
            return "cannot move the finished report to " + options.reportFile + ": " + error;
    if (state)
        if (auto const error = state->moveIntoPlace(); error.isNotEmpty())
            return "cannot move the finished state to " + options.saveStateFile + ": " + error;
    return {};
}

} // namespace render
