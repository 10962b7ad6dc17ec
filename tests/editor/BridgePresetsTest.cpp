/*
 * Sends the page's JSON messages into a bridge and reads the records it emits to a fake view, to
 * check how presets are loaded, saved, deleted and listed. The processor behind the bridge holds
 * the parameters and the loaded preset, so changes made by the page and by the host meet there. A
 * message is handled by receive, but its effect on the page is visible only in the record of a
 * later tick. The fixture therefore gets the "ready" message and the first full record out of the
 * way before each test.
 */
#include "BridgeRig.h"

#include <gtest/gtest.h>

using namespace bridgeRig;

namespace
{

// The mixed description with two factory presets and a folder for the user's.
struct PresetBridge : ::testing::Test
{
    // Declared first because the processor's initialiser below takes the preset folder from it.
    // The temporary name is used as a folder, which does not exist until something is saved.
    juce::TemporaryFile scratch;
    kx::ShellProcessor processor { [this]
                                   {
                                       auto c = mixedKinds();
                                       // The numbers are in the order of the parameters: Storm
                                       // sets "amount" to 90 and "mode" to 2.
                                       c.factoryPresets = { { "Calm", "Soft ones", { 10, 0, 0 } },
                                                            { "Storm", "Hard ones", { 90, 2, 1 } } };
                                       c.userPresetFolder = scratch.getFile().getChildFile ("Presets");
                                       return c;
                                   }() };
    FakeView view;
    kx::Bridge bridge { processor, view };
    double now = 0.0;

    void SetUp() override
    {
        bridge.receive (json (R"({"t":"ready"})"));
        bridge.tick (now);   // the first tick is a full record whatever happened
    }
    // A saved preset makes the scratch path a folder with contents, which the TemporaryFile would
    // not remove by itself.
    void TearDown() override { scratch.getFile().deleteRecursively(); }

    // This refers to an entry of the view's list, so a test that needs a record after a later tick
    // keeps a copy of it.
    juce::var const& last() const { return view.emitted.back().second; }

    // The record the next tick sends.
    juce::var const& tick()
    {
        // The clock is advanced by hand, a whole second at a time, so no test has to wait for real
        // time to pass.
        now += 1000.0;
        bridge.tick (now);
        return last();
    }

    // Puts the list into one string such as "Mine/User/user", so that one comparison covers names,
    // groups, origin and order. The record must carry "presets": without the array, getArray gives
    // null.
    juce::String listed (juce::var const& record) const
    {
        juce::StringArray out;
        for (auto const& entry : *record["presets"].getArray())
            out.add (entry["name"].toString() + "/" + entry["group"].toString() + ((bool) entry["user"] ? "/user" : ""));
        return out.joinIntoString (", ");
    }
};

} // namespace

TEST_F (PresetBridge, everyRecordTellsTheLoadedPresetAndFullOnesListThemAll)
{
    auto const& first = last();
    EXPECT_EQ (juce::JSON::toString (first["preset"], true), R"({"name": "", "modified": false})");
    EXPECT_EQ (listed (first), "Calm/Soft ones, Storm/Hard ones");
    EXPECT_FALSE (first.hasProperty ("presetNote"));

    // A host records a preset change as automation only between the begin and end of a gesture, so
    // loading must open and close one for each of the three parameters.
    HostListener host;
    processor.addListener (&host);
    bridge.receive (json (R"({"t":"preset","v":"Storm"})"));
    // Taken off here so that the lists hold the gestures of this one load and none from the
    // changes further down.
    processor.removeListener (&host);
    EXPECT_EQ (host.begun, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (host.ended, (std::vector<int> { 0, 1, 2 }));

    auto const record = tick();
    EXPECT_FALSE (record.hasProperty ("presets"));   // the list did not change
    EXPECT_EQ (record["preset"]["name"].toString(), "Storm");
    EXPECT_EQ ((double) record["p"]["amount"], 90.0);
    EXPECT_EQ ((int) record["p"]["mode"], 2);

    // 50 differs from Storm's 90, so the preset counts as modified while its name stays loaded.
    bridge.receive (json (R"({"t":"set","id":"amount","v":50})"));
    EXPECT_TRUE ((bool) tick()["preset"]["modified"]);

    // An unknown name, a number in place of a name and no name at all must leave the loaded preset
    // as it was.
    for (auto const* ignored : { R"({"t":"preset","v":"Nothing"})", R"({"t":"preset","v":1})", R"({"t":"preset"})" })
        bridge.receive (json (ignored));
    EXPECT_EQ (processor.loadedPresetName(), "Storm");

    // A program the host chooses reaches the page as the page's own choice does.
    processor.setCurrentProgram (0);
    auto const chosen = tick();
    EXPECT_EQ (juce::JSON::toString (chosen["preset"], true), R"({"name": "Calm", "modified": false})");
    EXPECT_EQ ((double) chosen["p"]["amount"], 10.0);
    EXPECT_EQ ((int) chosen["p"]["mode"], 0);
}

TEST_F (PresetBridge, aSavedPresetIsListedAfterTheFactoryOnesAndLoadsItsSettings)
{
    bridge.receive (json (R"({"t":"set","id":"amount","v":33})"));
    bridge.receive (json (R"({"t":"presetSave","v":"Mine"})"));

    auto const saved = tick();
    ASSERT_TRUE (saved.hasProperty ("presets")) << "a full record follows a change of the list";
    EXPECT_EQ (listed (saved), "Calm/Soft ones, Storm/Hard ones, Mine/User/user");
    EXPECT_EQ (juce::JSON::toString (saved["preset"], true), R"({"name": "Mine", "modified": false})");

    // Calm puts the amount at 10 first. Without this step it would still be 33 from before, and
    // the check would pass even if loading Mine did nothing.
    bridge.receive (json (R"({"t":"preset","v":"Calm"})"));
    bridge.receive (json (R"({"t":"preset","v":"Mine"})"));
    EXPECT_EQ (plain (processor, "amount"), 33.0f);

    bridge.receive (json (R"({"t":"presetDelete","v":"Mine"})"));
    EXPECT_EQ (listed (tick()), "Calm/Soft ones, Storm/Hard ones");
}

TEST_F (PresetBridge, aRefusedSaveOrDeleteIsToldInTheNextRecordOnly)
{
    struct Case
    {
        char const* message;
        char const* note;
    };

    // The name of only blanks counts as no name, and each reason for a refusal has its own text.
    Case const cases[] {
        { R"({"t":"presetSave","v":"Storm"})", "A preset of that name comes with the plug-in" },
        { R"({"t":"presetSave","v":"  "})", "A preset needs a name" },
        { R"({"t":"presetDelete","v":"Calm"})", "A preset that comes with the plug-in cannot be deleted" },
        { R"({"t":"presetDelete","v":"Mine"})", "No user preset of that name" },
    };

    for (auto const& c : cases)
    {
        bridge.receive (json (c.message));
        // The first tick must carry the note and the second must not, so the bridge has to forget
        // it once sent.
        EXPECT_EQ (tick()["presetNote"].toString(), c.note) << c.message;
        EXPECT_FALSE (tick().hasProperty ("presetNote")) << c.message;
    }

    // The preset folder would lie inside the scratch path, so the path's absence shows that not
    // even an empty folder was made.
    EXPECT_FALSE (scratch.getFile().exists()) << "nothing written for a refused save";
}
