/*
 * Decides from the edition's flags which buses the processor declares and which channel layouts it
 * accepts. busesFor() gives the declared layout, stereo throughout, and isBusesLayoutSupported()
 * judges a proposed one. Both test midiEffect before instrument, so midiEffect wins if both are
 * set.
 */
#include "KxShellProcessor.h"

namespace kx
{
namespace
{

// Engines work on one or two channels; a single discrete channel is not mono.
bool isMonoOrStereo (juce::AudioChannelSet const& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

} // namespace

juce::AudioProcessor::BusesProperties ShellProcessor::busesFor (Config const& description)
{
    BusesProperties buses;

    if (description.midiEffect)
        return buses;

    if (! description.instrument)
    {
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);

        // Added after the main input, which makes it input bus 1, the index the layout check asks
        // for. It starts disabled.
        if (description.sidechain)
            buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
    }

    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

bool ShellProcessor::isBusesLayoutSupported (BusesLayout const& layouts) const
{
    auto const input = layouts.getMainInputChannelSet();
    auto const output = layouts.getMainOutputChannelSet();

    if (config.midiEffect)
        return output.isDisabled() && input.isDisabled();

    if (config.instrument)
        return isMonoOrStereo (output) && input.isDisabled();

    if (! isMonoOrStereo (output))
        return false;

    // Mono to mono, stereo to stereo and mono to stereo pass; stereo to mono is refused, and so is
    // a disabled input.
    if (input != output && ! (input == juce::AudioChannelSet::mono() && output == juce::AudioChannelSet::stereo()))
        return false;

    auto const sidechain = layouts.getChannelSet (true, 1);
    return sidechain.isDisabled() || isMonoOrStereo (sidechain);
}

} // namespace kx
