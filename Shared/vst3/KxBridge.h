#pragma once

#include "KxShellProcessor.h"

namespace kx
{

// What the bridge needs of the editor that carries it: the page's event channel and the
// editor's size.
class BridgeView
{
public:
    virtual ~BridgeView() = default;

    virtual void emit (juce::Identifier const& eventId, juce::var const& payload) = 0;
    virtual void resizeTo (int width, int height) = 0;
};

// The native half of the page's bridge: acts on the page's "kx" messages and builds the state
// record that goes back as "kxState". Malformed messages are ignored without an answer.
// Message thread only.
class Bridge
{
public:
    static constexpr int maxIdLength = 64;
    static constexpr int mostRecordsPerSecond = 30;
    static constexpr double heartbeatMs = 1000.0;   // a page that gets nothing new still hears this often


    Bridge (ShellProcessor& processor, BridgeView& view);
    ~Bridge();   // ends the gestures the page left open

    void receive (juce::var const& message);

    // Emits one record once the page has announced itself; a full one carries the face's text,
    // the sample rate and whether this is the stand-alone application.
    void sendState (bool full);

    // The display tick, at the time given (ms, any steady clock). A record goes out when its turn
    // has come by the page's pace (at most `mostRecordsPerSecond`) and something in it changed
    // since the last one sent, or a heartbeat is due: a full one when a state was loaded since,
    // else a partial one. Nothing goes out while the page is not shown.
    void tick (double nowMs);

    // Whether the page can be seen. The page hears each change as the event "kxShow" (true or
    // false); while hidden it gets no records, and on showing again one at the next tick.
    void setShown (bool shown);
    bool isShown() const noexcept { return shown; }

    // The least time between records the page asked for (ms).
    double recordGapMs() const noexcept { return gapMs; }

    // One record. Taking it resets the output peak and the engine's report counters.
    juce::var stateRecord (bool full);

    // Closes every change gesture the page opened and did not close.
    void endGestures();

    bool isReady() const noexcept { return ready; }
    juce::StringArray const& openGestures() const noexcept { return grabbed; }

private:
    void set (juce::String const& id, juce::var const& value);
    void grab (juce::String const& id, bool on);
    void zoom (double factor);
    void pace (double perSecond);
    juce::var parameterValues() const;
    juce::var presetList() const;
    static juce::String sameness (juce::var const& record);

    ShellProcessor& processor;
    BridgeView& view;
    juce::StringArray grabbed;   // ids whose gesture the page opened and has not closed
    bool ready = false;          // the page has announced itself; nothing is sent before
    int lastGeneration = -1;     // the processor's state generation at the previous tick
    int lastPresetList = -1;     // its preset list's generation, ditto
    juce::String note;           // why the last save or delete was refused, for the next record
    bool shown = true;
    double gapMs = 1000.0 / mostRecordsPerSecond;   // the page's pace: the least time between records
    double lastSentAt = 0.0;
    bool sentAny = false;
    juce::String lastSameness;   // what the last record sent said, but for its moving parts
};

} // namespace kx
