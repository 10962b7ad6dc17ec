/*
 * Drives a whole processor through its presets: loading them as host programs or by name, noticing
 * changes, saving and restoring the state, and keeping user presets in a folder. The tests share
 * one configuration of four parameters and three factory presets, and read results back through
 * the parameters' plain values. Where two processors appear, one writes its state and the other
 * loads it, so what passes between them is just the state block. The user preset test works in a
 * scratch folder that it deletes at its end.
 */
#include "Descriptions.h"

#include <gtest/gtest.h>

using namespace descriptions;

namespace
{

// Preset values follow the parameter order mix, rate, on, bypass, so "Hard" means mix 90, rate 8,
// on. Without a folder argument the configuration carries an empty file as its user folder.
kx::Config withPresets (juce::File userFolder = {})
{
    auto c = effect ({ knob ("mix", 0, 100, 45, "%"), knob ("rate", 0.05f, 10, 0.5f, "Hz", kx::ParamSpec::logarithmic),
                       toggle ("on"), toggle ("bypass") });
    c.factoryPresets = { { "Soft", "Quiet", { 10, 0.2f, 1, 0 } }, { "Hard", "Loud", { 90, 8, 1, 0 } },
                         { "Off", "Quiet", { 45, 0.5f, 0, 0 } } };
    c.userPresetFolder = userFolder;
    return c;
}

// Records the notifications in the order they arrive, by parameter index, so that a test can check
// how each change is framed and not just its result.
struct GestureLog : juce::AudioProcessorListener
{
    std::vector<juce::String> events;   // "begin 0", "set 0", "end 0", ...

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { events.push_back ("set " + juce::String (i)); }
    void audioProcessorChanged (juce::AudioProcessor*, ChangeDetails const&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.push_back ("begin " + juce::String (i)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.push_back ("end " + juce::String (i)); }
};

// Leaves out the first 8 bytes and the last one, which is how JUCE's copyXmlToBinary frames its
// text: a magic number and a length of 4 bytes each, then the text and a closing zero.
juce::String stateText (kx::ShellProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::String::fromUTF8 (static_cast<char const*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Goes through the binary block, as a host does when it reopens a session, so nothing but the
// saved state links the two processors.
void loadState (kx::ShellProcessor& into, kx::ShellProcessor& from)
{
    juce::MemoryBlock block;
    from.getStateInformation (block);
    into.setStateInformation (block.getData(), (int) block.getSize());
}

} // namespace

TEST (ProcessorPresets, theFactorySetIsTheHostsProgramsEachLoadedAsFramedHostChanges)
{
    kx::ShellProcessor processor { withPresets() };
    GestureLog log;
    processor.addListener (&log);

    ASSERT_EQ (processor.getNumPrograms(), 3);
    EXPECT_EQ (processor.getProgramName (1), "Hard");
    EXPECT_EQ (processor.getProgramName (3), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Set before the log is cleared, so that the log holds only what the program change sends.
    setPlain (processor, "bypass", 1.0f);   // the host's switch, which a preset leaves alone
    log.events.clear();
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (plain (processor, "bypass"), 1.0f);
    EXPECT_EQ (processor.loadedPresetName(), "Hard");
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 90.0f);
    // The rate runs on a logarithmic scale, and the way to the host's 0 to 1 range and back may
    // lose the last digits.
    EXPECT_NEAR (plain (processor, "rate"), 8.0f, 1e-5f);
    EXPECT_EQ (plain (processor, "on"), 1.0f);

    // Nine events, "begin 0", "set 0", "end 0" up to "end 2": one closed gesture per parameter
    // before the next begins. Index 3, the bypass, must not appear at all.
    std::vector<juce::String> expected;
    for (auto i : { "0", "1", "2" })
        for (auto const* what : { "begin ", "set ", "end " })
            expected.push_back (what + juce::String (i));
    EXPECT_EQ (log.events, expected);

    // Three programs make 0 to 2 the valid indices; one past the end and a negative one both leave
    // "Hard" loaded.
    processor.setCurrentProgram (7);   // none: nothing changes
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.loadedPresetName(), "Hard");
    processor.removeListener (&log);

    // Without presets: the one unnamed program, as ever.
    kx::ShellProcessor plainEdition { effect ({ knob ("mix", 0, 100, 45, "%") }) };
    EXPECT_EQ (plainEdition.getNumPrograms(), 1);
    EXPECT_EQ (plainEdition.getProgramName (0), "");
    EXPECT_FALSE (plainEdition.loadPreset ("Hard"));
}

TEST (ProcessorPresets, aParameterMovedAwayFromTheLoadedPresetMarksItModified)
{
    kx::ShellProcessor processor { withPresets() };
    ASSERT_TRUE (processor.loadPreset ("Soft"));
    EXPECT_FALSE (processor.presetModified());

    // "Soft" has mix at 10 already, so the modified mark depends on a value differing and not on a
    // write having happened.
    setPlain (processor, "mix", 10.0f);   // to where it already is
    setPlain (processor, "bypass", 1.0f);  // the host's switch is no part of the preset
    EXPECT_FALSE (processor.presetModified());

    // A host's automation moves it from the audio thread.
    std::thread ([&] { setPlain (processor, "rate", 3.0f); }).join();
    // The thread has been joined, so its change is complete and the mark has to show at once, with
    // no timer or message in between.
    EXPECT_TRUE (processor.presetModified());

    // Loading another preset clears the mark that the rate change left.
    processor.loadPreset ("Off");
    EXPECT_FALSE (processor.presetModified());
    EXPECT_FALSE (processor.loadPreset ("soft"));   // names are exact
    EXPECT_EQ (processor.loadedPresetName(), "Off");
}

TEST (ProcessorPresets, theStateKeepsTheLoadedPresetsNameAndWhetherItWasModified)
{
    kx::ShellProcessor saved { withPresets() };
    EXPECT_FALSE (stateText (saved).contains ("preset=")) << "no preset loaded, no name saved";

    saved.loadPreset ("Hard");
    EXPECT_TRUE (stateText (saved).contains ("preset=\"Hard\""));

    kx::ShellProcessor restored { withPresets() };
    // The state carries the bypass although a preset doesn't: the restored processor takes it over
    // and still counts as unmodified.
    setPlain (saved, "bypass", 1.0f);
    loadState (restored, saved);
    EXPECT_EQ (plain (restored, "bypass"), 1.0f);
    EXPECT_EQ (restored.loadedPresetName(), "Hard");
    EXPECT_EQ (restored.getCurrentProgram(), 1);
    EXPECT_FALSE (restored.presetModified());

    // Mix moves from the preset's 90 to 50; the restored side must report the change and keep 50,
    // not fall back to the preset's value.
    setPlain (saved, "mix", 50.0f);
    loadState (restored, saved);
    EXPECT_TRUE (restored.presetModified());
    EXPECT_FLOAT_EQ (plain (restored, "mix"), 50.0f);

    // A state from before presets, or from an edition without them, loads as ever: no preset.
    kx::ShellProcessor older { effect ({ knob ("mix", 0, 100, 45, "%"), knob ("rate", 0.05f, 10, 0.5f, "Hz"),
                                         toggle ("on"), toggle ("bypass") }) };
    setPlain (older, "mix", 70.0f);
    loadState (restored, older);
    // "Hard" was loaded here a moment ago, so a state without a name has to clear it and not just
    // leave it alone.
    EXPECT_EQ (restored.loadedPresetName(), "");
    EXPECT_FLOAT_EQ (plain (restored, "mix"), 70.0f);
    EXPECT_FALSE (stateText (restored).contains ("preset="));

    // And an edition without presets passes a loaded name through untouched, as any attribute.
    loadState (older, saved);
    // The name is kept in the state without being acted on, so a session that passes through such
    // an edition doesn't lose it.
    EXPECT_TRUE (stateText (older).contains ("preset=\"Hard\""));
    EXPECT_EQ (older.loadedPresetName(), "");
}

TEST (ProcessorPresets, userPresetsFollowTheFactoryOnesAndMayNotTakeTheirNames)
{
    // Supplies only an unused path; it becomes a directory here, with the preset folder inside it.
    juce::TemporaryFile scratch;
    auto const folder = scratch.getFile().getChildFile ("Presets");
    kx::ShellProcessor processor { withPresets (folder) };

    setPlain (processor, "mix", 33.0f);
    // Read before the save, because the counter is compared with its earlier value to show that
    // the list has changed.
    auto const generation = processor.presetListGeneration.load();
    // An empty string means success, otherwise the text is the reason. The blanks around the name
    // are trimmed, so the preset is "Mine".
    ASSERT_EQ (processor.saveUserPreset ("  Mine "), "");
    EXPECT_GT (processor.presetListGeneration.load(), generation);
    EXPECT_EQ (processor.loadedPresetName(), "Mine");
    EXPECT_FALSE (processor.presetModified());

    // Factory names are guarded without regard to case, so "hard" clashes with "Hard", although
    // loading by name is exact.
    EXPECT_EQ (processor.saveUserPreset ("hard"), "A preset of that name comes with the plug-in");
    EXPECT_EQ (processor.saveUserPreset (""), "A preset needs a name");
    EXPECT_EQ (processor.deleteUserPreset ("Hard"), "A preset that comes with the plug-in cannot be deleted");

    // A file of a factory preset's name, put there by hand, is not listed.
    folder.getChildFile ("Soft.json").replaceWithText ("{ \"name\": \"Soft\", \"group\": \"User\", \"settings\": {} }");
    processor.reloadUserPresets();

    juce::StringArray listed;
    for (auto const& p : processor.allPresets())
        listed.add (p.name + (p.user ? " (user)" : ""));
    // Factory presets come first in their own order, and "Soft" is there once, as the factory one.
    EXPECT_EQ (listed, (juce::StringArray { "Soft", "Hard", "Off", "Mine (user)" }));

    // Moves mix to 10 first; otherwise it would still stand at 33 and loading "Mine" would prove
    // nothing.
    processor.loadPreset ("Soft");
    ASSERT_TRUE (processor.loadPreset ("Mine"));
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 33.0f);
    EXPECT_EQ (processor.getNumPrograms(), 3);   // hosts see the factory set only

    EXPECT_EQ (processor.deleteUserPreset ("Mine"), "");
    EXPECT_EQ (processor.allPresets().size(), 3u);
    // The scratch path is now a directory with contents, which deleting a single file would not
    // remove.
    scratch.getFile().deleteRecursively();
}
