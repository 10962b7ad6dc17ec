// The audio thread plays while the message thread does everything a host and the editor do at
// the same time: display records, state saves and loads, parameter moves, the face's text, the
// processor's timer and the host's queries. Run under ThreadSanitizer this shows every data race
// between the two; run plainly it shows that the sound stays whole throughout.

#include "Shared/vst3/KxBridge.h"
#include "Shared/vst3/KxShell.h"
#include "shell/ShellProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

struct QuietView : kx::BridgeView
{
    int records = 0;
    void emit (juce::Identifier const&, juce::var const&) override { ++records; }
    void resizeTo (int, int) override {}
};

TEST (AudioAndMessageThreads, EditorAndHostWorkWhileAudioPlays)
{
    kx::ShellProcessor processor;
    constexpr int maxBlock = 512;
    processor.setRateAndBufferSizeDetails (48000.0, maxBlock);
    processor.prepareToPlay (48000.0, maxBlock);

    // The audio thread plays until the message thread has done all its rounds, which start once
    // the audio has: the two overlap from the first round to the last.
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> badSamples { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> storage (2, maxBlock);
        juce::MidiBuffer midi;
        juce::Random sizes (2);
        int t = 0;
        while (! done)
        {
            auto const n = 1 + sizes.nextInt (maxBlock);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    storage.setSample (c, i, 0.5f * std::sin (0.02f * (float) (t + i) + (float) c));
            t += n;
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (buffer.getSample (c, i)) < 10.0f))
                        badSamples.fetch_add (1);
            ++blocks;
        }
    });

    QuietView view;
    kx::Bridge bridge (processor, view);
    bridge.receive (juce::JSON::parse (R"({"t":"ready"})"));
    juce::Random moves (4);
    auto& parameters = processor.getParameters();

    while (blocks == 0)
        std::this_thread::yield();

    for (int round = 0; round < 1000; ++round)
    {
        bridge.tick (40.0 * round);   // each round a tick later: every one builds a record

        auto* parameter = parameters[moves.nextInt (parameters.size())];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (moves.nextFloat());
        parameter->endChangeGesture();

        bridge.receive (juce::JSON::parse (R"({"t":"set","id":"chMix","v":)" + juce::String (moves.nextInt (101)) + "}"));
        processor.setFaceStoredText ("round " + juce::String (round));

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        kx::ShellProcessorTestAccess::runTimer (processor);
        juce::ignoreUnused (processor.getTailLengthSeconds(), processor.getLatencySamples());
    }
    done = true;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (view.records, 1001);   // the first on "ready", then one per round
}

} // namespace
