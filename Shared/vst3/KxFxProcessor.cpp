/*
 * Hands each engine call to one effect frame, reshaping only what differs: the host's buffer into
 * channel pointers, the meter into report keys, page messages into hooks.
 */
#include "KxFxProcessor.h"

namespace kx::fx
{

Processor::Processor (Frame& c) : core (c)
{
    core.useClock (monotonicSeconds);
}

void Processor::prepare (double sampleRate, int, int)
{
    core.prepare (sampleRate);
}

void Processor::process (juce::AudioBuffer<float>& buffer, float const* settings, HostInfo const& host)
{
    int const total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() <= 0)
        return;
    float* L = buffer.getWritePointer (0);
    // A null right channel tells the frame to work in mono; channels beyond the second are left as
    // they came.
    float* R = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;
    core.process (L, R, total, settings, host);
}

int Processor::latencySamples() const
{
    return core.latencySamples();
}

int Processor::latencyHint (float const* settings)
{
    return core.latencyHint (settings);
}

void Processor::report (juce::DynamicObject& out)
{
    // Reading the meter restarts its peaks and counts, so one reading is taken per report and the
    // keys are filled from it.
    auto const m = core.meter();
    out.setProperty ("type", "meter");
    out.setProperty ("inPk", m.inPk);
    out.setProperty ("outPk", m.outPk);
    out.setProperty ("latency", m.latency);
    out.setProperty ("load", m.load);
    out.setProperty ("overruns", 0);
    out.setProperty ("sr", m.sampleRate);
    out.setProperty ("live", m.live > 0);
    out.setProperty ("span", m.span);
    // Runs last, so an engine that sets a key already written here replaces the frame's value.
    extra (out);
}

void Processor::setSidechain (float const* left, float const* right)
{
    core.setSidechain (left, right);
}

void Processor::message (juce::var const& msg)
{
    if (msg["type"].toString() == "set")
        faceSetting (msg["k"].toString(), msg["v"]);
    else
        other (msg);
}

} // namespace kx::fx
