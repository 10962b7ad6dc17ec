// The full edition's factory presets through the processor, as a host loads and plays them.

#include "Shared/vst3/KxShellProcessor.h"
#include "tandrel/full/Edition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

// Organ-like chords with a little noise, about -18 dB RMS: the level of a line input.
juce::AudioBuffer<float> chords (double rate, int length)
{
    // The generator starts from the fixed seed 7, so every run plays the same samples and the
    // limits below always judge the same input.
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (7);
    double const notes[] { 220.0, 277.18, 329.63, 440.0 };
    for (int i = 0; i < length; ++i)
    {
        // Each of the four notes adds at most 0.09 + 0.04 = 0.13 and the noise at most 0.005, so
        // the input stays within 0.525. That leaves room below the peak limit of 1 that the
        // outputs are held to.
        double s = 0.0;
        for (auto f : notes)
            s += 0.09 * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate)
               + 0.04 * std::sin (4.0 * juce::MathConstants<double>::pi * f * i / rate);
        b.setSample (0, i, (float) s + 0.01f * (random.nextFloat() - 0.5f));
        b.setSample (1, i, (float) s + 0.01f * (random.nextFloat() - 0.5f));
    }
    return b;
}

double rmsOf (juce::AudioBuffer<float> const& b, int from)
{
    // Both channels go into one figure, so the buffer needs two of them. `from` must lie below the
    // buffer's length, or the division is by zero.
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / (2.0 * (b.getNumSamples() - from)));
}

} // namespace

TEST (FactoryPresets, theSetIsTheEditionsPageFileAndCoversEveryCharacter)
{
    // The presets are parsed again here because the parse result carries an error text to show on
    // failure. Equal counts then tell that the edition holds as many presets as its page file
    // yields.
    auto const edition = tandrel::full::edition();
    auto const parsed = tandrel::full::factoryPresets (edition);
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    ASSERT_GE (edition.factoryPresets.size(), 24u);
    EXPECT_EQ (edition.factoryPresets.size(), parsed.presets.size());
    EXPECT_EQ (edition.userPresetFolder.getFullPathName().fromLastOccurrenceOf ("/", false, false), "Presets");
    EXPECT_TRUE (edition.userPresetFolder.getFullPathName().endsWith ("/Kexon Audio/Lumenor Tandrel/Presets"));

    // A set drops repeats and sorts, so neither the order nor the number of presets in a group
    // matters. A misspelt, additional or empty group fails the comparison.
    std::set<juce::String> groups;
    for (auto const& preset : edition.factoryPresets)
        groups.insert (preset.group);
    EXPECT_EQ (groups, (std::set<juce::String> { "Choruses", "Phasers", "Flangers", "Vibrato", "Tremolos and pans",
                                                 "Rotary speaker", "Octave", "Ambient combinations" }));
}

TEST (FactoryPresets, everyOneLoadsAsAProgramAndPlaysFiniteNeitherSilentNorLouderThanTheInput)
{
    constexpr double rate = 48000.0;
    // The two seconds of sound are measured from sample 24000 on, leaving out the first half
    // second, in which the effects may still be starting up.
    constexpr int block = 512, length = 96000, settled = 24000;
    auto const input = chords (rate, length);
    auto const inputRms = rmsOf (input, settled);

    kx::ShellProcessor processor { tandrel::full::edition() };
    ASSERT_GE (processor.getNumPrograms(), 24);

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        auto const name = processor.getProgramName (program);
        SCOPED_TRACE (name.toStdString());
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), program);
        EXPECT_EQ (processor.loadedPresetName(), name);
        EXPECT_FALSE (processor.presetModified());

        processor.prepareToPlay (rate, block);
        // The copy gives each program the same untouched input, as the blocks are processed in
        // place.
        auto output = input;
        juce::MidiBuffer midi;
        for (int at = 0; at < length; at += block)
        {
            // The view refers to the memory of `output` without copying it. 96000 is no multiple
            // of 512: after 187 full blocks, the last one has 256 samples.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, at, juce::jmin (block, length - at));
            processor.processBlock (view, midi);
        }

        float peak = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                // NaN needs its own flag: std::max keeps the old peak when it compares with NaN,
                // so the peak alone would not show it.
                finite = finite && std::isfinite (output.getSample (ch, i));
                peak = std::max (peak, std::abs (output.getSample (ch, i)));
            }

        // Both levels are taken over the same stretch. The limits let the output lie between about
        // 0.25 times (-12 dB) and 1.19 times (1.5 dB) the input's RMS.
        auto const gainDb = 20.0 * std::log10 (rmsOf (output, settled) / inputRms);
        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 1.0f);
        EXPECT_GT (gainDb, -12.0) << "near silent";
        EXPECT_LT (gainDb, 1.5) << "louder than the input";
        EXPECT_FALSE (processor.presetModified()) << "playing moved no parameter";
    }
}
