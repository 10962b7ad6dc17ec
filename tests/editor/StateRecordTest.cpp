/*
 * Checks the "kxState" records that tell the page about the processor: when they are sent, what
 * they hold and with which types. Each test joins a ShellProcessor and a FakeView through a
 * bridge, then either drives it with receive, tick and sendState and reads what was emitted, or
 * calls stateRecord directly. Sending waits for the page's "ready", while building a record does
 * not. Building one also takes the peak from the processor, so two records in a row can differ.
 */
#include "BridgeRig.h"

#include <gtest/gtest.h>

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

} // namespace

TEST (StateRecord, NothingIsSentBeforeThePageIsReady)
{
    kx::ShellProcessor processor;
    FakeView view;
    kx::Bridge bridge (processor, view);

    // Even an explicit request for a full record is dropped at this stage, not queued: only one
    // record follows "ready" below.
    bridge.sendState (true);
    bridge.tick();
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

    bridge.tick();   // before "ready": nothing, yet the generation is taken
    bridge.receive (ready);
    bridge.tick();
    bridge.tick();

    // A project saved elsewhere with its own face text.
    kx::ShellProcessor other;
    // A second processor writes the state, so the one under test loads a genuine block holding a
    // text it never had itself.
    other.setFaceStoredText ("project text");
    juce::MemoryBlock project;
    other.getStateInformation (project);
    processor.setStateInformation (project.getData(), (int) project.getSize());

    // The load itself emits nothing. The first tick after it notices the change and sends a full
    // record, and the second is partial again.
    bridge.tick();
    bridge.tick();

    ASSERT_EQ (view.emitted.size(), 5u);
    std::vector<bool> full;
    for (auto const& [event, record] : view.emitted)
        full.push_back (record.hasProperty ("ui"));

    // In order: the answer to "ready", two ordinary ticks, the tick after the load, and one more
    // tick. The tick before "ready" left no entry.
    EXPECT_EQ (full, (std::vector<bool> { true, false, false, true, false }));
    EXPECT_EQ (view.emitted[3].second["ui"], juce::var ("project text"));
}
