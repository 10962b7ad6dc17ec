// What the frame tells the page and the engine: the meter report, page messages, and notice of
// changed settings.

#include "ProbeEngine.h"

#include <gtest/gtest.h>

namespace
{

TEST (FrameReport, KeysInOrderAndCountersCoverOnlyTheTimeSinceTheLastReport)
{
    ProbeEngine engine;
    engine.prepare (44100.0, 512, 2);
    engine.scale = 2.0;

    auto in = Signal { constant (300, 0.1f), constant (300, -0.2f) };
    in.left[200] = 100.0f;   // cleaned to 64 before it is measured
    play (engine, in, { 100, 0, 0, 0 }, 300);

    juce::DynamicObject first;
    engine.report (first);
    juce::StringArray names;
    for (auto const& property : first.getProperties())
        names.add (property.name.toString());
    EXPECT_EQ (names, juce::StringArray ({ "type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span", "probe" }));

    auto const& v = first.getProperties();
    EXPECT_EQ (v["type"].toString(), "meter");
    EXPECT_TRUE (v["inPk"].isDouble());
    EXPECT_DOUBLE_EQ ((double) v["inPk"], 64.0);
    EXPECT_DOUBLE_EQ ((double) v["outPk"], 128.0);
    EXPECT_TRUE (v["latency"].isInt());
    EXPECT_EQ ((int) v["latency"], 0);
    EXPECT_TRUE (v["load"].isDouble());
    EXPECT_EQ ((int) v["overruns"], 0);
    EXPECT_DOUBLE_EQ ((double) v["sr"], 44100.0);
    EXPECT_TRUE (v["live"].isBool());
    EXPECT_TRUE ((bool) v["live"]);
    EXPECT_TRUE (v["span"].isInt());
    EXPECT_EQ ((int) v["span"], 300);

    juce::DynamicObject second;
    engine.report (second);
    auto const& w = second.getProperties();
    EXPECT_EQ ((double) w["inPk"], 0.0);
    EXPECT_EQ ((double) w["outPk"], 0.0);
    EXPECT_FALSE ((bool) w["live"]);
    EXPECT_EQ ((int) w["span"], 0);
}

// A clock that moves on by `step` seconds each time it is read: the frame reads it once before and
// once after each block, so every block takes `step`.
struct SteppingClock
{
    static inline double now = 0.0, step = 0.0;
    static double read() noexcept { return now += step; }
};

TEST (FrameReport, LoadIsTheBusyShareOfEachSecondOfAudio)
{
    ProbeEngine engine;
    engine.prepare (32000.0, 500, 2);
    engine.clock = SteppingClock::read;
    auto const load = [&engine]
    {
        juce::DynamicObject out;
        engine.report (out);
        return (double) out.getProperties()["load"];
    };

    // Blocks of 1/64 s that take a quarter of that: known once a whole second has played.
    SteppingClock::step = 1.0 / 256.0;
    auto const block = Signal { constant (500, 0.1f), constant (500, 0.1f) };
    for (int i = 0; i < 63; ++i)
        play (engine, block, { 100, 0, 0, 0 }, 500);
    EXPECT_EQ (load(), 0.0) << "not yet a second of audio";
    play (engine, block, { 100, 0, 0, 0 }, 500);
    EXPECT_NEAR (load(), 0.25, 1e-6);

    // The next second is measured afresh, and the value holds until it is complete.
    SteppingClock::step = 0.0125;
    for (int i = 0; i < 32; ++i)
        play (engine, block, { 100, 0, 0, 0 }, 500);
    EXPECT_NEAR (load(), 0.25, 1e-6);
    for (int i = 0; i < 32; ++i)
        play (engine, block, { 100, 0, 0, 0 }, 500);
    EXPECT_NEAR (load(), 0.8, 1e-6);
}

TEST (FrameReport, SetMessagesGoToFaceSettingAndTheRestToOther)
{
    ProbeEngine engine;
    engine.message (juce::JSON::parse (R"({"type":"set","k":"theme","v":3})"));
    engine.message (juce::JSON::parse (R"({"type":"grab","id":"mix"})"));
    engine.message (juce::var ("not an object"));

    ASSERT_EQ (engine.faceSettings.size(), 1u);
    EXPECT_EQ (engine.faceSettings[0].first, "theme");
    EXPECT_EQ ((int) engine.faceSettings[0].second, 3);
    ASSERT_EQ (engine.others.size(), 2u);
    EXPECT_EQ (engine.others[0]["id"].toString(), "mix");
}

TEST (FrameReport, ChangedIsCalledOnlyWhenTheSettingsDiffer)
{
    ProbeEngine engine;
    engine.prepare (48000.0, 512, 2);
    EXPECT_EQ (engine.starts, 1);
    EXPECT_EQ (engine.resets, 1);

    auto const quiet = Signal { constant (32, 0.0f), constant (32, 0.0f) };
    play (engine, quiet, { 100, 0, 0, 0 }, 32);
    EXPECT_EQ (engine.changes, 1);   // the first block always counts as a change
    play (engine, quiet, { 100, 0, 0, 0 }, 32);
    EXPECT_EQ (engine.changes, 1);
    play (engine, quiet, { 80, -3, 0, 0 }, 32);
    EXPECT_EQ (engine.changes, 2);
    EXPECT_EQ (engine.settingsSeenByChanged, (std::vector<float> { 80, -3, 0, 0 }));
    play (engine, quiet, { 80, -3, 0, 0 }, 32);
    EXPECT_EQ (engine.changes, 2);
}

} // namespace
