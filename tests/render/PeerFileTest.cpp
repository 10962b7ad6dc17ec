/*
 * Checks the render tool's reader against sox on the same files. Each test has sox turn one noise
 * WAV into other files, then compares the floats sox decodes from each with those a dry render
 * gives, both interleaved left and right. The source, the converted files, sox's decode and the
 * render's output all lie in the fixture's folder.
 */
#include "SoxPeer.h"

namespace
{

// sox, a reader and writer of its own: the files it writes come out of a dry render as sox itself
// decodes them (to its own 32-bit resolution), and a WAV or AIFF cut short gives as many samples as
// sox finds in it.
class PeerFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without sox reports
        // skipped tests, not failures.
        if (! soxpeer::installed())
            GTEST_SKIP() << "sox is not installed (tools/setup.sh installs it)";
    }

    static bool sox (juce::StringArray args) { return soxpeer::sox (std::move (args)); }
    std::vector<float> soxSamples (juce::String const& name) const { return soxpeer::decoded (folder, name); }
    std::vector<float> rendered (juce::String const& name) const { return soxpeer::rendered (folder, name); }

    testaudio::Folder folder;
};

TEST_F (PeerFile, WhatSoxWritesRendersAsSoxReadsIt)
{
    testaudio::writeWav (folder.file ("source.wav"), testaudio::noise (2, 5000, 17), 44100.0);

    struct Case { char const* name; juce::StringArray options; };
    for (auto const& c : { Case { "f64.wav", { "-e", "floating-point", "-b", "64" } },
                           Case { "s32.wav", { "-e", "signed-integer", "-b", "32" } },
                           Case { "u8.wav", { "-e", "unsigned-integer", "-b", "8" } },
                           Case { "ulaw.wav", { "-e", "u-law" } },
                           Case { "s24.aiff", { "-b", "24" } },
                           Case { "s24-rifx.wav", { "-b", "24", "-B" } },
                           Case { "s16.flac", { "-b", "16" } } })
    {
        auto args = c.options;
        // Both inserts go to the front, so the order becomes -V1, source, the case's options,
        // target: sox applies format options to the file named after them, here the one it writes.
        args.insert (0, folder.path ("source.wav"));
        args.insert (0, "-V1");
        args.add (folder.path (c.name));
        ASSERT_TRUE (sox (args)) << c.name;

        auto const expected = soxSamples (c.name);
        auto const got = rendered (c.name);
        // 5000 frames of two channels; without this count two empty results would agree.
        ASSERT_EQ (expected.size(), 2u * 5000u) << c.name;
        ASSERT_EQ (got.size(), expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs (got[i] - expected[i]) > 1.0e-7f)
            {
                ADD_FAILURE() << c.name << ": sample " << i << " is " << got[i] << ", sox reads " << expected[i];
                break;
            }
    }
}

TEST_F (PeerFile, AFileCutShortGivesWhatSoxFindsInIt)
{
    testaudio::writeWav (folder.file ("source.wav"), testaudio::noise (2, 5000, 19), 48000.0);
    for (auto const* name : { "cut.wav", "cut.aiff" })
    {
        ASSERT_TRUE (sox ({ "-V1", folder.path ("source.wav"), "-b", "16", folder.path (name) }));
        auto const whole = folder.file (name);
        juce::MemoryBlock bytes;
        whole.loadFileAsData (bytes);
        // Of about 20000 bytes of 16-bit samples some 12000 stay, so the header still promises
        // 10000 samples where roughly 6000 are left.
        whole.replaceWithData (bytes.getData(), bytes.getSize() * 3 / 5 + 1);

        auto const expected = soxSamples (name);
        EXPECT_GT (expected.size(), 0u) << name;
        EXPECT_LT (expected.size(), 2u * 5000u) << name;
        // Exact equality holds because 16-bit samples fit a float without rounding.
        EXPECT_EQ (rendered (name), expected) << name;
    }
}

} // namespace
