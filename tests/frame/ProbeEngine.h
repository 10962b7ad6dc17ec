#pragma once

#include "Shared/vst3/KxFx.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

// A small engine on the frame for the tests: it scales its input, asks for the delay found in its
// settings, can spoil one sample of its output, and records what the frame hands it. It is both the
// frame's sound and the engine interface over it, as the shell sees every effect.
struct ProbeEngine : kx::fx::Frame, kx::fx::Processor
{
    enum Setting { MIX, OUT, BYPASS, DELAY, COUNT };
    using Settings = std::array<float, COUNT>;

    struct Call
    {
        int n = 0;
        double ppq = 0.0;
        bool hasSide = false;
        std::vector<double> inL, inR, sideL, sideR;
    };

    ProbeEngine() : Frame ({ COUNT, MIX, OUT, BYPASS, -1.0 }), Processor (static_cast<Frame&> (*this)) {}

    double scale = 1.0;              // what run() multiplies by
    int faultAt = -1;                // sample of the next run() whose right output is spoilt
    double faultValue = std::numeric_limits<double>::quiet_NaN();
    bool record = false;

    std::vector<Call> calls;
    int starts = 0, resets = 0, changes = 0;
    std::vector<float> settingsSeenByChanged;
    std::vector<float> afterL, afterR;
    std::vector<std::pair<juce::String, juce::var>> faceSettings;
    std::vector<juce::var> others;

    using Frame::clock;
    using Frame::fs;
    using Frame::lat;
    using Processor::prepare;
    using Processor::process;
    using Processor::latencySamples;
    using Processor::latencyHint;
    using Processor::setSidechain;

protected:
    void start() override { ++starts; }
    void reset() override { ++resets; faultAt = -1; }
    int latencyFor() override { return (int) p[DELAY]; }
    void changed() override
    {
        ++changes;
        settingsSeenByChanged.assign (p, p + COUNT);
    }

    void run (double* L, double* R, int n) override
    {
        if (record)
            calls.push_back ({ n, host.ppq, hasSide, { L, L + n }, { R, R + n }, { sideL, sideL + n }, { sideR, sideR + n } });
        for (int i = 0; i < n; ++i)
        {
            L[i] *= scale;
            R[i] *= scale;
        }
        if (faultAt >= 0 && faultAt < n)
            R[faultAt] = faultValue;
    }

    void extra (juce::DynamicObject& out) override { out.setProperty ("probe", 7); }

    void after (float const* L, float const* R, int n) override
    {
        if (record)
        {
            afterL.assign (L, L + n);
            afterR.assign (R, R + n);
        }
    }

    void faceSetting (juce::String const& key, juce::var const& value) override { faceSettings.emplace_back (key, value); }
    void other (juce::var const& msg) override { others.push_back (msg); }
};

// Runs a signal through the engine in host blocks of `block` samples and returns the output.
// A one-channel `right` (empty) gives a mono buffer.
struct Signal
{
    std::vector<float> left, right;
};

inline Signal play (ProbeEngine& engine, Signal in, ProbeEngine::Settings const& settings, int block,
                    kx::HostInfo const& host = {})
{
    bool const stereo = ! in.right.empty();
    int const total = (int) in.left.size();
    for (int offset = 0; offset < total; offset += block)
    {
        int const n = std::min (block, total - offset);
        juce::AudioBuffer<float> buffer (stereo ? 2 : 1, n);
        buffer.copyFrom (0, 0, in.left.data() + offset, n);
        if (stereo)
            buffer.copyFrom (1, 0, in.right.data() + offset, n);
        engine.process (buffer, settings.data(), host);
        std::copy_n (buffer.getReadPointer (0), n, in.left.begin() + offset);
        if (stereo)
            std::copy_n (buffer.getReadPointer (1), n, in.right.begin() + offset);
    }
    return in;
}

inline std::vector<float> constant (int n, float v) { return std::vector<float> ((size_t) n, v); }
