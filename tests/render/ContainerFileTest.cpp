/*
 * Builds small WAV, RIFX, RF64, AIFF and AIFF-C files in memory, some with sizes that contradict
 * each other, and checks that a render either gives back exactly the samples meant or fails with a
 * one-line reason. Helpers nest from the inside out: sample bytes go into chunks, chunks into a
 * RIFF, RF64 or FORM container, and rows of a table call them to make whole files. The single test
 * writes a row's bytes to a temporary folder, renders that file and reads the result. The signal
 * function supplies both the bytes stored and the values expected, so the two stay in step. Where
 * sox is installed, its reading of the file is a second, independent check.
 */
#include "DryRender.h"
#include "HostileFiles.h"
#include "SoxPeer.h"

#include <functional>

namespace
{

using hostile::Bytes;
using hostile::chunk;
using hostile::operator+;

// Frames in the usual signal. In 16-bit stereo that is 4800 * 4 = 19200 bytes, which is why the
// RF64 rows state their full size as length * 4.
constexpr int length = 4800;

// 16-bit values, different on the two sides and from frame to frame, so that a shift by any number
// of bytes shows.
int value (int channel, int i) { return ((i * 7 + channel * 13) % 251 - 125) * 256; }

// Interleaved stereo, left before right, 4 bytes a frame. The byte order given here has to match
// the container's, except where a row stores little-endian samples on purpose, as the 'sowt' one
// does. The rows with a second block of audio pass 100 frames for it, so that reading the wrong
// block would also give the wrong length.
juce::MemoryBlock pcm16 (bool bigEndian, int frames = length)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            bigEndian ? b.be16 (value (ch, i)) : b.le16 (value (ch, i));
    return b.block();
}

// Channel 0 of the signal, mono, in 24 bits (an odd number of bytes for an odd number of frames).
juce::MemoryBlock mono24 (int frames)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
    {
        // Multiplying by 256 moves the 16-bit value to the top of 24 bits, so it stands for the
        // same fraction of full scale. The unsigned cast keeps the two's complement bits for the
        // shifts below: frame 0 is -32000, becomes -8192000 or 0xff830000, and is stored as 83 00
        // 00, high byte first.
        auto const v = (juce::uint32) (value (0, i) * 256);
        unsigned char const bytes[] = { (unsigned char) (v >> 16), (unsigned char) (v >> 8), (unsigned char) v };
        b.raw (bytes, 3);
    }
    return b.block();
}

// Takes the bytes up to the first NUL and leaves the NUL itself out, so "INFOabc" gives 7 bytes,
// an odd chunk size.
juce::MemoryBlock text (char const* s) { return juce::MemoryBlock (s, std::strlen (s)); }
juce::MemoryBlock zeros (size_t n) { return juce::MemoryBlock (n, true); }

// The channel count is fixed at 2 and the rate at 48000 whatever the other arguments are; the byte
// rate follows from blockAlign, 48000 * 4 = 192000 by default. Rows that must be refused change
// only the tag, the bits or the alignment, so that the field under test is what differs from a
// plain file.
juce::MemoryBlock wavFormat (bool bigEndian, int tag = 1, int bits = 16, int blockAlign = 4)
{
    Bytes b;
    if (bigEndian)
        b.be16 (tag).be16 (2).be32 (48000).be32 (48000u * (juce::uint32) blockAlign).be16 (blockAlign).be16 (bits);
    else
        b.le16 (tag).le16 (2).le32 (48000).le32 (48000u * (juce::uint32) blockAlign).le16 (blockAlign).le16 (bits);
    return chunk ("fmt ", b.block(), bigEndian);
}

// "RIFF" or "RIFX", a size (that of the body unless given), "WAVE" and the chunks.
juce::MemoryBlock riff (char const* id, juce::MemoryBlock const& chunks, std::optional<juce::uint32> size = {})
{
    // The id alone decides the byte order of the size field here. The chunks arrive already built,
    // so a caller passing "RIFX" must also have asked for big-endian chunks.
    bool const bigEndian = std::strcmp (id, "RIFX") == 0;
    auto const body = Bytes().text ("WAVE").block() + chunks;
    // The true size counts "WAVE" and the chunks but not the 8 bytes of id and size before them. A
    // given size replaces only the stated number, never the bytes written, which is how a row
    // makes an unclosed file (8) or a streamed one (all ones).
    auto const stated = size.value_or ((juce::uint32) body.getSize());
    Bytes b;
    b.text (id);
    bigEndian ? b.be32 (stated) : b.le32 (stated);
    return b.block() + body;
}

// RF64: every size in ds64, the data chunk's own field as given, then the chunks after the audio.
juce::MemoryBlock rf64 (juce::uint64 ds64DataSize, juce::uint32 dataField, juce::MemoryBlock const& after = {})
{
    // The audio is the full 19200 bytes whatever the two size arguments claim, so a row can make
    // ds64 and the data chunk's field disagree with each other or with the bytes present.
    auto const samples = pcm16 (false);
    Bytes ds64;
    // Seven 32-bit words, low half before high: the RIFF size, left at 0, then the data size, the
    // frame count and the length of an empty table. A data size of 400 gives 400 / 4 = 100 frames.
    ds64.le32 (0).le32 (0).le32 ((juce::uint32) ds64DataSize).le32 ((juce::uint32) (ds64DataSize >> 32))
        .le32 ((juce::uint32) (ds64DataSize / 4)).le32 (0).le32 (0);
    auto const body = Bytes().text ("WAVE").block() + chunk ("ds64", ds64.block()) + wavFormat (false)
                    + chunk ("data", samples, false, dataField) + after;
    return Bytes().text ("RF64").le32 (0xffffffff).block() + body;
}

// A LIST whose one entry claims 2^32 - 8 bytes: a reader adding that size to its count in 32 bits
// ends where it started, for ever.
juce::MemoryBlock wrappingList (bool bigEndian)
{
    // The entry's 8 bytes of id and size plus its claimed 0xfffffff8 make exactly 2^32, which is 0
    // in 32 bits. Only four bytes really follow the claim, and the list as a whole is 16 bytes, so
    // a reader that steps over it by the outer chunk still reaches the audio.
    Bytes entry;
    entry.text ("INFO").text ("abcd");
    bigEndian ? entry.be32 (0xfffffff8) : entry.le32 (0xfffffff8);
    entry.text ("zzzz");
    return chunk ("LIST", entry.block(), bigEndian);
}

// The compression block is empty for a plain AIFF, whose COMM ends after the sample rate; an
// AIFF-C passes its type and name to be appended. The frame count is written as given, so it can
// differ from what SSND holds.
juce::MemoryBlock comm (int channels, int frames, int bits, juce::MemoryBlock const& compression = {})
{
    return chunk ("COMM", Bytes().be16 (channels).be32 ((juce::uint32) frames).be16 (bits)
                              .raw (hostile::extended (48000)).raw (compression).block(), true);
}

// A COMT chunk that says it holds `count` comments and holds these texts, each padded to an even
// length.
juce::MemoryBlock comt (int count, std::initializer_list<char const*> texts)
{
    // The count is written unchecked against the number of texts, so that a row can claim 7
    // comments and hold one. A text's stated length leaves out its padding: "odd" states 3 bytes
    // and takes 4.
    Bytes b;
    b.be16 (count);
    for (auto const* t : texts)
    {
        auto const n = std::strlen (t);
        b.be32 (0).be16 (0).be16 ((int) n).raw (t, n);
        if ((n & 1) != 0)
            b.raw ("", 1);
    }
    return chunk ("COMT", b.block(), true);
}

// The offset is both stated in the chunk and made real by that many filler bytes before the
// samples. With an offset of 6, a reader that ignored the field would start 6 bytes early and get
// shifted values.
juce::MemoryBlock ssnd (juce::MemoryBlock const& samples, juce::uint32 offset = 0, juce::uint32 blockSize = 0)
{
    return chunk ("SSND", Bytes().be32 (offset).be32 (blockSize).raw (zeros (offset)).raw (samples).block(), true);
}

// As in a RIFF, the stated size covers the 4-byte type and the chunks, not the 8 bytes before
// them.
juce::MemoryBlock form (char const* type, juce::MemoryBlock const& chunks)
{
    auto const body = Bytes().text (type).block() + chunks;
    return Bytes().text ("FORM").be32 ((juce::uint32) body.getSize()).block() + body;
}

juce::MemoryBlock fver() { return chunk ("FVER", Bytes().be32 (0xa2805140).block(), true); }

// A compression type and its name, a Pascal string padded to an even length.
juce::MemoryBlock compression (char const* type, char const* name)
{
    Bytes b;
    b.text (type);
    auto const n = std::strlen (name);
    unsigned char const count = (unsigned char) n;
    b.raw (&count, 1).raw (name, n);
    // The count byte is part of the padded length, so the test is the reverse of the one for
    // comments: it is an even name that needs a byte more. "not compressed" is 14 characters, 15
    // with its count and 16 padded, while "IMA 4:1" is 7 and already makes 8.
    if ((n & 1) == 0)
        b.raw ("", 1);
    return b.block();
}

// One row of the table, filled by position, so a new field must keep the order of the rows. The
// value of `frames` picks the branch of the test: when it is 0, only the refusal is checked and
// `channels` and `soxAlike` are not read.
struct Case
{
    char const* what;
    char const* name;
    // A function rather than the bytes themselves, so that a file is built only when its row's
    // turn comes.
    std::function<juce::MemoryBlock()> bytes;
    int channels;        // of the signal the file holds
    int frames;          // of the signal the reader must give; 0: refused
    bool soxAlike;       // sox reads the same (where it does not, the reason is in `what`)
    // Must be set in a row whose `frames` is 0, since the error is searched for it; the rows that
    // are read hold nullptr.
    char const* refusal; // in the error, when refused
};

// Where sizes conflict, `frames` records which one the reader must follow. A ds64 of 400 bytes
// beats a data field of 19200, giving 100 frames, and an SSND holding 4800 frames beats a COMM
// that counts 2400. A duplicated chunk, on the other hand, is refused rather than settled by
// picking one.
std::vector<Case> const cases {
    { "a WAV with chunks of odd size before and after its audio", "around.wav",
      [] { return riff ("RIFF", wavFormat (false) + chunk ("LIST", text ("INFOabc")) + chunk ("data", pcm16 (false))
                                + chunk ("LIST", text ("INFOISFT\005\0\0\0soxy")) + chunk ("id3 ", text ("xyz"))); },
      2, length, true, nullptr },
    { "a WAV never closed: RIFF size 8 and data size 0 (libsndfile reads it to the end; sox reads nothing)", "open.wav",
      [] { return riff ("RIFF", wavFormat (false) + chunk ("data", pcm16 (false), false, 0u), 8u); },
      2, length, false, nullptr },
    { "a streamed WAV: RIFF and data sizes all ones", "streamed.wav",
      [] { return riff ("RIFF", wavFormat (false) + chunk ("data", pcm16 (false), false, 0xffffffffu), 0xffffffffu); },
      2, length, true, nullptr },
    { "a WAV whose LIST entry's size wraps around (libsndfile's INFO parser loops on it for ever)", "wrap.wav",
      [] { return riff ("RIFF", wavFormat (false) + wrappingList (false) + chunk ("data", pcm16 (false))); },
      2, length, true, nullptr },
    { "RIFX (big-endian) with that LIST", "wrap-rifx.wav",
      [] { return riff ("RIFX", wavFormat (true) + wrappingList (true) + chunk ("data", pcm16 (true), true)); },
      2, length, true, nullptr },
    { "RF64 whose ds64 agrees with its data size field (all ones)", "agrees.rf64.wav",
      [] { return rf64 (length * 4, 0xffffffff); }, 2, length, true, nullptr },
    { "RF64 whose data size field says 64 bytes where ds64 says all, then a chunk (sox trusts the field)",
      "disagrees.rf64.wav",
      [] { return rf64 (length * 4, 64, chunk ("LIST", text ("INFOabc"))); }, 2, length, false, nullptr },
    { "RF64 whose ds64 says 400 bytes where the data size field says all (sox trusts the field)", "shorter.rf64.wav",
      [] { return rf64 (400, length * 4); }, 2, 100, false, nullptr },
    { "an AIFF whose SSND size is 0 (streamed)", "streamed.aiff",
      [] { return form ("AIFF", comm (2, length, 16) + Bytes().text ("SSND").be32 (0).be32 (0).be32 (0).block() + pcm16 (true)); },
      2, length, true, nullptr },
    { "an AIFF whose sound data starts 6 bytes into SSND, in blocks of 8", "offset.aiff",
      [] { return form ("AIFF", comm (2, length, 16) + ssnd (pcm16 (true), 6, 8)); }, 2, length, true, nullptr },
    { "an AIFF with chunks of odd size before and after its audio", "odd.aiff",
      [] { return form ("AIFF", chunk ("NAME", text ("abcde"), true) + comm (2, length, 16) + chunk ("ANNO", text ("xyz"), true)
                                + ssnd (pcm16 (true)) + chunk ("AUTH", text ("q"), true)); },
      2, length, true, nullptr },
    { "an AIFF whose SSND is of odd size (24-bit mono), then a chunk", "odd-ssnd.aiff",
      [] { return form ("AIFF", comm (1, 4799, 24) + ssnd (mono24 (4799)) + chunk ("MARK", zeros (2), true)); },
      1, 4799, true, nullptr },
    { "an AIFF with comments, one of odd length", "comments.aiff",
      [] { return form ("AIFF", comt (2, { "Processed by SoX", "odd" }) + comm (2, length, 16) + ssnd (pcm16 (true))); },
      2, length, true, nullptr },
    { "an AIFF whose COMT counts more comments than it holds (libsndfile reads on past it)", "comt-short.aiff",
      [] { return form ("AIFF", comt (7, { "Processed by SoX" }) + comm (2, length, 16) + ssnd (pcm16 (true))); },
      2, 0, false, "more comments than fit" },
    { "an AIFF whose SSND comes before its COMM", "ssnd-first.aiff",
      [] { return form ("AIFF", ssnd (pcm16 (true)) + comm (2, length, 16)); }, 2, length, true, nullptr },
    { "an AIFF whose COMM counts fewer frames than SSND holds", "comm-short.aiff",
      [] { return form ("AIFF", comm (2, length / 2, 16) + ssnd (pcm16 (true))); }, 2, length, true, nullptr },
    { "an AIFF-C with chunks of odd size before and after its audio", "odd.aifc",
      [] { return form ("AIFC", fver() + comm (2, length, 16, compression ("NONE", "not compressed"))
                                + chunk ("NAME", text ("abcde"), true) + ssnd (pcm16 (true)) + chunk ("ANNO", text ("xyz"), true)); },
      2, length, true, nullptr },
    { "an AIFF-C of little-endian samples", "sowt.aifc",
      [] { return form ("AIFC", fver() + comm (2, length, 16, compression ("sowt", "")) + ssnd (pcm16 (false))); },
      2, length, true, nullptr },

    { "16-bit float samples in a RIFX", "f16.wav",
      [] { return riff ("RIFX", wavFormat (true, 3, 16) + chunk ("data", pcm16 (true), true)); }, 2, 0, false,
      "16-bit floating-point" },
    { "a WAV of 0 bits per sample", "zero-bits.wav",
      [] { return riff ("RIFF", wavFormat (false, 1, 0) + chunk ("data", pcm16 (false))); }, 2, 0, false, "0 bits" },
    { "IMA ADPCM", "ima.wav",
      [] { return riff ("RIFF", wavFormat (false, 0x11, 4, 2048) + chunk ("data", pcm16 (false))); }, 2, 0, false,
      "IMA ADPCM" },
    { "an AIFF-C compressed as ima4", "ima4.aifc",
      [] { return form ("AIFC", fver() + comm (2, length, 16, compression ("ima4", "IMA 4:1")) + ssnd (pcm16 (true))); },
      2, 0, false, "'ima4'" },
    { "a WAV with two data chunks (libsndfile takes the last, sox the first)", "two-data.wav",
      [] { return riff ("RIFF", wavFormat (false) + chunk ("data", pcm16 (false, 100)) + chunk ("data", pcm16 (false))); },
      2, 0, false, "two data chunks" },
    { "a WAV with two format chunks", "two-fmt.wav",
      [] { return riff ("RIFF", wavFormat (false) + wavFormat (false, 3, 32, 8) + chunk ("data", pcm16 (false))); },
      2, 0, false, "two format chunks" },
    { "an AIFF with two COMM chunks (libsndfile takes the last)", "two-comm.aiff",
      [] { return form ("AIFF", comm (2, length, 16) + comm (2, length, 8) + ssnd (pcm16 (true))); },
      2, 0, false, "two COMM chunks" },
    { "an AIFF-C whose chunk after the audio claims more than the file holds (libsndfile looks on for another)",
      "overrun.aifc",
      [] { return form ("AIFC", fver() + comm (2, length, 16, compression ("NONE", "not compressed")) + ssnd (pcm16 (true))
                                + Bytes().text ("NONE").be32 (0x0e6e6f74).block() + ssnd (pcm16 (true, 100))); },
      2, 0, false, "more than the file holds" },
    { "RF64 without a ds64 chunk", "no-ds64.wav",
      [] { return Bytes().text ("RF64").le32 (0xffffffff).text ("WAVE").block() + wavFormat (false) + chunk ("data", pcm16 (false)); },
      2, 0, false, "ds64" },
    { "an SSND whose offset points past its end", "past.aiff",
      [] { return form ("AIFF", comm (2, length, 16) + chunk ("SSND", Bytes().be32 (100).be32 (0).raw (zeros (8)).block(), true)); },
      2, 0, false, "past its own end" },
};

class ContainerFile : public ::testing::Test
{
protected:
    // Shared by all the rows: each writes its own file name, while out.wav is written again by the
    // next row that renders.
    testaudio::Folder folder;
};

TEST_F (ContainerFile, ReadsTheAudioTheHeaderPlacesOrRefusesWithAReason)
{
    // Without sox the test still runs and compares with the known signal; only the second
    // comparison is left out.
    bool const withSox = soxpeer::installed();
    for (auto const& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto const bytes = c.bytes();
        // A failed ASSERT leaves the whole test, not just this row, so the rows after it do not
        // run; a failed EXPECT lets the loop go on.
        ASSERT_TRUE (folder.file (c.name).replaceWithData (bytes.getData(), bytes.getSize()));

        juce::StringArray warnings;
        auto const outcome = renderDry (folder.path (c.name), folder.path ("out.wav"), warnings);

        if (c.frames == 0)
        {
            EXPECT_EQ (outcome.exitCode(), 1);
            EXPECT_TRUE (outcome.error.contains (c.refusal) && ! outcome.error.containsChar ('\n')) << outcome.error;
            continue;
        }
        ASSERT_TRUE (outcome.ok()) << outcome.error;
        // A file that is read must also be read silently, even when its sizes are odd, zero or
        // contradictory.
        EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");

        auto const out = testaudio::readAudio (folder.file ("out.wav"));
        // Interleaved as left, right, left, right, to line up with the samples decoded by sox. Two
        // channels are read for a mono file as well, because the render is expected to put it on
        // both sides.
        std::vector<float> got;
        for (int i = 0; i < out.samples.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                got.push_back (out.samples.getSample (ch, i));
        // Checks that nothing was cut off or added, and guards the indexing below, which would run
        // past the end of a shorter result. The mono file of 4799 frames must give 9598 values.
        ASSERT_EQ (got.size(), 2u * (size_t) c.frames);
        for (int i = 0; i < c.frames; ++i)
        {
            // Exact comparison works because these are whole numbers of at most 32000 in size
            // divided by a power of two, which a float holds without rounding. Frame 0 is -32000 /
            // 32768 = -0.9765625 on the left and -28672 / 32768 = -0.875 on the right.
            auto const left = (float) value (0, i) / 32768.0f;
            auto const right = c.channels == 2 ? (float) value (1, i) / 32768.0f : left;
            if (got[(size_t) (2 * i)] != left || got[(size_t) (2 * i + 1)] != right)
            {
                ADD_FAILURE() << "frame " << i << " is " << got[(size_t) (2 * i)] << ", " << got[(size_t) (2 * i + 1)]
                              << " for " << left << ", " << right;
                // One wrong frame is enough: a shifted file would otherwise report thousands of
                // them.
                break;
            }
        }

        if (withSox && c.soxAlike)
        {
            auto expected = soxpeer::decoded (folder, c.name);
            // For a mono file sox gives one value a frame where the render gives two, so each
            // value is doubled before comparing: a, b becomes a, a, b, b.
            if (c.channels == 1)
            {
                std::vector<float> both;
                for (auto v : expected)
                    both.insert (both.end(), { v, v });
                expected = both;
            }
            EXPECT_EQ (got, expected) << "as sox reads it";
        }
    }
}

} // namespace
