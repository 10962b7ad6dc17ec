/*
 * Checks the processor's basic answers to a host: name, programs, editor, tail length, and what
 * happens with no parameters or no engine factory. Except for the first and last tests, the
 * processor gets a RecordingEngine, whose notes show which snapshot each call received.
 */
#include "Descriptions.h"
#include "ShellProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

using namespace descriptions;

TEST (ProcessorBasics, TheEditionsOwnDescriptionAndOneProgram)
{
    kx::ShellProcessor processor;   // the description this program links

    EXPECT_EQ (processor.getName(), "Lumenor Tandrel Lite");
    EXPECT_EQ (processor.description().params.size(), 2u);
    EXPECT_EQ (processor.getParameters().size(), 2);
    EXPECT_NE (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.hasEditor());
}

TEST (ProcessorBasics, TailComesFromTheEngineWithAFreshSnapshot)
{
    kx::ShellProcessor processor (effect ({ knob ("level", 0, 100, 50, "%") }));
    engineOf (processor).tail = 2.5;
    setPlain (processor, "level", 80.0f);

    // The tail is answered without prepareToPlay, from the values as they stand at the time of the
    // question.
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.5);
    EXPECT_EQ (engineOf (processor).params["tailSeconds"].values, std::vector<float> { 80.0f });
}

TEST (ProcessorBasics, NoParametersMeansNoSnapshotPointer)
{
    kx::ShellProcessor processor (effect());
    processor.prepareToPlay (48000.0, 8);
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    kx::ShellProcessorTestAccess::runTimer (processor);
    processor.getTailLengthSeconds();

    auto& engine = engineOf (processor);
    for (auto call : { "latencyHint", "process", "idle", "tailSeconds" })
    {
        // Looking up a missing key would create an entry with null set to true, so without this
        // check a call that never happened would pass.
        ASSERT_TRUE (engine.params.count (call)) << call;
        EXPECT_TRUE (engine.params[call].null) << call;
    }
}

TEST (ProcessorBasics, ADescriptionWithoutEngineFactoryCannotBeBuilt)
{
    // The factory is an empty std::function, and calling it during construction throws.
    kx::Config description;
    EXPECT_THROW (kx::ShellProcessor { description }, std::bad_function_call);
}
