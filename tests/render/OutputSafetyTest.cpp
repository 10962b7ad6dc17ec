/*
 * Runs whole renders against a folder prepared with awkward targets, and checks that a refused
 * render leaves that folder as it was. SetUp() writes the input and remembers its content. Each
 * table row then starts from the valid options(), changes the paths it is about, and calls
 * render::run. Afterwards the exit code, the message, the old output and the list of names are
 * compared with the state before. Exit code 2 stands for names that clash, 1 for a target that
 * cannot be replaced.
 */
#include "Renderer.h"
#include "TestAudio.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Whatever the command line names, a render replaces only regular files that are not its input,
// and only the files it was asked to write.
class OutputSafety : public ::testing::Test
{
protected:
    // GoogleTest builds the fixture anew for each test, so links and pipes are made by the test
    // that needs them.
    testaudio::Folder folder;

    void SetUp() override
    {
        testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 300), 48000.0);
        input = folder.file ("in.wav").loadFileAsString();
    }

    // A set of options with nothing wrong in it, made afresh for each row, so that a refusal can
    // only come from that row's change.
    render::Options options() const
    {
        render::Options o;
        o.input = folder.path ("in.wav");
        o.output = folder.path ("out.wav");
        o.quiet = true;
        return o;
    }

    // The input's content as SetUp() left it, compared with the file after each refused render.
    juce::String input;
};

TEST_F (OutputSafety, OneFileNamedForTwoJobsIsRefusedBeforeAnythingIsWritten)
{
    auto const dir = [this] (char const* name) { return folder.path (name); };
    struct Case
    {
        char const* what;
        std::function<void (render::Options&)> change;
        char const* mentions;
    };
    // The rows need more than a comparison of path texts. "sub/../in.wav" and the symbolic link
    // resolve to the input's path, but a hard link is a path of its own and shares only the file
    // behind it. In the last row neither name exists yet, so two spellings of a file still to be
    // created must also be recognised as one.
    std::vector<Case> const cases {
        { "OUT is IN", [&] (auto& o) { o.output = dir ("in.wav"); }, "IN and OUT" },
        { "OUT is IN by another spelling", [&] (auto& o) { o.output = dir ("sub/../in.wav"); }, "IN and OUT" },
        { "OUT is a link to IN", [&] (auto& o) { o.output = dir ("link.wav"); }, "IN and OUT" },
        { "OUT is a second name of IN", [&] (auto& o) { o.output = dir ("hard.wav"); }, "IN and OUT" },
        { "--report is OUT", [&] (auto& o) { o.reportFile = dir ("out.wav"); }, "OUT and --report" },
        { "--save-state is IN", [&] (auto& o) { o.saveStateFile = dir ("in.wav"); }, "IN and --save-state" },
        { "--save-state is --report", [&] (auto& o) { o.reportFile = dir ("x"); o.saveStateFile = dir ("sub/../x"); },
          "--report and --save-state" },
    };

    // The folder must exist, or the system could not resolve "sub/../in.wav".
    folder.file ("sub").createDirectory();
    ASSERT_EQ (::symlink (dir ("in.wav").toRawUTF8(), dir ("link.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (dir ("in.wav").toRawUTF8(), dir ("hard.wav").toRawUTF8()), 0);

    for (auto const& c : cases)
    {
        // The old output is put back before the names are listed, so each row starts from the same
        // folder whatever the row before it did.
        folder.file ("out.wav").replaceWithText ("old");
        auto const before = folder.names();
        auto o = options();
        c.change (o);
        auto const outcome = render::run (o);

        EXPECT_EQ (outcome.exitCode(), 2) << c.what << ": " << outcome.error;
        EXPECT_TRUE (outcome.error.contains (c.mentions)) << c.what << ": " << outcome.error;
        EXPECT_EQ (folder.file ("in.wav").loadFileAsString(), input) << c.what;
        EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "old") << c.what;
        // Equal lists mean that no output, and no temporary file, was left behind.
        EXPECT_EQ (folder.names(), before) << c.what;
    }
}

// Only a regular file is ever replaced; and nothing is replaced until every output is complete.
TEST_F (OutputSafety, WhatIsNotARegularFileStaysAsItIs)
{
    // Nobody reads from this pipe, so a plain open for writing would block. The render has to look
    // at the kind of the target first, or this test would hang.
    ASSERT_EQ (::mkfifo (folder.path ("pipe").toRawUTF8(), 0600), 0);
    folder.file ("empty").createDirectory();
    folder.file ("full").createDirectory();
    // The file inside matters: an empty folder can be removed by a simple delete, one with content
    // cannot, and both kinds have to survive.
    folder.file ("full/keep").replaceWithText ("keep");

    struct Case
    {
        char const* what;
        std::function<void (render::Options&)> change;
        char const* mentions;
    };
    auto const dir = [this] (char const* name) { return folder.path (name); };
    // In the last two rows OUT is still a good target. The check for "old" below therefore shows
    // that one bad output holds back the others too.
    std::vector<Case> const cases {
        { "OUT a named pipe", [&] (auto& o) { o.output = dir ("pipe"); }, "not a regular file" },
        { "OUT an empty folder", [&] (auto& o) { o.output = dir ("empty"); }, "is a directory" },
        { "--report a named pipe", [&] (auto& o) { o.reportFile = dir ("pipe"); }, "not a regular file" },
        // Before, the audio had already replaced OUT when the state could not be moved over this.
        { "--save-state a folder", [&] (auto& o) { o.saveStateFile = dir ("full"); }, "is a directory" },
    };

    for (auto const& c : cases)
    {
        folder.file ("out.wav").replaceWithText ("old");
        auto const before = folder.names();
        auto o = options();
        c.change (o);
        auto const outcome = render::run (o);

        EXPECT_EQ (outcome.exitCode(), 1) << c.what << ": " << outcome.error;
        EXPECT_TRUE (outcome.error.contains (c.mentions)) << c.what << ": " << outcome.error;
        EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "old") << c.what;
        EXPECT_EQ (folder.names(), before) << c.what;
    }

    struct stat st {};
    // Asks for the mode without opening the pipe, which could block.
    EXPECT_TRUE (::stat (folder.path ("pipe").toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode));
    EXPECT_TRUE (folder.file ("empty").isDirectory());
    EXPECT_EQ (folder.file ("full/keep").loadFileAsString(), "keep");
}

} // namespace
