/*
 * Builds unusual and damaged audio files in memory, renders them with a dry mix and compares the
 * output sample by sample with a known signal. The encoders start from the same integer steps, so
 * one expected value serves whatever the input format. A table row pairs a function that builds a
 * file with the outcome wanted, and one loop writes the file, renders it and checks either the
 * samples or the refusal. A second test gives a directory as the input.
 */
#include "DryRender.h"
#include "HostileFiles.h"
#include "Renderer.h"
#include "TestAudio.h"

#include <cstring>
#include <functional>

namespace
{

using hostile::Bytes;
using hostile::chunk;
using hostile::operator+;

constexpr int length = 20000;

// The signal every file holds, different on the two sides: multiples of 1/32 from -30/32 to 30/32,
// exact in every format below.
int step (int channel, int i) { return (i * 7 + channel * 13) % 61 - 30; }
float expected (int channel, int i) { return (float) step (channel, i) / 32.0f; }

// Interleaves the two sides frame by frame and hands WRITE the integer step, so an encoder only
// has to scale it to its own full scale. For 16 bits that is k * 1024, since 32768 / 32 = 1024;
// the largest, 30 * 1024 = 30720, still fits.
juce::MemoryBlock samples (std::function<void (Bytes&, int step)> const& write, int frames = length)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            write (b, step (ch, i));
    return b.block();
}

juce::MemoryBlock pcm16() { return samples ([] (Bytes& b, int k) { b.le16 (k * 1024); }); }
juce::MemoryBlock pcm16BigEndian() { return samples ([] (Bytes& b, int k) { b.be16 (k * 1024); }); }

juce::MemoryBlock pcm20In24()
{
    return samples ([] (Bytes& b, int k)
    {
        // k * 2^18 against a full scale of 2^23 is k / 32. For k = 1 the value is 0x040000, stored
        // low byte first as 00 00 04.
        auto const v = (juce::uint32) ((k << 14) << 4);   // 20 significant bits, high-aligned in 3 bytes
        unsigned char const bytes[] = { (unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16) };
        b.raw (bytes, 3);
    });
}

juce::MemoryBlock float64()
{
    return samples ([] (Bytes& b, int k)
    {
        double const v = k / 32.0;
        juce::uint64 bits;
        std::memcpy (&bits, &v, 8);
        b.le32 ((juce::uint32) bits).le32 ((juce::uint32) (bits >> 32));
    });
}

// N must not exceed the size of B, as the copy reads N bytes. The 36 used for the file without
// data is 12 bytes of RIFF header plus 24 of the fmt chunk, so the cut falls just before the data
// chunk.
juce::MemoryBlock firstBytes (juce::MemoryBlock const& b, size_t n) { return juce::MemoryBlock (b.getData(), n); }

// Written as whole 16-bit values (left-aligned in 32 bits, as writers take them), so that the
// file holds the signal exactly.
juce::MemoryBlock flac()
{
    std::vector<int> left (length), right (length);
    for (int i = 0; i < length; ++i)
    {
        // 1024 scales the step to 16 bits and 65536 moves it to the top half of the int; 30 * 2^26
        // is 2013265920, still below 2^31.
        left[(size_t) i] = step (0, i) * 1024 * 65536;
        right[(size_t) i] = step (1, i) * 1024 * 65536;
    }
    int const* channels[] = { left.data(), right.data(), nullptr };
    juce::MemoryBlock block;
    {
        // The scope ends the writer before BLOCK is returned: the writer owns the stream, and
        // destroying both finishes the file and trims BLOCK to the bytes written.
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 2, 16, {}, 0));
        writer->write (channels, length);
    }
    return block;
}

hostile::WavFormat const pcm {};

struct Case
{
    char const* what;
    char const* name;                            // the extension tells the format where a reader asks
    std::function<juce::MemoryBlock()> bytes;
    // 0 means the file must be refused. The cut WAV keeps 80000 - 39999 = 40001 bytes of data,
    // which is 10000 frames of 4 bytes and one stray byte, hence length / 2; the cut AIFF leaves
    // three stray bytes. The cut FLAC gets -1, as half of its compressed bytes is no fixed number
    // of frames.
    int frames;                                  // rendered, with the values of the signal; -1: some, fewer than all
    // Null means the render must give no warning.
    char const* mentions;                        // in the warning, or in the error when frames is 0
};

// Every file below decodes to the signal (or to its start, where the file is cut short), or is
// refused with a reason. With the mix at 0 the render gives back what it read.
std::vector<Case> const cases {
    { "64-bit float samples", "f64.wav",
      [] { return hostile::wav ({ 3, 2, 48000, 64, 8 }, float64()); }, length, nullptr },
    { "64-bit float samples, extensible header", "f64x.wav",
      [] { return hostile::wav ({ 3, 2, 48000, 64, 8, true }, float64()); }, length, nullptr },
    { "12 bits in 16-bit slots", "b12.wav",
      [] { return hostile::wav ({ 1, 2, 48000, 12, 2 }, pcm16()); }, length, nullptr },
    { "20 bits in 24-bit slots", "b20.wav",
      [] { return hostile::wav ({ 1, 2, 48000, 20, 3 }, pcm20In24()); }, length, nullptr },
    { "empty JUNK and fact chunks before the data", "empty-chunks.wav",
      [] { return hostile::wav (pcm, pcm16(), chunk ("JUNK", {}) + chunk ("fact", {})); }, length, nullptr },
    { "a LIST chunk of odd size before the data", "list.wav",
      [] { return hostile::wav (pcm, pcm16(), chunk ("LIST", juce::MemoryBlock ("INFOabc", 7))); }, length, nullptr },
    { "a header that claims 4 GB of data", "claims-4gb.wav",
      [] { return hostile::wav (pcm, pcm16(), {}, 0xfffffff0u); }, length, "truncated" },
    { "a WAV cut inside its data", "cut.wav",
      [] { auto const f = hostile::wav (pcm, pcm16()); return firstBytes (f, f.getSize() - length * 2 + 1); },
      length / 2, "truncated" },
    { "an AIFF cut inside its data", "cut.aiff",
      [] { auto const f = hostile::aiff (2, hostile::extended (48000), pcm16BigEndian()); return firstBytes (f, f.getSize() - length * 2 + 3); },
      length / 2, "truncated" },
    { "an AIFF with empty chunks and a peak chunk before its format", "chunks.aiff",
      [] { return hostile::aiff (2, hostile::extended (48000), pcm16BigEndian(), chunk ("PEAK", {}, true) + chunk ("MARK", {}, true)); },
      length, nullptr },
    { "a FLAC cut short", "cut.flac",
      [] { auto const f = flac(); return firstBytes (f, f.getSize() / 2); }, -1, "truncated" },

    { "16-bit float samples", "f16.wav",
      [] { return hostile::wav ({ 3, 2, 48000, 16, 2 }, pcm16()); }, 0, "16-bit floating-point" },
    { "a rate of 500 Hz", "slow.wav", [] { return hostile::wav ({ 1, 2, 500, 16, 2 }, pcm16()); }, 0, "500 Hz" },
    { "a rate of 0", "zero.wav", [] { return hostile::wav ({ 1, 2, 0, 16, 2 }, pcm16()); }, 0, "rate of 0 Hz" },
    { "a rate of 800 kHz", "fast.wav", [] { return hostile::wav ({ 1, 2, 800000, 16, 2 }, pcm16()); }, 0, "800000 Hz" },
    { "an AIFF at 1 MHz", "fast.aiff",
      [] { return hostile::aiff (2, hostile::extended (1000000), pcm16BigEndian()); }, 0, "1000000 Hz" },
    { "65535 channels", "wide.wav", [] { return hostile::wav ({ 1, 65535, 48000, 16, 2 }, pcm16()); }, 0, "65535 channels" },
    { "no data chunk", "nodata.wav",
      [] { return firstBytes (hostile::wav (pcm, {}), 36); }, 0, "cannot read" },
};

class HostileFile : public ::testing::Test
{
protected:
    testaudio::Folder folder;
};

TEST_F (HostileFile, RendersWhatTheFileHoldsOrRefusesWithAReason)
{
    // A render that believed a header could write gigabytes; this keeps it to a failed write.
    hostile::FileSizeLimit const limit (16 << 20);

    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto const in = folder.file (c.name);
        auto const bytes = c.bytes();
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
        // An earlier output stands in place, so that a refused render can be shown to leave it
        // untouched.
        folder.file ("out.wav").replaceWithText ("old");
        // Taken once both files exist, so that a refusal which leaves an extra file behind shows
        // up as a changed list.
        auto const before = folder.names();

        juce::StringArray warnings;
        auto const outcome = renderDry (in.getFullPathName(), folder.path ("out.wav"), warnings);

        if (c.frames == 0)
        {
            EXPECT_EQ (outcome.exitCode(), 1) << outcome.error;
            EXPECT_TRUE (outcome.error.contains (c.mentions)) << outcome.error;
            EXPECT_FALSE (outcome.error.containsChar ('\n'));
            EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "old");
            EXPECT_EQ (folder.names(), before);
            continue;
        }

        if (! outcome.ok())
        {
            ADD_FAILURE() << outcome.error;
            continue;
        }
        if (c.mentions != nullptr)
        {
            EXPECT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
            // With no warning at all, StringArray gives an empty string for index 0, so this check
            // fails instead of reading out of range.
            EXPECT_TRUE (warnings[0].contains (c.mentions) && warnings[0].contains (c.name)) << warnings[0];
        }
        else
            EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");

        auto const out = testaudio::readAudio (folder.file ("out.wav"));
        auto const n = out.samples.getNumSamples();
        if (c.frames > 0)
            EXPECT_EQ (n, c.frames);
        else
            EXPECT_TRUE (n > 0 && n < length) << n;
        // Comparing floats exactly works here because multiples of 1/32 are held without rounding.
        // The break leaves just the inner loop, so a channel reports its first difference and the
        // next channel is still checked.
        for (int ch = 0; ch < out.samples.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                if (out.samples.getSample (ch, i) != expected (ch, i))
                {
                    ADD_FAILURE() << "channel " << ch << " differs first at " << i << ": "
                                  << out.samples.getSample (ch, i) << " for " << expected (ch, i);
                    break;
                }
    }
}

// The error must start with the path exactly as the options gave it, and no output file may
// appear.
TEST_F (HostileFile, ADirectoryIsNoInput)
{
    folder.file ("dir.wav").createDirectory();
    render::Options o;
    o.input = folder.path ("dir.wav");
    o.output = folder.path ("out.wav");
    auto const outcome = render::run (o);
    EXPECT_EQ (outcome.exitCode(), 1);
    EXPECT_EQ (outcome.error, o.input + ": is a directory");
    EXPECT_FALSE (folder.file ("out.wav").exists());
}

} // namespace
