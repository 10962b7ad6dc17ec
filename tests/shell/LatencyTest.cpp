/*
 * Checks how the engine's delay, parameter snapshot and output width travel between shell and
 * engine outside the audio callback. Each test sets up a RecordingEngine, calls prepareToPlay and
 * in two cases runs the timer by hand, then reads the recorded calls. No audio is processed here.
 */
#include "Descriptions.h"
#include "ShellProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace descriptions;

TEST (Latency, HostSeesTheHintAtPrepareAndLaterChangesThroughTheTimer)
{
    kx::ShellProcessor processor (effect ({ knob ("level", 0, 100, 50, "%") }));
    auto& engine = engineOf (processor);
    engine.hint = 512;
    engine.latency = 512;

    kx::ShellProcessorTestAccess::runTimer (processor);   // not prepared yet: nothing
    EXPECT_EQ (engine.count ("idle"), 0);
    EXPECT_EQ (engine.count ("latencySamples"), 0);

    setPlain (processor, "level", 70.0f);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 512);
    EXPECT_EQ (engine.params["latencyHint"].values, std::vector<float> { 70.0f });
    // Comparing from the very first call also shows that neither the early timer run nor setPlain
    // reached the engine.
    EXPECT_EQ ((std::vector<std::string> (engine.calls.begin(), engine.calls.begin() + 3)),
               (std::vector<std::string> { "prepare", "latencyHint", "latencySamples" }));
    EXPECT_EQ (engine.preparedRate, 44100.0);
    EXPECT_EQ (engine.preparedBlock, 256);
    EXPECT_EQ (engine.preparedOutputs, 2);

    // A delay that changes after prepare reaches the host on the next timer run, without a second
    // prepare.
    engine.latency = 256;
    kx::ShellProcessorTestAccess::runTimer (processor);
    EXPECT_EQ (processor.getLatencySamples(), 256);
}

TEST (Latency, TimerGivesIdleAFreshSnapshot)
{
    kx::ShellProcessor processor (effect ({ knob ("level", 0, 100, 50, "%"), toggle ("bypass") }));
    auto& engine = engineOf (processor);
    processor.prepareToPlay (48000.0, 64);

    kx::ShellProcessorTestAccess::runTimer (processor);
    EXPECT_EQ (engine.params["idle"].values, (std::vector<float> { 50.0f, 0.0f }));

    setPlain (processor, "level", 20.0f);
    setPlain (processor, "bypass", 1.0f);
    kx::ShellProcessorTestAccess::runTimer (processor);
    EXPECT_EQ (engine.params["idle"].values, (std::vector<float> { 20.0f, 1.0f }));
    // One idle per timer run; prepareToPlay adds none.
    EXPECT_EQ (engine.count ("idle"), 2);
}

TEST (Latency, EngineSeesTheOutputBusWidth)
{
    kx::ShellProcessor processor (effect());
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Must come before prepareToPlay, which passes the current output width to the engine.
    ASSERT_TRUE (processor.setBusesLayout (mono));

    processor.prepareToPlay (96000.0, 32);
    EXPECT_EQ (engineOf (processor).preparedOutputs, 1);
}
