#include "KxShellProcessor.h"

#include "KxCleanSample.h"
#include "KxParamRange.h"
#include "KxShellEditor.h"
#include "KxTransport.h"

#include <cmath>
#include <limits>

namespace kx
{
namespace
{

std::unique_ptr<juce::RangedAudioParameter> makeParameter (ParamSpec const& param)
{
    juce::ParameterID const id { param.id, 1 };

    if (param.isSwitch())
        return std::make_unique<juce::AudioParameterBool> (id, param.name, param.defaultValue > 0.5f);

    if (param.isChoice())
        return std::make_unique<juce::AudioParameterChoice> (id, param.name, param.choices, (int) param.defaultValue);

    auto const attributes = juce::AudioParameterFloatAttributes()
                                .withLabel (param.unit)
                                .withStringFromValueFunction ([] (float value, int) { return valueToText (value); })
                                .withValueFromStringFunction ([param] (juce::String const& text) { return textToValue (param, text); });

    return std::make_unique<juce::AudioParameterFloat> (id, param.name, hostRange (param), param.defaultValue, attributes);
}

// Engines get no array at all when the description has no parameters.
float const* orNull (std::vector<float> const& values) noexcept
{
    return values.empty() ? nullptr : values.data();
}

float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;   // NaN compares false
}

// Adds one channel's run of samples to the meter's sum of squares and raises its peak. Four
// running sums, not one: the loop then runs as vector code instead of waiting on each addition.
void measureRun (float const* y, int n, double& sumOfSquares, float& largest) noexcept
{
    double sums[4] {};
    float peaks[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            sums[k] += (double) y[i + k] * (double) y[i + k];
            peaks[k] = std::max (peaks[k], std::abs (y[i + k]));
        }
    for (; i < n; ++i)
    {
        sums[0] += (double) y[i] * (double) y[i];
        peaks[0] = std::max (peaks[0], std::abs (y[i]));
    }
    sumOfSquares += (sums[0] + sums[1]) + (sums[2] + sums[3]);
    largest = std::max ({ largest, peaks[0], peaks[1], peaks[2], peaks[3] });
}

// The untouched input is cleaned as the engine's own input is, so that a crossfade to it can never
// be louder or less finite than the engine's path.
float untouchedSample (float x) noexcept
{
    return (float) cleanSample (x);
}

// The only allocation the audio thread may make: a block longer than the host announced.
void growTo (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() < 2 || buffer.getNumSamples() < numSamples)
        buffer.setSize (2, juce::jmax (numSamples, buffer.getNumSamples()), true, false, true);
}

juce::StringArray presetNames (std::vector<Preset> const& presets)
{
    juce::StringArray names;
    for (auto const& preset : presets)
        names.add (preset.name);
    return names;
}

bool holdsNoteOn (juce::MidiBuffer const& midi) noexcept
{
    for (auto const event : midi)
        if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
            return true;

    return false;
}

void clearAll (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! buffer.hasBeenCleared())
        buffer.clear();
}

} // namespace

ShellProcessor::ShellProcessor()
    : ShellProcessor (describePlugin(), describePlugin())
{
}

ShellProcessor::ShellProcessor (Config description)
    : ShellProcessor (description, description)
{
}

ShellProcessor::ShellProcessor (Config busesSource, Config description)
    : juce::AudioProcessor (busesFor (busesSource)),
      config (std::move (description)),
      apvts (*this, nullptr, stateTag, layout (config)),
      userPresetFolder (config.userPresetFolder, config.params, config.bypassId, presetNames (config.factoryPresets)),
      presetTargets (std::make_unique<std::atomic<float>[]> (config.params.size()))
{
    for (auto const& param : config.params)
        values.push_back (apvts.getRawParameterValue (param.id));

    snapshot.assign (config.params.size(), 0.0f);

    bypassParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (config.bypassId));

    for (size_t i = 0; i < config.params.size(); ++i)
    {
        if (config.params[i].id == config.bypassId)
        {
            bypassIndex = (int) i;
            break;
        }
    }

    engine = config.engineFactory();

    // An edition without presets keeps no watch on its parameters.
    if (config.hasPresets())
    {
        for (size_t i = 0; i < config.params.size(); ++i)
            if (auto* parameter = apvts.getParameter (config.params[i].id))
                presetTargets[i].store (parameter->getValue());

        for (auto* parameter : getParameters())
            parameter->addListener (&presetWatch);

        reloadUserPresets();
    }

    startTimer (50);
}

ShellProcessor::~ShellProcessor()
{
    // Without a message manager no timer ever ran, and its lock could never be taken.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsCurrentThread())
        messageThreadHeld.emplace();

    stopTimer();

    for (auto* parameter : getParameters())
        parameter->removeListener (&presetWatch);
}

juce::AudioProcessorValueTreeState::ParameterLayout ShellProcessor::layout (Config const& description)
{
    juce::AudioProcessorValueTreeState::ParameterLayout parameters;

    for (auto const& param : description.params)
        parameters.add (makeParameter (param));

    return parameters;
}

juce::String const ShellProcessor::getName() const
{
    return "Lumenor Tandrel Lite";
}

void ShellProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    auto const blockSize = juce::jmax (0, maximumExpectedSamplesPerBlock);

    copyValues (snapshot.data());
    engine->prepare (sampleRate, maximumExpectedSamplesPerBlock, config.midiEffect ? 0 : getTotalNumOutputChannels());
    setLatencySamples (engine->latencyHint (orNull (snapshot)));

    dry.setSize (2, blockSize);
    side.setSize (2, blockSize);

    bypassGain = bypassSwitchedOn() ? 1.0f : 0.0f;
    bypassStep = 1.0f / (float) (sampleRate * 0.02);   // a full crossfade in 20 ms

    auto const delay = juce::jmax (0, engine->latencySamples());
    delayLine.setSize (2, delay + 1);

    if (! delayLine.hasBeenCleared())
        delayLine.clear();

    delayPos = 0;
    prepared = true;
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    auto const numSamples = buffer.getNumSamples();

    if (config.midiEffect)
    {
        clearAll (buffer);
        copyValues (snapshot.data());
        engine->processMidi (midi, numSamples, orNull (snapshot), readTransport());

        if (holdsNoteOn (midi))
            peak.store (1.0f);

        return;
    }

    if (config.instrument)
        clearAll (buffer);

    // One MIDI call per block, also for an instrument that sets `wantsMidi` as well.
    if (config.wantsMidi || config.instrument)
    {
        copyValues (snapshot.data());
        engine->processMidi (midi, numSamples, orNull (snapshot), readTransport());
    }

    // The main output's channels in this buffer, and the one or two of them the engine works on.
    auto const outputs = juce::jmin (buffer.getNumChannels(), getMainBusNumOutputChannels());
    auto const channels = juce::jmin (outputs, 2);

    if (numSamples == 0 || outputs == 0)
        return;

    auto const hasSidechain = copySidechain (buffer, numSamples);

    auto const* mainInput = getBus (true, 0);

    if (! buffer.hasBeenCleared())
    {
        if (mainInput != nullptr && mainInput->getNumberOfChannels() == 1 && outputs >= 2)
            buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

        // Output channels without an input start silent.
        auto const lastOutput = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

        for (auto ch = juce::jmax (getTotalNumInputChannels(), channels); ch < lastOutput; ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    copyValues (snapshot.data());
    auto const host = readTransport();

    growTo (dry, numSamples);
    delayUntouched (buffer, channels, numSamples);

    if (hasSidechain)
        engine->setSidechain (side.getReadPointer (0), side.getReadPointer (1));
    else
        engine->setSidechain (nullptr, nullptr);
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, numSamples);
    engine->process (view, orNull (snapshot), host);

    crossfadeAndMeasure (buffer, channels, numSamples);

    // An LV2 host reads the delay from the latency port, which the wrapper fills from
    // getLatencySamples() after every run: it must be the delay of this very run (the wrapper
    // prepares before the host has set a single port, and hosts such as Ardour take the value
    // of the first run). The wrapper is the processor's only listener and sets a flag; it is
    // added and removed only as the instance is made and freed, never during a run, so the
    // listener lock this passes is never contended.
    if (wrapperType == wrapperType_LV2)
        if (auto const latency = engine->latencySamples(); latency != getLatencySamples())
            setLatencySamples (latency);
}

// The side-chain's channels follow the main input's in the host's buffer; `side` gets a stereo copy
// (a mono side-chain twice) when the host has enabled it.
bool ShellProcessor::copySidechain (juce::AudioBuffer<float> const& buffer, int numSamples)
{
    if (! config.sidechain || getBusCount (true) < 2)
        return false;

    auto const first = getChannelCountOfBus (true, 0);
    auto const count = getChannelCountOfBus (true, 1);

    if (count == 0 || first + juce::jmin (count, 2) > buffer.getNumChannels())
        return false;

    growTo (side, numSamples);
    side.copyFrom (0, 0, buffer, first, 0, numSamples);
    side.copyFrom (1, 0, buffer, count > 1 ? first + 1 : first, 0, numSamples);
    return true;
}

// `dry` receives the input as it was `delay` samples ago, so that a crossfade to it lines up with
// the engine's delayed output.
void ShellProcessor::delayUntouched (juce::AudioBuffer<float> const& buffer, int channels, int numSamples) noexcept
{
    auto const delay = delayLine.getNumSamples() - 1;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto const* in = buffer.getReadPointer (ch);
        auto* out = dry.getWritePointer (ch);

        if (delay >= 1)
        {
            auto* line = delayLine.getWritePointer (ch);

            for (int i = 0, p = delayPos; i < numSamples; ++i)
            {
                out[i] = line[p];
                line[p] = untouchedSample (in[i]);

                if (++p == delay)
                    p = 0;
            }
        }
        else
        {
            // Two samples a step, each cleaned exactly as alone.
            int i = 0;
            for (; i + 1 < numSamples; i += 2)
            {
                SamplePair const two = cleanSamples (in[i], in[i + 1]);
                out[i] = (float) two[0];
                out[i + 1] = (float) two[1];
            }
            for (; i < numSamples; ++i)
                out[i] = untouchedSample (in[i]);
        }
    }

    if (delay >= 1)
        delayPos = (delayPos + numSamples) % delay;
}

void ShellProcessor::crossfadeAndMeasure (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    auto const target = (! config.engineBypass && bypassSwitchedOn()) ? 1.0f : 0.0f;
    double sumOfSquares = 0.0;
    float largest = 0.0f;

    float* out[2] {};
    float const* untouched[2] {};

    for (int ch = 0; ch < channels; ++ch)
    {
        out[ch] = buffer.getWritePointer (ch);
        untouched[ch] = dry.getReadPointer (ch);
    }

    auto const measure = [&] (float y)
    {
        sumOfSquares += (double) y * (double) y;
        largest = juce::jmax (largest, std::abs (y));
    };

    if (target == 0.0f && bypassGain == 0.0f)
    {
        // Settled on the engine's output, as nearly always: nothing to glide, a channel at a time.
        // (The untouched signal's zero share still decides the sign of a zero, as in the blend below.)
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
                out[ch][i] = finiteOrZero (out[ch][i]) + 0.0f * untouched[ch][i];
            measureRun (out[ch], numSamples, sumOfSquares, largest);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            bypassGain = target > bypassGain ? juce::jmin (bypassGain + bypassStep, target)
                                             : juce::jmax (bypassGain - bypassStep, target);

            for (int ch = 0; ch < channels; ++ch)
                measure (out[ch][i] = (1.0f - bypassGain) * finiteOrZero (out[ch][i]) + bypassGain * untouched[ch][i]);
        }
    }

    // The editor takes `peak` by exchange with 0 at any moment: only ever raise it.
    for (auto previous = peak.load(); previous < largest && ! peak.compare_exchange_weak (previous, largest);)
    {
    }

    rms.store ((float) std::sqrt (sumOfSquares / ((double) channels * (double) numSamples)));
}

double ShellProcessor::getTailLengthSeconds() const
{
    auto const fresh = freshSnapshot();
    return engine->tailSeconds (orNull (fresh));
}

bool ShellProcessor::acceptsMidi() const
{
    return config.midiEffect || config.instrument || config.wantsMidi;
}

bool ShellProcessor::producesMidi() const
{
    return config.midiEffect;
}

bool ShellProcessor::isMidiEffect() const
{
    return config.midiEffect;
}

juce::AudioProcessorParameter* ShellProcessor::getBypassParameter() const
{
    return bypassParam;
}

juce::AudioProcessorEditor* ShellProcessor::createEditor()
{
    return new ShellEditor (*this);
}

juce::String ShellProcessor::faceStoredText() const
{
    juce::ScopedLock const lock (faceLock);
    return faceText;
}

void ShellProcessor::setFaceStoredText (juce::String const& text)
{
    auto const cut = text.substring (0, maxFaceTextLength);   // code points, not bytes
    juce::ScopedLock const lock (faceLock);
    faceText = cut;
}

void ShellProcessor::timerCallback()
{
    if (! prepared)
        return;

    auto const fresh = freshSnapshot();
    engine->idle (orNull (fresh));

    // The road by which a change of delay while running reaches the host (in LV2 the run's own).
    if (wrapperType == wrapperType_LV2)
        return;
    if (auto const latency = engine->latencySamples(); latency != getLatencySamples())
        setLatencySamples (latency);
}

void ShellProcessor::copyValues (float* into) const noexcept
{
    for (size_t i = 0; i < values.size(); ++i)
        into[i] = values[i] != nullptr ? values[i]->load (std::memory_order_relaxed) : 0.0f;
}

std::vector<float> ShellProcessor::freshSnapshot() const
{
    std::vector<float> fresh (values.size());
    copyValues (fresh.data());
    return fresh;
}

bool ShellProcessor::bypassSwitchedOn() const noexcept
{
    if (bypassIndex < 0)
        return false;

    auto const* value = values[(size_t) bypassIndex];
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}

HostInfo ShellProcessor::readTransport()
{
    auto const host = hostInfoFrom (getPlayHead());
    hostBpm.store ((float) host.bpm);
    hostPlaying.store (host.playing);
    hostPpq.store (host.ppq);
    hostHasPosition.store (host.hasPosition);
    return host;
}

} // namespace kx
