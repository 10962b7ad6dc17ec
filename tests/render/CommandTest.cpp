#include "HostileFiles.h"
#include "RenderProcess.h"
#include "TestAudio.h"

#include <thread>

namespace
{

using renderprocess::program;

struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runProgram (juce::StringArray args)
{
    args.insert (0, program().getFullPathName());
    juce::ChildProcess child;
    Run r;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    r.exitCode = (int) child.getExitCode();
    return r;
}

#if defined(__has_feature)
  #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    #define KX_RENDER_SANITIZED 1
  #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  #define KX_RENDER_SANITIZED 1
#endif

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! program().existsAsFile())
            GTEST_SKIP() << "build the tandrel-render target to run this test";
    }

    testaudio::Folder folder;
};

TEST_F (RenderCommand, ExitStatusAndOneLineOnEachPath)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 480), 48000.0);

    auto const bad = runProgram ({ "--block", "none", folder.path ("in.wav"), folder.path ("out.wav") });
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_EQ (bad.output.trim().indexOfChar ('\n'), -1) << bad.output;
    EXPECT_TRUE (bad.output.contains ("--block")) << bad.output;

    auto const missing = runProgram ({ folder.path ("missing.wav"), folder.path ("out.wav") });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.output.contains ("missing.wav")) << missing.output;
    EXPECT_FALSE (folder.file ("out.wav").exists());

    // Not a terminal here: no progress bar, only the closing summary line.
    auto const good = runProgram ({ "--set", "chMix=20", folder.path ("in.wav"), folder.path ("out.wav") });
    EXPECT_EQ (good.exitCode, 0) << good.output;
    EXPECT_TRUE (good.output.contains ("real time")) << good.output;
    EXPECT_EQ (good.output.trim().indexOfChar ('\n'), -1) << good.output;
    EXPECT_GE (testaudio::readAudio (folder.file ("out.wav")).samples.getNumSamples(), 480 + 4800) << "the input and its tail";

    auto const quiet = runProgram ({ "--quiet", folder.path ("in.wav"), folder.path ("out.wav") });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.output.isEmpty()) << quiet.output;
}

// A disk that fills up (here: a file size limit) fails the render at whichever write meets it,
// the last one included, and OUT stays as it was.
TEST_F (RenderCommand, AFullDiskFailsTheRenderAtAnyWrite)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 2000), 48000.0);
    juce::StringArray const args { "--quiet", "--no-tail", folder.path ("in.wav"), folder.path ("out.wav") };
    ASSERT_EQ (renderprocess::run (args).exitCode, 0);
    auto const complete = (rlim_t) folder.file ("out.wav").getSize();

    // A report line per 16 samples outgrows the audio, so that only the report meets this limit.
    auto withReport = args;
    withReport.addArray ({ "--block", "16", "--report-ms", "0.01", "--report", folder.path ("r.jsonl") });

    struct Case { char const* what; rlim_t limit; juce::StringArray args; char const* mentions; };
    for (auto const& c : { Case { "nothing fits", 0, args, "cannot write" },
                           Case { "the header fits", 1000, args, "cannot write" },
                           Case { "half fits", complete / 2, args, "cannot write" },
                           Case { "all but the last byte fits", complete - 1, args, "cannot write" },
                           Case { "the audio fits, the report not", complete + 4096, withReport, "report" } })
    {
        folder.file ("out.wav").replaceWithText ("old");
        auto const before = folder.names();
        auto const ended = renderprocess::run (c.args, { c.limit });

        EXPECT_EQ (ended.exitCode, 1) << c.what << ": " << ended.output;
        EXPECT_TRUE (ended.output.contains (c.mentions)) << c.what << ": " << ended.output;
        EXPECT_TRUE (ended.output.contains ("File too large")) << c.what << ": " << ended.output;
        EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "old") << c.what;
        EXPECT_EQ (folder.names(), before) << c.what;
    }
}

// Ctrl-C or a stop from the system in the middle of a long render: the program ends of the signal,
// OUT is as it was and no temporary file stays behind.
TEST_F (RenderCommand, AStoppedRenderLeavesNothingBehind)
{
    {
        // Ten million samples of silence: a long render from a small file.
        juce::AudioBuffer<float> silence (1, 1 << 16);
        silence.clear();
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::FileOutputStream (folder.file ("long.flac")), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        for (int i = 0; i < 150; ++i)
            writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    for (auto const signal : { SIGTERM, SIGINT })
    {
        folder.file ("out.wav").replaceWithText ("old");
        auto const before = folder.names();
        renderprocess::Process render ({ "--quiet", folder.path ("long.flac"), folder.path ("out.wav") });
        ASSERT_TRUE (render.started());

        // Stopped once audio is on its way to the disk.
        auto const writing = [&]
        {
            for (auto const& f : folder.names())
                if (! before.contains (f) && folder.file (f).getSize() > 0)
                    return true;
            return false;
        };
        for (int waited = 0; ! writing() && waited < 30000; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_TRUE (writing()) << folder.names().joinIntoString (" ");
        render.send (signal);
        auto const ended = render.wait();

        EXPECT_EQ (ended.signal, signal) << ended.exitCode << " " << ended.output;
        EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "old");
        EXPECT_EQ (folder.names(), before) << "signal " << signal;
    }
}

// Values that would make the program reserve gigabytes are refused first, naming the value. The
// address space is limited so that a regression fails here instead of exhausting the machine
// (not under a sanitizer, which reserves vast address ranges of its own).
TEST_F (RenderCommand, RefusedBeforeAnyLargeAllocation)
{
    auto const write = [this] (char const* name, juce::MemoryBlock const& bytes)
    {
        folder.file (name).replaceWithData (bytes.getData(), bytes.getSize());
        return folder.path (name);
    };
    juce::MemoryBlock const silence (4000, true);
    auto const wavAt = [&] (juce::uint32 rate, char const* name) { return write (name, hostile::wav ({ 1, 2, rate, 16, 2 }, silence)); };

    struct Case { juce::StringArray args; char const* mentions; };
    std::vector<Case> const cases {
        { { wavAt (2147483647u, "a.wav"), folder.path ("out.wav") }, "2147483647 Hz" },
        { { wavAt (2147483648u, "b.wav"), folder.path ("out.wav") }, "2147483648 Hz" },
        { { wavAt (1000000000u, "c.wav"), folder.path ("out.wav") }, "1000000000 Hz" },
        { { write ("d.aiff", hostile::aiff (2, hostile::extended (2147483648u), silence)), folder.path ("out.wav") },
          "2147483648 Hz" },
        { { "--state", "/dev/zero", wavAt (48000, "e.wav"), folder.path ("out.wav") }, "larger than" },
    };

    renderprocess::Limits limits;
   #if ! KX_RENDER_SANITIZED
    limits.addressSpace = (rlim_t) 1 << 30;
   #endif
    for (auto const& c : cases)
    {
        auto const ended = renderprocess::run (c.args, limits);
        EXPECT_EQ (ended.exitCode, 1) << c.args.joinIntoString (" ") << ": " << ended.output;
        EXPECT_TRUE (ended.output.contains (c.mentions)) << ended.output;
        EXPECT_FALSE (folder.file ("out.wav").exists());
    }
}

} // namespace
