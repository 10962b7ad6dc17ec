#include "OutputFiles.h"

namespace render
{
namespace
{

constexpr int hidden = juce::TemporaryFile::useHiddenFile;

std::unique_ptr<juce::FileOutputStream> openStream (juce::TemporaryFile const& temp)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
    return stream->openedOk() ? std::move (stream) : nullptr;
}

bool closedOk (std::unique_ptr<juce::FileOutputStream>& stream)
{
    if (stream == nullptr)
        return true;
    stream->flush();
    bool const ok = stream->getStatus().wasOk();
    stream.reset();
    return ok;
}

} // namespace

OutputFiles::OutputFiles (Options const& o)
    : options (o), audio (commandLineFile (o.output), hidden)
{
    if (o.reportFile.isNotEmpty())
        report.emplace (commandLineFile (o.reportFile), hidden);
    if (o.saveStateFile.isNotEmpty())
        state.emplace (commandLineFile (o.saveStateFile), hidden);
}

juce::String OutputFiles::open (double sampleRate)
{
    if (auto stream = openStream (audio))
    {
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));   // 32 bits: float
        if (writer != nullptr)
            stream.release();   // the writer owns it now
    }
    if (writer == nullptr)
        return "cannot write " + options.output;

    if (report && (reportStream = openStream (*report)) == nullptr)
        return "cannot write report file " + options.reportFile;

    if (state && (stateStream = openStream (*state)) == nullptr)
        return "cannot write state file " + options.saveStateFile;

    return {};
}

bool OutputFiles::writeAudio (float const* const* stereo, int numSamples)
{
    return writer->writeFromFloatArrays (stereo, 2, numSamples);
}

bool OutputFiles::writeReportLine (juce::String const& line)
{
    return reportStream == nullptr || reportStream->writeText (line + "\n", false, false, nullptr);
}

bool OutputFiles::writeState (juce::MemoryBlock const& block)
{
    return stateStream == nullptr || stateStream->write (block.getData(), block.getSize());
}

juce::String OutputFiles::commit()
{
    writer.reset();   // writes the final header

    if (! closedOk (reportStream))
        return "cannot write report file " + options.reportFile;
    if (! closedOk (stateStream))
        return "cannot write state file " + options.saveStateFile;

    if (! audio.overwriteTargetFileWithTemporary())
        return "cannot move the finished audio to " + options.output;
    if (report && ! report->overwriteTargetFileWithTemporary())
        return "cannot move the finished report to " + options.reportFile;
    if (state && ! state->overwriteTargetFileWithTemporary())
        return "cannot move the finished state to " + options.saveStateFile;
    return {};
}

} // namespace render
