/*
 * Checks how a render takes its settings from a preset, given as a factory name or as a file. The
 * render tests compare whole output files: two ways of giving the same settings must yield
 * identical samples, and a changed value must not. Bad presets must fail with the right exit code
 * and reason and leave an existing output alone. The last test covers only option parsing and the
 * preset listing, so it needs no fixture and renders nothing.
 */
#include "Options.h"
#include "PresetChoice.h"
#include "Renderer.h"
#include "TestAudio.h"

#include "Shared/vst3/KxPresetFormat.h"
#include "tandrel/FxSettings.h"
#include "tandrel/full/Edition.h"

namespace
{

class PresetRender : public ::testing::Test
{
protected:
    testaudio::Folder folder;
    kx::Config const full = tandrel::full::edition();

    void SetUp() override { testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 24000), 48000.0); }

    // These options skip parseOptions, where a preset turns the board on by itself, so board is
    // set by hand. That also gives the renders without a preset the same board to compare with.
    render::Options options (juce::String const& out) const
    {
        render::Options o;
        o.input = folder.path ("in.wav");
        o.output = folder.path (out);
        o.quiet = true;
        o.board = true;
        return o;
    }

    // Every value of a preset as --set would give it.
    static std::vector<std::pair<juce::String, juce::String>> settingsOf (kx::Preset const& preset, kx::Config const& edition)
    {
        std::vector<std::pair<juce::String, juce::String>> settings;
        // values[i] belongs to params[i]. A continuous 50 becomes "50.000000000", enough decimals
        // to keep the render identical; any other kind is written as a whole number, such as "1".
        for (size_t i = 0; i < edition.params.size(); ++i)
            settings.emplace_back (edition.params[i].id, edition.params[i].kind == kx::ParamSpec::continuous
                                                             ? juce::String (preset.values[i], 9)
                                                             : juce::String ((int) preset.values[i]));
        return settings;
    }

    juce::AudioBuffer<float> samplesOf (juce::String const& name) const { return testaudio::readAudio (folder.file (name)).samples; }

    static bool same (juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b)
    {
        // The sizes come first because the loop reads b with a's counts.
        if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (testaudio::firstDifference (a.getReadPointer (ch), b.getReadPointer (ch), a.getNumSamples()) >= 0)
                return false;
        return true;
    }
};

} // namespace

TEST_F (PresetRender, aFactoryPresetOrAPresetFileRendersAsItsSettings)
{
    // Picked by position, so the name check below stops the test if the factory list is reordered.
    auto const& jet = full.factoryPresets[5];
    ASSERT_EQ (jet.name, "Jet Phase");

    auto byName = options ("name.wav");
    byName.preset = jet.name;
    ASSERT_TRUE (render::run (byName).ok());

    auto bySettings = options ("settings.wav");
    bySettings.settings = settingsOf (jet, full);
    auto const outcome = render::run (bySettings);
    ASSERT_TRUE (outcome.ok()) << outcome.error;
    EXPECT_TRUE (same (samplesOf ("name.wav"), samplesOf ("settings.wav")));

    // A user's file, in the format the plug-in saves; --set still applies after it.
    kx::Preset mine { "Mine", "User", jet.values, true };
    // Must differ from the factory value, which is 50: the render of this file has to differ from
    // Jet Phase, and setting phMix back to 50 has to restore it exactly.
    mine.values[(size_t) fxp::phMix] = 80.0f;
    folder.file ("Mine.json").replaceWithText (kx::presetFormat::entryText (mine, full.params, full.bypassId));
    auto byFile = options ("file.wav");
    byFile.preset = folder.path ("Mine.json");
    // Copied once the preset is set, so both renders load the same file and differ only in output
    // and settings.
    auto byFileAndSet = byFile;
    byFileAndSet.output = folder.path ("file-set.wav");
    byFileAndSet.settings = { { "phMix", "50" } };
    ASSERT_TRUE (render::run (byFile).ok());
    ASSERT_TRUE (render::run (byFileAndSet).ok());
    // Shows that the file's own 80 was used; without this, a render that ignored the file's values
    // could pass.
    EXPECT_FALSE (same (samplesOf ("file.wav"), samplesOf ("name.wav")));
    EXPECT_TRUE (same (samplesOf ("file-set.wav"), samplesOf ("name.wav")));

    // The bypass is the host's: a preset after a bypassed state leaves it bypassed.
    auto bypassed = options ("bypassed.wav");
    bypassed.settings = { { "bypass", "1" } };
    bypassed.saveStateFile = folder.path ("bypassed.state");
    ASSERT_TRUE (render::run (bypassed).ok());
    auto presetAfter = options ("preset-bypassed.wav");
    // The state brings in the bypass and the preset comes on top. If the preset lifted the bypass,
    // Jet Phase would be heard and the two outputs would differ.
    presetAfter.stateFile = folder.path ("bypassed.state");
    presetAfter.preset = jet.name;
    ASSERT_TRUE (render::run (presetAfter).ok());
    EXPECT_TRUE (same (samplesOf ("preset-bypassed.wav"), samplesOf ("bypassed.wav")));
}

TEST_F (PresetRender, aPresetThatIsNeitherAFactoryOneNorAGoodFileIsRefusedWithItsReason)
{
    // Plain text stands in the output's place, so a failed render that touched the file would show
    // in the comparison below.
    folder.file ("out.wav").replaceWithText ("as it was");
    folder.file ("Broken.json").replaceWithText (R"({ "name": "B", "group": "User", "settings": { "chMix": 400 } })");

    struct Case
    {
        juce::String preset, reason;
        int exitCode;
    };

    // "Jet phase" differs from the factory name only in case, so names must match exactly. A
    // preset that is neither a name nor a file gives 2, as a wrong setting does; a path that
    // exists but cannot be used gives 1.
    Case const cases[] {
        { "Jet phase", "no preset is named \"Jet phase\" and there is no such file", 2 },
        { folder.path ("Broken.json"), "Broken.json: chMix 400 is outside 0 to 100", 1 },
        { folder.path ("."), "not a plain file", 1 },
    };

    for (auto const& c : cases)
    {
        auto o = options ("out.wav");
        o.preset = c.preset;
        auto const outcome = render::run (o);
        EXPECT_EQ (outcome.exitCode(), c.exitCode) << c.preset;
        EXPECT_TRUE (outcome.error.contains (c.reason)) << outcome.error;
        EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "as it was");
    }
}

TEST (PresetOptions, presetImpliesTheBoardAndTheListNeedsNoFiles)
{
    // Splits at spaces with no quote characters, so no argument in these lines can hold a space.
    auto const parse = [] (char const* line) { return render::parseOptions (juce::StringArray::fromTokens (line, " ", "")); };

    auto const withPreset = parse ("--preset=Seasick in.wav out.wav");
    ASSERT_TRUE (withPreset.ok()) << withPreset.error;
    EXPECT_EQ (withPreset.options.preset, "Seasick");
    EXPECT_TRUE (withPreset.options.board);

    EXPECT_TRUE (parse ("--list-presets").ok());
    EXPECT_TRUE (parse ("--list-presets").options.listPresets);
    // The list option stands alone: file names beside it are an error, not ignored.
    EXPECT_EQ (parse ("--list-presets in.wav out.wav").error, "--list-presets takes no files");
    EXPECT_EQ (parse ("--preset").error, "--preset needs a value");

    // One line per preset, its name and group parted by a tab. The trim drops the final line
    // break, which would otherwise count as an empty entry.
    auto const listing = juce::StringArray::fromLines (render::presetListing (tandrel::full::edition()).trimEnd());
    EXPECT_EQ (listing.size(), (int) tandrel::full::edition().factoryPresets.size());
    EXPECT_EQ (listing[0], "Clear Chorus\tChoruses");
}
