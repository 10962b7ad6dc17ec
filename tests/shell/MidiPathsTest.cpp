/*
 * Checks which MIDI and audio calls the shell makes for each kind of plug-in: MIDI effect,
 * instrument, effect that wants MIDI, and plain effect. A description with the matching flags
 * builds the processor, one or two blocks run through it, and the RecordingEngine tells what
 * arrived and in which order. Input audio is a constant 0.5, so a cleared buffer is easy to tell
 * from one passed through.
 */
#include "Descriptions.h"

#include <gtest/gtest.h>

using namespace descriptions;

namespace
{

kx::Config flagged (bool midiEffect, bool instrument, bool wantsMidi)
{
    auto description = effect ({ knob ("level", 0, 100, 50, "%") });
    description.midiEffect = midiEffect;
    description.instrument = instrument;
    description.wantsMidi = wantsMidi;
    return description;
}

juce::AudioBuffer<float> filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}

} // namespace

TEST (MidiPaths, FlagsFollowTheDescription)
{
    struct Case { bool midiEffect, instrument, wantsMidi, accepts, produces; };

    // An instrument accepts MIDI even with wantsMidi off, and only the MIDI effect produces it.
    // That makes the produces column serve for isMidiEffect() as well.
    for (auto const& c : { Case { false, false, false, false, false }, Case { false, false, true, true, false },
                           Case { false, true, false, true, false }, Case { true, false, false, true, true } })
    {
        kx::ShellProcessor processor (flagged (c.midiEffect, c.instrument, c.wantsMidi));
        EXPECT_EQ (processor.acceptsMidi(), c.accepts);
        EXPECT_EQ (processor.producesMidi(), c.produces);
        EXPECT_EQ (processor.isMidiEffect(), c.produces);
    }
}

TEST (MidiPaths, MidiEffectGetsOnlyMidiAndLightsTheMeterOnNotes)
{
    kx::ShellProcessor processor (flagged (true, false, false));
    auto& engine = engineOf (processor);
    processor.prepareToPlay (48000.0, 16);
    // A MIDI effect is prepared with no outputs at all, although the test still hands it a stereo
    // buffer below.
    EXPECT_EQ (engine.preparedOutputs, 0);

    engine.midiSound = [] (juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3); };
    auto buffer = filled (2, 16, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // The 0.5 in the buffer is gone even though process() never ran, so the shell itself silences
    // the audio.
    EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);
    EXPECT_EQ (engine.midiSamples, 16);
    EXPECT_EQ (engine.params["processMidi"].values, std::vector<float> { 50.0f });
    EXPECT_EQ (engine.processCount, 0);
    EXPECT_EQ (engine.count ("setSidechain"), 0);
    // The exchange also resets the meter to 0, so the second block starts dark and the later check
    // can't see this note's 1.
    EXPECT_EQ (processor.peak.exchange (0.0f), 1.0f);

    // A note-on of velocity 0 is a note-off.
    engine.midiSound = [] (juce::MidiBuffer& m)
    {
        // The same MIDI buffer is passed in again; clearing it keeps a note-on left from the first
        // block from lighting the meter.
        m.clear();
        m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0);
        m.addEvent (juce::MidiMessage::noteOff (1, 61), 1);
    };
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.peak.load(), 0.0f);
}

TEST (MidiPaths, InstrumentStartsFromSilenceWithOneMidiCallPerBlock)
{
    // An instrument that also sets wantsMidi has two reasons to get MIDI, yet must still get a
    // single processMidi call.
    for (bool wantsMidi : { false, true })
    {
        kx::ShellProcessor processor (flagged (false, true, wantsMidi));
        auto& engine = engineOf (processor);
        processor.prepareToPlay (48000.0, 8);

        auto buffer = filled (2, 8, 0.5f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        EXPECT_EQ (engine.count ("processMidi"), 1) << wantsMidi;
        EXPECT_EQ (engine.processInput[0], std::vector<float> (8, 0.0f));
        EXPECT_EQ (engine.processInput[1], std::vector<float> (8, 0.0f));
        // MIDI comes before the audio of the same block, so the engine knows the notes when it
        // renders.
        EXPECT_EQ ((std::vector<std::string> (engine.calls.end() - 3, engine.calls.end())),
                   (std::vector<std::string> { "processMidi", "setSidechain", "process" }));
    }
}

TEST (MidiPaths, EffectThatWantsMidiKeepsItsInput)
{
    kx::ShellProcessor processor (flagged (false, false, true));
    auto& engine = engineOf (processor);
    processor.prepareToPlay (48000.0, 8);

    auto buffer = filled (2, 8, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (engine.count ("processMidi"), 1);
    EXPECT_EQ (engine.processInput[0], std::vector<float> (8, 0.5f));
    // Third from the end is the same place processMidi has in the instrument's block.
    EXPECT_EQ (engine.calls[engine.calls.size() - 3], "processMidi");
}

TEST (MidiPaths, PlainEffectNeverCallsProcessMidi)
{
    kx::ShellProcessor processor (flagged (false, false, false));
    processor.prepareToPlay (48000.0, 8);
    auto buffer = filled (2, 8, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (engineOf (processor).count ("processMidi"), 0);
    EXPECT_EQ (engineOf (processor).processCount, 1);
}
