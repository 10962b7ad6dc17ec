#include "Renderer.h"

#include "InputFile.h"
#include "OutputFiles.h"
#include "OutputPaths.h"
#include "ParamAssignment.h"
#include "PresetChoice.h"
#include "TailWatch.h"
#include "Transport.h"

#include "Shared/vst3/KxShellProcessor.h"
#include "tandrel/full/Edition.h"
#include "tandrel/lite/Edition.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace render
{
namespace
{

using Status = Outcome::Status;

Outcome failure (Status status, juce::String const& message)
{
    Outcome o;
    o.status = status;
    o.error = message;
    return o;
}

// What the progress bar expects the tail to be: the processor's own word, or nothing when that is
// endless or meaningless. The tail itself ends where the output falls quiet.
juce::int64 expectedTail (double seconds, double sampleRate)
{
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;
    return (juce::int64) std::ceil (std::min (seconds, TailWatch::MOST_SECONDS) * sampleRate);
}

// The processor refuses larger state blocks, so no more than this is ever read.
constexpr auto maxStateBytes = (size_t) kx::ShellProcessor::maxStateSize;

// Returns the error line, or an empty text.
juce::String loadState (kx::ShellProcessor& processor, juce::String const& path)
{
    auto const file = commandLineFile (path);
    if (file.isDirectory())
        return path + ": is a directory";

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return "cannot read state file " + path;

    juce::MemoryBlock state (maxStateBytes + 1);
    size_t size = 0;
    while (size < state.getSize())
    {
        auto const n = stream.read (static_cast<char*> (state.getData()) + size, (int) (state.getSize() - size));
        if (n <= 0)
            break;
        size += (size_t) n;
    }
    if (size > maxStateBytes)
        return path + " is larger than " + juce::String (maxStateBytes >> 20) + " MiB; not a saved state";
    state.setSize (size);

    // The processor ignores a block that is not its state without a word; its count tells.
    auto const generation = processor.stateGeneration.load();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    if (processor.stateGeneration.load() == generation)
        return path + " is not a saved state of this processor";
    return {};
}

// Hosts give a mono file a mono input bus; the shell then feeds it to both sides. If the layout
// were refused, the buffer still carries the file on both channels (the reader doubles it).
void useMonoInput (juce::AudioProcessor& processor)
{
    auto layout = processor.getBusesLayout();
    if (layout.inputBuses.isEmpty())
        return;
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    processor.setBusesLayout (layout);
}

// As a host moves a parameter: the processor takes it at its next block.
void setParameter (kx::ShellProcessor& processor, Assignment const& a)
{
    auto* parameter = processor.parameters().getParameter (processor.description().params[(size_t) a.index].id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (a.plain));
}

// The timed changes in the order they take effect: by time, and as given where times are equal.
std::vector<TimedAssignment> resolveTimed (std::vector<kx::ParamSpec> const& params, Options const& options)
{
    std::vector<TimedAssignment> timed;
    for (auto const& t : options.timed)
        timed.push_back ({ t.seconds, assign (params, t.id, t.value), t.text });
    std::stable_sort (timed.begin(), timed.end(), [] (auto const& a, auto const& b) { return a.seconds < b.seconds; });
    return timed;
}

// One report line: "t" first, then the engine's own keys in the engine's order.
juce::String reportLine (kx::Engine& engine, double seconds)
{
    juce::DynamicObject::Ptr keys (new juce::DynamicObject());
    engine.report (*keys);

    juce::DynamicObject::Ptr line (new juce::DynamicObject());
    line->setProperty ("t", seconds);
    for (auto const& entry : keys->getProperties())
        line->setProperty (entry.name, entry.value);

    return juce::JSON::toString (juce::var (line.get()),
                                 juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none));
}

} // namespace

Outcome run (Options const& options, Hooks const& hooks)
{
    auto const startedAt = juce::Time::getMillisecondCounterHiRes();

    // --board: the full edition, every one of the board's settings a host parameter.
    auto processor = std::make_unique<kx::ShellProcessor> (options.board ? tandrel::full::edition()
                                                                         : tandrel::lite::edition());
    auto const& params = processor->description().params;

    // Usage errors come before any file is touched, and warnings only once there are none.
    std::vector<Assignment> assignments;
    for (auto const& [id, text] : options.settings)
    {
        assignments.push_back (assign (params, id, text));
        if (! assignments.back().ok())
            return failure (Status::usageError, assignments.back().error);
    }
    auto const timed = resolveTimed (params, options);
    PresetChoice preset;
    if (options.preset.isNotEmpty())
    {
        preset = choosePreset (processor->description(), options.preset);
        if (! preset.preset.has_value())
            return failure (preset.usage ? Status::usageError : Status::fileError, preset.error);
    }
    for (auto const& t : timed)
        if (! t.assignment.ok())
            return failure (Status::usageError, t.assignment.error);
    for (auto const& a : assignments)
        if (a.warning.isNotEmpty() && hooks.warning)
            hooks.warning (a.warning);
    for (auto const& t : timed)
        if (t.assignment.warning.isNotEmpty() && hooks.warning)
            hooks.warning (t.assignment.warning);

    if (auto const paths = checkOutputPaths (options); ! paths.ok())
        return failure (paths.usage ? Status::usageError : Status::fileError, paths.error);

    juce::String inputError;
    auto const input = InputFile::open (commandLineFile (options.input).getFullPathName(), options.input, inputError);
    if (input == nullptr)
        return failure (Status::fileError, inputError);
    auto const sampleRate = input->sampleRate();
    // A header that promises more than the file holds is known now; a short FLAC stream only at its end.
    bool const headerWarned = input->shortfall().isNotEmpty();
    if (headerWarned && hooks.warning)
        hooks.warning (input->shortfall());

    // A loaded state comes first, so that --set overrides what it holds.
    if (options.stateFile.isNotEmpty())
        if (auto const error = loadState (*processor, options.stateFile); error.isNotEmpty())
            return failure (Status::fileError, error);

    // A preset as a host loads one, between the state and the single settings.
    if (preset.preset.has_value())
        processor->applyPreset (*preset.preset);

    for (auto const& a : assignments)
        setParameter (*processor, a);

    // A timed change takes effect at the first block that starts at or after its time; one due at
    // the start is there from the start, as --set puts it.
    size_t nextTimed = 0;
    auto const applyDue = [&] (juce::int64 position)
    {
        for (; nextTimed < timed.size() && timed[nextTimed].seconds * sampleRate <= (double) position; ++nextTimed)
            setParameter (*processor, timed[nextTimed].assignment);
    };
    applyDue (0);

    // Every output is opened before rendering, so that a bad path fails at once.
    OutputFiles outputs (options);
    if (auto const error = outputs.open (sampleRate); error.isNotEmpty())
        return failure (Status::fileError, error);

    // As a host prepares: layout, rate and block size, then prepareToPlay.
    if (input->numChannels() == 1)
        useMonoInput (*processor);
    Transport transport (options, sampleRate);
    if (Transport::wanted (options))
        processor->setPlayHead (&transport);
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);

    Outcome outcome;
    outcome.latencySamples = processor->getLatencySamples();

    // The output lines up with the input: the first `latency` samples out are dropped and as
    // many more are rendered at the end, then the tail until it falls quiet. The input's length is
    // known only once it has been read to its end; until then the header's promise serves the
    // progress bar.
    TailWatch tail (sampleRate);
    juce::int64 const after = outcome.latencySamples + (options.noTail ? 0 : tail.longest());
    juce::int64 const expected = outcome.latencySamples
                               + (options.noTail ? 0 : expectedTail (processor->getTailLengthSeconds(), sampleRate)
                                                        + (juce::int64) std::ceil (sampleRate / 10.0));
    std::optional<juce::int64> inputLength;
    double const reportEvery = options.reportMs * 0.001 * sampleRate;
    double nextReport = reportEvery;

    juce::AudioBuffer<float> buffer (2, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0;;)
    {
        int n = options.blockSize;
        int fromFile = 0;
        if (! inputLength)
        {
            fromFile = input->read (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
            if (fromFile < n)
                inputLength = position + fromFile;
        }
        if (inputLength)
            n = (int) juce::jmin<juce::int64> (n, *inputLength + after - position);
        if (n <= 0)
            break;

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        block.clear (fromFile, n - fromFile);

        applyDue (position);
        transport.moveTo (position);

        midi.clear();
        processor->processBlock (block, midi);

        auto const skip = (int) juce::jlimit<juce::int64> (0, n, outcome.latencySamples - position);
        float const* aligned[] = { block.getReadPointer (0, skip), block.getReadPointer (1, skip) };
        int count = n - skip;
        if (inputLength)
        {
            // What lies past the input's end is the tail, as far as it goes.
            auto const inInput = (int) juce::jlimit<juce::int64> (0, count, *inputLength - (position + skip - outcome.latencySamples));
            if (! options.noTail)
                count = inInput + tail.take (aligned[0] + inInput, aligned[1] + inInput, count - inInput);
        }
        if (count > 0 && ! outputs.writeAudio (aligned, count))
            return failure (Status::fileError, outputs.writeError());

        position += n;

        if (outputs.wantsReport() && (double) position >= nextReport)
        {
            if (! outputs.writeReportLine (reportLine (processor->soundEngine(), (double) position / sampleRate)))
                return failure (Status::fileError, outputs.writeError());
            nextReport = (std::floor ((double) position / reportEvery) + 1.0) * reportEvery;
        }

        if (hooks.progress)
        {
            auto const total = inputLength.value_or (juce::jmax (position, input->promisedLength())) + expected;
            hooks.progress (tail.ended() ? 1.0 : juce::jmin (1.0, (double) position / (double) total));
        }

        if (tail.ended())
            break;
    }
    outcome.tailSamples = tail.samples();
    processor->releaseResources();

    // The render's length is known only now: a change no block reached was never heard.
    for (; nextTimed < timed.size(); ++nextTimed)
        if (hooks.warning)
            hooks.warning ("--at " + timed[nextTimed].text + " comes after the last block; not applied");

    if (hooks.warning && input->shortfall().isNotEmpty() && ! headerWarned)
        hooks.warning (input->shortfall());

    if (outputs.wantsState())
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        if (! outputs.writeState (state))
            return failure (Status::fileError, outputs.writeError());
    }

    if (auto const error = outputs.commit(); error.isNotEmpty())
        return failure (Status::fileError, error);

    juce::int64 const outputLength = *inputLength + outcome.tailSamples;
    outcome.audioSeconds = (double) outputLength / sampleRate;
    outcome.secondsTaken = (juce::Time::getMillisecondCounterHiRes() - startedAt) * 0.001;
    return outcome;
}

} // namespace render
