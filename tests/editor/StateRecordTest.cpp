#include "BridgeRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bridgeRig;

namespace
{

// Present in both partial and full records. The lists are compared element by element, so the
// order here is part of the check.
juce::StringArray const alwaysKeys { "p", "x", "peak", "rms", "clip", "bpm", "playing", "ppq", "hasPos" };

juce::StringArray fullKeys()
{
    auto keys = alwaysKeys;
    keys.addArray ({ "ui", "sr", "standalone" });
    return keys;
}

juce::var const ready = json (R"({"t":"ready"})");

// The events the page got, one letter each: "F" a full record, "r" a partial one, "+" and "-"
// the page shown and hidden.
std::string eventsOf (FakeView const& view)
{
    std::string events;

    for (auto const& [event, payload] : view.emitted)
        events += event == "kxShow" ? ((bool) payload ? '+' : '-') : payload.hasProperty ("ui") ? 'F' : 'r';

    return events;
}

} // namespace

TEST (StateRecord, NothingIsSentBeforeThePageIsReady)
{
    kx::ShellProcessor processor;
    FakeView view;
    kx::Bridge bridge (processor, view);

    bridge.sendState (true);
    bridge.tick (0.0);
    EXPECT_TRUE (view.emitted.empty());

    bridge.receive (ready);   // answered at once with a full record
    ASSERT_EQ (view.emitted.size(), 1u);
    EXPECT_EQ (view.emitted[0].first, "kxState");
    EXPECT_EQ (keysOf (view.emitted[0].second), fullKeys());

    bridge.receive (ready);   // a reloaded page is answered again
    EXPECT_EQ (view.emitted.size(), 2u);
}

TEST (StateRecord, CarriesTheEditionsParametersByKindInDescriptionOrder)
{
    kx::ShellProcessor processor;
    FakeView view;
    kx::Bridge bridge (processor, view);

    auto const p = bridge.stateRecord (false)["p"];
    EXPECT_EQ (keysOf (p), juce::StringArray ({ "chOn", "chMix", "phOn", "phMix", "trOn", "trDepth", "mix", "bypass" }));

    for (auto const& [id, on] : { std::pair ("chOn", true), { "phOn", false }, { "trOn", false }, { "bypass", false } })
    {
        // The type is checked apart from the value, because the cast below would also turn a
        // number 1 into true.
        EXPECT_TRUE (p[id].isBool()) << id;
        EXPECT_EQ ((bool) p[id], on) << id;
    }

    // Widened from the parameters' 32-bit values.
    for (auto const& [id, value] : { std::pair ("chMix", 45.0), { "phMix", 50.0 }, { "trDepth", 60.0 }, { "mix", 100.0 } })
    {
        EXPECT_TRUE (p[id].isDouble()) << id;
        EXPECT_NEAR ((double) p[id], value, 1e-4) << id;
    }
}

TEST (StateRecord, HoldsItsFieldsInOrderWithTheirTypes)
{
    kx::ShellProcessor processor (mixedKinds());
    // Sets the sample rate that "sr" reports without preparing the engine.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    // No audio is processed in this test, so these values stand until a record reads them. All the
    // fractions are exact in binary, so widening a float to double leaves it equal to the expected
    // value without a tolerance.
    processor.peak = 0.5f;
    processor.rms = 0.25f;
    processor.hostBpm = 98.5f;
    processor.hostPlaying = true;
    processor.hostPpq = 12.5;
    processor.hostHasPosition = true;
    processor.setFaceStoredText ("{\"slot\":\"B\"}");

    FakeView view;
    kx::Bridge bridge (processor, view);
    auto const record = bridge.stateRecord (true);

    EXPECT_EQ (keysOf (record), fullKeys());
    // The text shows each kind's type: a decimal point for the continuous value, a whole number
    // for the choice's index and a bare true for the toggle.
    EXPECT_EQ (juce::JSON::toString (record["p"], true), R"({"amount": 45.0, "mode": 2, "on": true})");
    EXPECT_TRUE (record["p"]["mode"].isInt());
    EXPECT_EQ (keysOf (record["x"]), juce::StringArray ({ "lfo", "resets" }));

    struct Field { char const* key; juce::var value; };
    Field const fields[] {
        { "peak", 0.5 }, { "rms", 0.25 }, { "clip", 1.0 }, { "bpm", 98.5 }, { "playing", true },
        { "ppq", 12.5 }, { "hasPos", true }, { "ui", "{\"slot\":\"B\"}" }, { "sr", 48000.0 }, { "standalone", false },
    };

    for (auto const& f : fields)
    {
        auto const& got = record[f.key];
        // Needed beside the comparison below, since var's == converts between number types and an
        // integer 48000 would equal 48000.0.
        EXPECT_TRUE (got.hasSameTypeAs (f.value)) << f.key;
        EXPECT_EQ (got, f.value) << f.key;
    }

    // The peak covers the time since the previous record.
    EXPECT_EQ (processor.peak.load(), 0.0f);
    auto const partial = bridge.stateRecord (false);
    EXPECT_EQ (keysOf (partial), alwaysKeys);
    EXPECT_EQ (partial["peak"], juce::var (0.0));
    // Unlike the peak, this level is only read, so the second record repeats it.
    EXPECT_EQ (partial["rms"], juce::var (0.25));
}

TEST (StateRecord, SaysWhenItRunsAsTheStandaloneApplication)
{
    // The processor's constructor picks this up, so it must be set beforehand. It is put back
    // right after, or processors made later would also count as standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    kx::ShellProcessor processor (mixedKinds());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    FakeView view;
    kx::Bridge bridge (processor, view);
    EXPECT_EQ (bridge.stateRecord (true)["standalone"], juce::var (true));
}

TEST (StateRecord, TicksSendFullRecordsOnlyAfterAStateLoad)
{
    kx::ShellProcessor processor;
    FakeView view;
    kx::Bridge bridge (processor, view);

    bridge.tick (0.0);   // before "ready": nothing, yet the generation is taken
    bridge.receive (ready);
    bridge.tick (100.0);
    bridge.tick (200.0);

    // A project saved elsewhere with its own face text.
    kx::ShellProcessor other;
    other.setFaceStoredText ("project text");
    juce::MemoryBlock project;
    other.getStateInformation (project);
    processor.setStateInformation (project.getData(), (int) project.getSize());

    bridge.tick (300.0);
    bridge.tick (400.0);

    // The engine is silent: between the two, only what changed goes out (the loaded state).
    EXPECT_EQ (eventsOf (view), "FrF");
    EXPECT_EQ (view.emitted[2].second["ui"], juce::var ("project text"));
}

namespace
{

// Ticks 30 times a second from `from` for `ms`, as the editor's timer does; returns the time of
// the next tick.
double tickFor (kx::Bridge& bridge, double from, double ms)
{
    auto const ticks = (int) std::lround (ms * 30.0 / 1000.0);

    for (int i = 0; i < ticks; ++i)
        bridge.tick (from + i * 1000.0 / 30.0);

    return from + ticks * 1000.0 / 30.0;
}

} // namespace

TEST (StateRecord, ASilentEngineGetsOnlyAHeartbeatUntilSomethingChanges)
{
    kx::ShellProcessor processor;   // the edition: its report says whether sound went through
    FakeView view;
    kx::Bridge bridge (processor, view);
    bridge.tick (-100.0);   // the editor's timer runs before the page is ready
    bridge.receive (ready);

    auto t = tickFor (bridge, 0.0, 3000.0);
    EXPECT_EQ (eventsOf (view), "Frrr") << "no sound: one record a second";

    auto* mix = processor.parameters().getParameter ("mix");
    mix->setValueNotifyingHost (0.3f);
    bridge.tick (t);
    EXPECT_EQ (eventsOf (view), "Frrrr") << "a moved parameter goes out at the next tick";
    EXPECT_NEAR ((double) view.emitted.back().second["p"]["mix"], 30.0, 1e-4);

    tickFor (bridge, t + 33.0, 500.0);
    EXPECT_EQ (eventsOf (view), "Frrrr");
}

TEST (StateRecord, ThePagesPaceBoundsTheRecordsASecond)
{
    // The engine here reports no silence, so each record is new.
    struct Pace { juce::var pace; int records; };
    for (auto const& [given, records] : { Pace { 10, 10 }, Pace { 15.5, 15 }, Pace { 0, 1 }, Pace { -3, 1 },
                                          Pace { 1000, 30 }, Pace { "10", 30 }, Pace { true, 30 } })
    {
        kx::ShellProcessor processor (mixedKinds());
        FakeView view;
        kx::Bridge bridge (processor, view);
        bridge.receive (ready);
        auto* message = new juce::DynamicObject();
        message->setProperty ("t", "pace");
        message->setProperty ("v", given);
        bridge.receive (juce::var (message));

        view.emitted.clear();
        tickFor (bridge, 1000.0, 1000.0);
        EXPECT_EQ ((int) view.emitted.size(), records) << juce::JSON::toString (given);
    }
}

TEST (StateRecord, AHiddenPageIsToldAndGetsNothingUntilShownAgain)
{
    kx::ShellProcessor processor (mixedKinds());
    FakeView view;
    kx::Bridge bridge (processor, view);

    bridge.setShown (false);   // before "ready": nobody to tell
    bridge.setShown (true);
    EXPECT_EQ (eventsOf (view), "");

    bridge.tick (-100.0);
    bridge.receive (ready);
    bridge.tick (0.0);
    bridge.setShown (false);
    bridge.setShown (false);
    auto t = tickFor (bridge, 40.0, 2000.0);

    // A project loaded while hidden reaches the page on showing, whole.
    kx::ShellProcessor other (mixedKinds());
    other.setFaceStoredText ("loaded while hidden");
    juce::MemoryBlock project;
    other.getStateInformation (project);
    processor.setStateInformation (project.getData(), (int) project.getSize());
    t = tickFor (bridge, t, 500.0);

    bridge.setShown (true);
    bridge.tick (t);
    EXPECT_EQ (eventsOf (view), "Fr-+F");
    EXPECT_EQ (view.emitted.back().second["ui"], juce::var ("loaded while hidden"));
}
