/*
 * Exercises the user preset store against real files: how a name becomes a file name, where the
 * folder lies, and what saving, removing and reloading do. The folder tests share a fixture that
 * gives each test a fresh scratch directory and removes it afterwards. Presets are saved through
 * the store or written by hand into its folder, then read back as the list of names, the values
 * and the reasons for skipped files. Saving and removing answer with an empty string on success
 * and with a reason otherwise.
 */
#include "Descriptions.h"

#include "Shared/vst3/KxPresetFormat.h"
#include "Shared/vst3/KxUserPresets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace descriptions;

namespace
{

// Values in the tests below follow this order: mix, on, bypass.
std::vector<kx::ParamSpec> params()
{
    return { knob ("mix", 0, 100, 45, "%"), toggle ("on", 1.0f), toggle ("bypass") };
}

// The members depend on their order: the folder is derived from the scratch path and the store is
// built from the folder.
struct UserPresetsFolder : ::testing::Test
{
    juce::TemporaryFile scratch;
    // Two levels below the scratch directory, and not created by the set-up, so the first save has
    // to make both of them.
    juce::File folder = scratch.getFile().getChildFile ("Kexon Audio/Presets");
    kx::UserPresets presets { folder, params(), "bypass" };

    void SetUp() override { scratch.getFile().createDirectory(); }
    void TearDown() override { scratch.getFile().deleteRecursively(); }

    // Keeps the store's own order, so comparing the result checks the sorting as well.
    juce::StringArray names() const
    {
        juce::StringArray out;
        for (auto const& p : presets.presets())
            out.add (p.name);
        return out;
    }
};

} // namespace

TEST (UserPresetFileNames, keepLettersDigitsSpaceDashAndUnderscoreAndAreNeverAPath)
{
    struct Case
    {
        char const* name;
        char const* file;
    };

    // Dots and slashes are dropped, not replaced: "../../.bashrc" keeps just "bashrc" and then
    // gets its ending. Only plain ASCII letters count, so the accented letters around the "t" go
    // too. When nothing is left the result is empty, without an ending.
    Case const cases[] {
        { "Warm Pad 2", "Warm Pad 2.json" },
        { "../../.bashrc", "bashrc.json" },
        { "/etc/passwd", "etcpasswd.json" },
        { "a/b\\c:d*e?f", "abcdef.json" },
        { "  Lead_-_1  ", "Lead_-_1.json" },
        { "..", "" },
        { "\xc3\xa9t\xc3\xa9", "t.json" },
        { "", "" },
    };

    for (auto const& c : cases)
        EXPECT_EQ (kx::UserPresets::fileNameFor (juce::String::fromUTF8 (c.name)), c.file) << c.name;

    // 300 letters are cut to 64, and ".json" adds 5.
    EXPECT_EQ (kx::UserPresets::fileNameFor (juce::String::repeatedString ("x", 300)).length(), 64 + 5);
}

TEST (UserPresetFileNames, theFolderIsUnderXdgDataHomeElseTheHomesLocalShare)
{
    // The environment belongs to the whole process, so the old value is kept and put back for the
    // tests that run after this one.
    auto const previous = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    auto const home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    setenv ("XDG_DATA_HOME", "/tmp/data", 1);
    EXPECT_EQ (kx::UserPresets::folderFor ("Kexon Audio/P").getFullPathName(), "/tmp/data/Kexon Audio/P");
    setenv ("XDG_DATA_HOME", "relative/data", 1);   // to be ignored, as the base directory rules say
    EXPECT_EQ (kx::UserPresets::folderFor ("P"), home.getChildFile (".local/share/P"));
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (kx::UserPresets::folderFor ("P"), home.getChildFile (".local/share/P"));

    // A variable that was not set before needs nothing here, as it has just been removed.
    if (previous.isNotEmpty())
        setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
}

TEST_F (UserPresetsFolder, aSavedPresetIsWrittenWholeAndReadBackByName)
{
    EXPECT_TRUE (presets.reload().empty());   // no folder yet: nothing, no error

    ASSERT_EQ (presets.save ({ "Zebra", "User", { 10, 1, 0 }, true }), "");
    ASSERT_EQ (presets.save ({ "apple", "User", { 20, 0, 0 }, true }), "");
    // The same name gives the same file, so three saves leave two files, and the values 30, 0
    // replace 10, 1.
    ASSERT_EQ (presets.save ({ "Zebra", "User", { 30, 0, 1 }, true }), "");   // replaces its file; bypassed then

    // Sorted without regard to case: by character code the capital Z would come before the small
    // a.
    EXPECT_EQ (names(), (juce::StringArray { "apple", "Zebra" }));
    EXPECT_EQ (presets.presets()[1].values, (std::vector<float> { 30, 0, 0 }));   // the host's bypass not kept
    EXPECT_FALSE (folder.getChildFile ("Zebra.json").loadFileAsString().contains ("bypass"));
    EXPECT_TRUE (presets.presets()[1].user);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2);   // no temporary left

    EXPECT_EQ (presets.remove ("apple"), "");
    // Removing it a second time is reported as an error, not passed over in silence.
    EXPECT_EQ (presets.remove ("apple"), "No user preset of that name");
    EXPECT_EQ (names(), (juce::StringArray { "Zebra" }));
    // Both characters are dropped from the file name, which leaves nothing to save under.
    EXPECT_EQ (presets.save ({ "??", "User", { 1, 1, 0 }, true }), "A preset's name needs a letter or a digit");
}

TEST_F (UserPresetsFolder, brokenOrHostileFilesAreSkippedWithTheirReasonAndNothingElseChanges)
{
    // This save also creates the folder that the files below are written into.
    ASSERT_EQ (presets.save ({ "Good", "User", { 10, 1, 0 }, true }), "");

    auto const file = [this] (char const* name) { return folder.getChildFile (name); };
    file ("Cut.json").replaceWithText ("{ \"name\": \"Cut\", \"group\": \"User\", \"settings\": { \"mix\": 1");
    file ("Loud.json").replaceWithText ("{ \"name\": \"Loud\", \"group\": \"User\", \"settings\": { \"mix\": 900 } }");
    file ("Bypass.json").replaceWithText ("{ \"name\": \"Bypass\", \"group\": \"User\", \"settings\": { \"bypass\": 1 } }");
    // Valid in itself but carrying a name already in use; if it won, mix would be the default 45
    // and not 10.
    file ("Twice.json").replaceWithText ("{ \"name\": \"Good\", \"group\": \"User\", \"settings\": {} }");
    file ("Huge.json").replaceWithText (juce::String::repeatedString (" ", 100000) + "{}");
    // The byte 0xff can't occur in UTF-8, and the length is given because this is raw data, not
    // text.
    file ("Binary.json").replaceWithData ("\xff\xfe{}", 4);
    // Reading this device never comes to an end, so the link has to be noticed before anything is
    // read.
    juce::File ("/dev/zero").createSymbolicLink (file ("Zero.json"), true);
    // Points to a good preset, which shows that being a link is reason enough to skip a file.
    file ("Good.json").createSymbolicLink (file ("Elsewhere.json"), true);
    ::mkfifo (file ("Pipe.json").getFullPathName().toRawUTF8(), 0600);   // opening it must not wait
    // A directory with the right ending and a file with another one must not be listed either, but
    // no reason is asked for them below.
    file ("Folder.json").createDirectory();
    file ("notes.txt").replaceWithText ("not a preset");

    presets.reload();
    EXPECT_EQ (names(), (juce::StringArray { "Good" }));
    // The good preset keeps its saved values, untouched by the broken neighbours.
    EXPECT_EQ (presets.presets()[0].values, (std::vector<float> { 10, 1, 0 }));

    auto const skipped = presets.skipped().joinIntoString ("\n");
    for (auto const* reason : { "Cut.json: not JSON", "Loud.json: mix 900 is outside 0 to 100",
                                "Bypass.json: \"bypass\" is the host's switch", "Twice.json: a second preset named \"Good\"", "Huge.json: larger than 16 KiB",
                                "Binary.json: not UTF-8 text", "Zero.json: a link, not a preset file",
                                "Elsewhere.json: a link", "Pipe.json: not a plain file" })
        EXPECT_TRUE (skipped.contains (reason)) << reason << " in\n" << skipped;
}
