/*
 * Stands in for a real sound engine and writes down each call the shell makes, so tests can check
 * order, arguments and data. Tests set the answers in the first group of fields and read the
 * records in the second. Methods that get a parameter snapshot go through note(), which logs the
 * name and copies the values; the others only log the name and keep their own arguments. Apart
 * from latency nothing is synchronised, so recorded calls must not overlap on different threads.
 */
#pragma once

#include "Shared/vst3/KxEngine.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

// An engine that remembers how the shell called it. Its sound, delay and tail are set by the test.
struct RecordingEngine : kx::Engine
{
    struct Params
    {
        // True until a snapshot arrives, so an entry created by merely looking it up also reads as
        // null.
        bool null = true;
        std::vector<float> values;
    };

    explicit RecordingEngine (int parameterCount) : parameterCount (parameterCount) {}

    // What the test decides.
    int hint = 0;
    std::atomic<int> latency { 0 };
    double tail = 0.0;
    juce::String saved;
    std::function<void (juce::AudioBuffer<float>&)> sound;   // none: the input passes unchanged
    std::function<void (juce::MidiBuffer&)> midiSound;

    // What the shell did.
    std::vector<std::string> calls;
    std::map<std::string, Params> params;                     // last snapshot per operation
    double preparedRate = 0.0;
    // -1 marks a value no call has set yet, since 0 can be a real one: a MIDI effect is prepared
    // with 0 outputs.
    int preparedBlock = -1, preparedOutputs = -1;
    int processCount = 0, processChannels = -1, processSamples = -1, midiSamples = -1;
    std::vector<std::vector<float>> processInput;             // per channel, as the engine got it
    kx::HostInfo processHost;
    // Borrowed from the latest setSidechain call, and read again in process(), so they must still
    // be valid then.
    float const* sideLeft = nullptr;
    float const* sideRight = nullptr;
    std::vector<float> sideLeftCopy, sideRightCopy;
    juce::String restored;
    int restoreCount = 0;

    int count (std::string const& call) const { return (int) std::count (calls.begin(), calls.end(), call); }

    void prepare (double sampleRate, int maxBlockSize, int outputChannels) override
    {
        calls.push_back ("prepare");
        preparedRate = sampleRate;
        preparedBlock = maxBlockSize;
        preparedOutputs = outputChannels;
    }

    void process (juce::AudioBuffer<float>& buffer, float const* p, kx::HostInfo const& host) override
    {
        note ("process", p);
        ++processCount;
        processChannels = buffer.getNumChannels();
        processSamples = buffer.getNumSamples();
        processHost = host;
        // Only the latest block is kept; processCount tells how many there were.
        processInput.clear();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            processInput.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());

        // With no sidechain both ends are null, an empty range, so the copy from an earlier block
        // is dropped too. Otherwise the channel must hold at least as many samples as the main
        // buffer.
        sideLeftCopy.assign (sideLeft, sideLeft == nullptr ? sideLeft : sideLeft + buffer.getNumSamples());
        sideRightCopy.assign (sideRight, sideRight == nullptr ? sideRight : sideRight + buffer.getNumSamples());

        // Runs after the input was copied, because it may overwrite the buffer in place.
        if (sound)
            sound (buffer);
    }

    double tailSeconds (float const* p) const override
    {
        // The interface makes this method const, but the call must still be recorded. Casting
        // const away is valid as long as the engine object itself wasn't created const.
        const_cast<RecordingEngine*> (this)->note ("tailSeconds", p);
        return tail;
    }

    int latencySamples() const override
    {
        const_cast<RecordingEngine*> (this)->calls.push_back ("latencySamples");
        return latency.load();
    }

    int latencyHint (float const* p) override
    {
        note ("latencyHint", p);
        return hint;
    }

    void idle (float const* p) override { note ("idle", p); }
    void report (juce::DynamicObject&) override { calls.push_back ("report"); }

    void setSidechain (float const* left, float const* right) override
    {
        calls.push_back ("setSidechain");
        sideLeft = left;
        sideRight = right;
    }

    void message (juce::var const&) override { calls.push_back ("message"); }

    juce::String saveState() override
    {
        calls.push_back ("saveState");
        return saved;
    }

    void processMidi (juce::MidiBuffer& midi, int numSamples, float const* p, kx::HostInfo const&) override
    {
        note ("processMidi", p);
        midiSamples = numSamples;

        // Without a function set, the events pass through unchanged.
        if (midiSound)
            midiSound (midi);
    }

    void restoreState (juce::String const& text) override
    {
        calls.push_back ("restoreState");
        restored = text;
        ++restoreCount;
    }

private:
    void note (char const* call, float const* p)
    {
        calls.push_back (call);
        // Each operation has one entry, overwritten by its next call, while calls keeps the full
        // history.
        auto& seen = params[call];
        seen.null = p == nullptr;
        // Copies parameterCount floats, so the shell must pass at least that many; the copy stays
        // readable after the shell changes its own. A null pointer gives an empty list.
        seen.values.assign (p, p == nullptr ? p : p + parameterCount);
    }

    int parameterCount = 0;
};
