#include "TestAudio.h"

namespace
{

// The built program, beside this test program's folder in the same build tree.
juce::File renderProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getParentDirectory().getChildFile ("tools/tandrel-render");
}

struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runProgram (juce::StringArray args)
{
    args.insert (0, renderProgram().getFullPathName());
    juce::ChildProcess child;
    Run r;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    r.exitCode = (int) child.getExitCode();
    return r;
}

TEST (RenderCommand, ExitStatusAndOneLineOnEachPath)
{
    if (! renderProgram().existsAsFile())
        GTEST_SKIP() << "build the tandrel-render target to run this test";

    testaudio::Folder folder;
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
    EXPECT_EQ (testaudio::readAudio (folder.file ("out.wav")).samples.getNumSamples(), 480 + 24000);

    auto const quiet = runProgram ({ "--quiet", folder.path ("in.wav"), folder.path ("out.wav") });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.output.isEmpty()) << quiet.output;
}

} // namespace
