#include "Renderer.h"
#include "TestAudio.h"

#include "Shared/vst3/KxShellProcessor.h"
#include "tandrel/Engine.h"

#include <functional>

namespace
{

using testaudio::firstDifference;

class Render : public ::testing::Test
{
protected:
    testaudio::Folder folder;
    juce::StringArray warnings;

    render::Options options (juce::String const& in, juce::String const& out,
                             std::vector<std::pair<juce::String, juce::String>> settings = {}) const
    {
        render::Options o;
        o.input = folder.path (in);
        o.output = folder.path (out);
        o.settings = std::move (settings);
        o.quiet = true;
        return o;
    }

    render::Outcome run (render::Options const& o)
    {
        render::Hooks hooks;
        hooks.warning = [this] (juce::String const& text) { warnings.add (text); };
        return render::run (o, hooks);
    }

    // A parameter's value as a fresh edition processor reads it back from a saved state file.
    static float savedValue (juce::File const& stateFile, juce::String const& id)
    {
        kx::ShellProcessor processor;
        juce::MemoryBlock block;
        EXPECT_TRUE (stateFile.loadFileAsData (block));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        return processor.parameters().getRawParameterValue (id)->load();
    }
};

// Where the tail ended, if it ended by the rule: the output past the input fell quiet (below
// -120 dB on both sides) for its last 100 ms, and was not quiet just before them unless that was
// the input's end. Returns the tail's length, or -1.
int tailByTheQuietRule (juce::AudioBuffer<float> const& out, int inputLength, double rate)
{
    int const total = out.getNumSamples(), quiet = (int) std::ceil (rate / 10.0);
    auto const isQuiet = [&] (int i) { return std::abs (out.getSample (0, i)) < 1e-6f && std::abs (out.getSample (1, i)) < 1e-6f; };
    if (total - quiet < inputLength)
        return -1;
    for (int i = total - quiet; i < total; ++i)
        if (! isQuiet (i))
            return -1;
    if (total - quiet > inputLength && isQuiet (total - quiet - 1))
        return -1;
    return total - inputLength;
}

TEST_F (Render, OutputIsStereoFloatAtTheInputRateThenTheTailUntilQuiet)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 1000), 44100.0);

    for (bool const noTail : { false, true })
    {
        auto o = options ("in.wav", "out.wav");
        o.noTail = noTail;
        auto const outcome = run (o);
        ASSERT_TRUE (outcome.ok()) << outcome.error;
        EXPECT_EQ (outcome.exitCode(), 0);

        auto const out = testaudio::readAudio (folder.file ("out.wav"));
        EXPECT_EQ (out.samples.getNumChannels(), 2);
        EXPECT_EQ (out.bits, 32);
        EXPECT_TRUE (out.isFloat);
        EXPECT_EQ (out.rate, 44100.0);
        int const length = out.samples.getNumSamples();
        if (noTail)
            EXPECT_EQ (length, 1000);
        else
        {
            // The chorus's line still sounds after the input, so the quiet 100 ms come later.
            EXPECT_GT (tailByTheQuietRule (out.samples, 1000, 44100.0), 4410);
            EXPECT_EQ (outcome.tailSamples, length - 1000);
        }
        EXPECT_NEAR (outcome.audioSeconds, length / 44100.0, 1e-9) << "noTail " << noTail;
    }
}

// The flanger at 95 % feedback and 12 ms rings for seconds, where a fixed half second would cut
// it off at about -18 dB: the render goes on until it has rung out.
TEST_F (Render, ARingingLoopIsRenderedUntilItHasRungOut)
{
    auto burst = testaudio::noise (2, 4800, 5);
    burst.applyGain (0.5f);
    testaudio::writeWav (folder.file ("in.wav"), burst, 48000.0);

    auto o = options ("in.wav", "out.wav", { { "chOn", "0" }, { "flOn", "1" }, { "flFeedback", "95" },
                                             { "flManual", "10" }, { "flDepth", "100" } });
    o.board = true;
    auto const outcome = run (o);
    ASSERT_TRUE (outcome.ok()) << outcome.error;

    auto const out = testaudio::readAudio (folder.file ("out.wav"));
    int const tail = tailByTheQuietRule (out.samples, 4800, 48000.0);
    EXPECT_GT (tail, 2 * 48000) << "more than two seconds";
    EXPECT_LT (tail, (int) (tandrel::Engine::TAIL_MAX * 48000)) << "but not for ever";
}

// With the mix at 0 the processor gives back its input, so anything but an exact copy means
// the output is shifted, cut or padded. A block size that does not divide the length makes the
// last block short.
TEST_F (Render, DryOutputEqualsTheInputSampleForSample)
{
    auto const input = testaudio::noise (2, 1234);
    testaudio::writeWav (folder.file ("in.wav"), input, 48000.0);

    auto o = options ("in.wav", "out.wav", { { "mix", "0" } });
    o.noTail = true;
    o.blockSize = 100;
    auto const outcome = run (o);
    ASSERT_TRUE (outcome.ok()) << outcome.error;

    auto const out = testaudio::readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumSamples(), 1234);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDifference (out.samples.getReadPointer (ch), input.getReadPointer (ch), 1234), -1) << ch;
}

// The board's Octave delays everything by 20 ms (960 samples at 48 kHz); the render takes that
// delay off the start, so the dry output still lines up with the input exactly.
TEST_F (Render, ReportedLatencyIsTakenOffTheStart)
{
    auto const input = testaudio::noise (2, 3000, 7);
    testaudio::writeWav (folder.file ("in.wav"), input, 48000.0);

    auto o = options ("in.wav", "out.wav", { { "ocOn", "on" }, { "mix", "0" } });
    o.board = true;
    o.noTail = true;
    auto const outcome = run (o);
    ASSERT_TRUE (outcome.ok()) << outcome.error;
    EXPECT_EQ (outcome.latencySamples, 960);

    auto const out = testaudio::readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumSamples(), 3000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDifference (out.samples.getReadPointer (ch), input.getReadPointer (ch), 3000), -1) << ch;
}

TEST_F (Render, MonoFlacFeedsBothSides)
{
    auto const input = testaudio::noise (1, 2000, 3);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (folder.file ("in.flac"));
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (input, 0, 2000);
    }
    auto const expected = testaudio::readAudio (folder.file ("in.flac"));   // as quantised to 16 bits

    auto o = options ("in.flac", "out.wav", { { "mix", "0" } });
    o.noTail = true;
    ASSERT_TRUE (run (o).ok());

    auto const out = testaudio::readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumChannels(), 2);
    ASSERT_EQ (out.samples.getNumSamples(), 2000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDifference (out.samples.getReadPointer (ch), expected.samples.getReadPointer (0), 2000), -1) << ch;
}

// With every effect off the full board is a wire: the input comes out unchanged, then 100 ms of
// silence end the tail at once.
TEST_F (Render, BoardWithEveryEffectOffPassesTheInput)
{
    auto const input = testaudio::noise (2, 1000, 11);
    testaudio::writeWav (folder.file ("in.wav"), input, 48000.0);

    auto o = options ("in.wav", "out.wav", { { "chOn", "0" }, { "mix", "100" } });
    o.board = true;
    auto const outcome = run (o);
    ASSERT_TRUE (outcome.ok()) << outcome.error;

    auto const out = testaudio::readAudio (folder.file ("out.wav"));
    ASSERT_EQ (out.samples.getNumSamples(), 1000 + 4800);
    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (firstDifference (out.samples.getReadPointer (ch), input.getReadPointer (ch), 1000, 1e-6f), -1) << ch;
        EXPECT_EQ (firstDifference (out.samples.getReadPointer (ch, 1000), silence.getReadPointer (0), 4800, 1e-6f), -1) << ch;
    }
}

TEST_F (Render, ClampedValueIsWarnedAndUsed)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 100), 48000.0);
    auto o = options ("in.wav", "out.wav", { { "chMix", "250" } });
    o.saveStateFile = folder.path ("state.bin");
    ASSERT_TRUE (run (o).ok());

    ASSERT_EQ (warnings.size(), 1);
    EXPECT_TRUE (warnings[0].contains ("chMix"));
    EXPECT_FLOAT_EQ (savedValue (folder.file ("state.bin"), "chMix"), 100.0f);
}

// A saved state comes back through a file, and --set overrides what the state holds.
TEST_F (Render, StateRoundTripsThroughFiles)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 300), 48000.0);

    auto first = options ("in.wav", "a.wav", { { "chMix", "80" }, { "phOn", "on" }, { "trDepth", "25" } });
    first.saveStateFile = folder.path ("first.state");
    ASSERT_TRUE (run (first).ok());
    EXPECT_FLOAT_EQ (savedValue (folder.file ("first.state"), "chMix"), 80.0f);
    EXPECT_FLOAT_EQ (savedValue (folder.file ("first.state"), "phOn"), 1.0f);

    auto second = options ("in.wav", "b.wav", { { "chMix", "10" } });
    second.stateFile = folder.path ("first.state");
    second.saveStateFile = folder.path ("second.state");
    ASSERT_TRUE (run (second).ok());
    auto const saved = folder.file ("second.state");
    EXPECT_FLOAT_EQ (savedValue (saved, "chMix"), 10.0f);
    EXPECT_FLOAT_EQ (savedValue (saved, "phOn"), 1.0f);
    EXPECT_FLOAT_EQ (savedValue (saved, "trDepth"), 25.0f);
}

// 0.1 s of input through the board with every effect off, then its 0.1 s of quiet tail, is 9600
// samples at 48 kHz in blocks of 128. A report is due every 50 ms (2400 samples) and written
// after the block that reaches it: 4 lines, the k-th at a time within one block after 0.05 k.
TEST_F (Render, ReportLinesAreJsonWithTimeFirstAndInOrder)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 4800), 48000.0);
    auto o = options ("in.wav", "out.wav", { { "chOn", "0" } });
    o.board = true;
    o.blockSize = 128;
    o.reportFile = folder.path ("report.jsonl");
    o.reportMs = 50.0;
    ASSERT_TRUE (run (o).ok());

    juce::StringArray lines;
    lines.addLines (folder.file ("report.jsonl").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 4);

    juce::int64 span = 0;
    for (int k = 1; k <= lines.size(); ++k)
    {
        auto const parsed = juce::JSON::parse (lines[k - 1]);
        auto* object = parsed.getDynamicObject();
        ASSERT_NE (object, nullptr) << lines[k - 1];
        auto const& properties = object->getProperties();
        ASSERT_GT (properties.size(), 1);
        EXPECT_EQ (properties.getName (0).toString(), "t");

        double const t = properties["t"];
        EXPECT_GE (t, 0.05 * k - 1e-9) << k;
        EXPECT_LT (t, 0.05 * k + 128.0 / 48000.0) << k;
        span += (juce::int64) properties["span"];
    }
    EXPECT_EQ (span, 9600) << "the reports together cover every sample rendered";
}

TEST_F (Render, FailuresLeaveTheOutputAsItWasAndNoTemporaryFiles)
{
    testaudio::writeWav (folder.file ("in.wav"), testaudio::noise (2, 100), 48000.0);
    testaudio::writeWav (folder.file ("three.wav"), testaudio::noise (3, 100), 48000.0);
    folder.file ("text.wav").replaceWithText ("not audio");

    struct Case
    {
        char const* what;
        std::function<void (render::Options&)> change;
        int exitCode;
    };
    auto const dir = [this] (char const* name) { return folder.path (name); };
    std::vector<Case> const cases {
        { "missing input", [&] (auto& o) { o.input = dir ("missing.wav"); }, 1 },
        { "input not audio", [&] (auto& o) { o.input = dir ("text.wav"); }, 1 },
        { "three channels", [&] (auto& o) { o.input = dir ("three.wav"); }, 1 },
        { "output folder missing", [&] (auto& o) { o.output = dir ("none/out.wav"); }, 1 },
        { "state file missing", [&] (auto& o) { o.stateFile = dir ("missing.state"); }, 1 },
        { "state file not a state", [&] (auto& o) { o.stateFile = dir ("text.wav"); }, 1 },
        { "report unwritable", [&] (auto& o) { o.reportFile = dir ("none/r.jsonl"); }, 1 },
        { "saved state unwritable", [&] (auto& o) { o.saveStateFile = dir ("none/s.state"); }, 1 },
        { "unknown id", [] (auto& o) { o.settings = { { "chMix", "5" }, { "wobble", "5" } }; }, 2 },
        { "not a number", [] (auto& o) { o.settings = { { "chMix", "lots" } }; }, 2 },
    };

    for (auto const& c : cases)
    {
        folder.file ("out.wav").replaceWithText ("old");
        auto const before = folder.names();

        auto o = options ("in.wav", "out.wav");
        c.change (o);
        auto const outcome = run (o);

        EXPECT_EQ (outcome.exitCode(), c.exitCode) << c.what;
        EXPECT_TRUE (outcome.error.isNotEmpty() && ! outcome.error.containsChar ('\n')) << c.what;
        EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "old") << c.what;
        EXPECT_EQ (folder.names(), before) << c.what;
    }
}

} // namespace
