#include "ContainerHeader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace render
{
namespace
{

// Enough for any real file; a file of endless tiny chunks is not walked to its end.
constexpr int maxChunks = 4096;

using Kind = SampleEncoding::Kind;

struct Bytes
{
    unsigned char b[40] = {};
    int size = 0;
    bool bigEndian = false;

    bool is (char const* id, int at = 0) const noexcept { return size >= at + 4 && std::memcmp (b + at, id, 4) == 0; }
    juce::uint16 u16 (int at) const noexcept
    {
        return bigEndian ? juce::ByteOrder::bigEndianShort (b + at) : juce::ByteOrder::littleEndianShort (b + at);
    }
    juce::uint32 u32 (int at) const noexcept
    {
        return bigEndian ? juce::ByteOrder::bigEndianInt (b + at) : juce::ByteOrder::littleEndianInt (b + at);
    }
    juce::uint64 u64 (int at) const noexcept
    {
        return bigEndian ? juce::ByteOrder::bigEndianInt64 (b + at) : juce::ByteOrder::littleEndianInt64 (b + at);
    }
};

// Up to `count` (at most 40) bytes at `offset`; fewer where the file ends.
Bytes readAt (int fd, juce::int64 offset, int count, bool bigEndian)
{
    Bytes bytes;
    bytes.bigEndian = bigEndian;
    while (bytes.size < count)
    {
        auto const n = ::pread (fd, bytes.b + bytes.size, (size_t) (count - bytes.size), (off_t) (offset + bytes.size));
        if (n <= 0)
            break;
        bytes.size += (int) n;
    }
    return bytes;
}

// AIFF states its rate as an 80-bit extended float: sign and exponent, then 64 bits of mantissa.
double extendedToDouble (unsigned char const* b)
{
    int const exponent = ((b[0] & 0x7f) << 8) | b[1];
    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    auto const mantissa = juce::ByteOrder::bigEndianInt64 (b + 2);
    // The mantissa's top bit stands for 1, hence the 63. For 48000 the exponent is 16398 and the
    // mantissa 0xBB80 shifted up by 48 bits: 16398 - 16383 - 63 = -48 shifts it back down.
    auto const value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

// Four bytes of an id as text, whatever they hold.
juce::String idText (unsigned char const* b)
{
    juce::String s;
    for (int i = 0; i < 4; ++i)
        s << (b[i] >= 0x20 && b[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) b[i]) : "?");
    return "'" + s + "'";
}

// Why a chunk that claims more bytes than the file holds is refused.
juce::String overrunText (Bytes const& head, juce::uint64 size)
{
    return "its " + idText (head.b) + " chunk claims " + juce::String (size) + " bytes, more than the file holds";
}

juce::String bitsText (int bits) { return juce::String (bits) + (bits == 1 ? " bit" : " bits"); }

// The audio's bytes: from `start` for `claimed` bytes, or to the end of the file when the writer
// never went back to fill in the size (`streamed`). Only bytes present count.
void placeAudio (ContainerHeader& h, juce::int64 fileSize, juce::uint64 start, juce::uint64 claimed, bool streamed)
{
    auto const size = (juce::uint64) fileSize;
    h.dataStart = (juce::int64) juce::jmin (start, size);
    auto const present = size - (juce::uint64) h.dataStart;
    h.dataClaimed = streamed ? present : claimed;
    h.dataEnd = h.dataStart + (juce::int64) juce::jmin (h.dataClaimed, present);
}

// Integer samples of `bits` bits each, in whole bytes.
juce::String integerEncoding (int bits, Kind eightBit, bool bigEndian, SampleEncoding& e)
{
    if (bits < 1 || bits > 32)
        return "it states " + bitsText (bits) + " per sample; only 1 to 32 can be read";
    e = { (bits + 7) / 8 == 1 ? eightBit : Kind::signedInt, (bits + 7) / 8, bigEndian };
    return {};
}

struct WavFormat
{
    bool seen = false;
    juce::uint32 size = 0;
    Bytes bytes;
};

juce::String wavTagName (int tag)
{
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0040: return "G.721 ADPCM";
        case 0x0050: case 0x0055: return "MPEG";
        default: return "encoded";
    }
}

// The encoding a WAV's format chunk states, or why it cannot be read.
juce::String wavEncoding (WavFormat const& f, bool bigEndian, SampleEncoding& e)
{
    auto const& b = f.bytes;
    if (f.size < 16)
        return "its format chunk is " + juce::String (f.size) + " bytes; a WAV's is at least 16";
    if (b.size < 16)
        return "the file ends inside its format chunk";

    int tag = b.u16 (0);
    int const channels = b.u16 (2);
    int const blockAlign = b.u16 (12);
    int const bits = b.u16 (14);
    if (tag == 0xfffe)
    {
        // The standard sub-format GUIDs share their last 14 bytes; the first two are the format tag
        // (in a RIFX file, as sox writes it, big-endian like every other field).
        static unsigned char const guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                  0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        if (f.size < 40 || b.u16 (16) < 22)
            return "its extensible format chunk is " + juce::String (f.size) + " bytes; it takes at least 40";
        if (b.size < 40)
            return "the file ends inside its format chunk";
        if (std::memcmp (b.b + 26, guidTail, sizeof (guidTail)) != 0)
            return "its extensible format names a sub-format other than the standard ones";
        tag = b.u16 (24);
    }

    juce::String refusal;
    switch (tag)
    {
        case 1:
            refusal = integerEncoding (bits, Kind::unsignedInt, bigEndian, e);
            break;
        case 3:
            if (bits != 32 && bits != 64)
                return "it holds " + juce::String (bits) + "-bit floating-point samples; only 32 and 64-bit floating point can be read";
            e = { Kind::floatingPoint, bits / 8, bigEndian };
            break;
        case 6: case 7:
            if (bits != 8)
                return "it states " + bitsText (bits) + " per " + (tag == 6 ? "A" : "u") + "-law sample; they take 8";
            e = { tag == 6 ? Kind::aLaw : Kind::uLaw, 1, bigEndian };
            break;
        default:
            return "it holds " + wavTagName (tag) + " audio (format tag 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4)
                 + "); only PCM, floating point, A-law and u-law can be read";
    }
    if (refusal.isNotEmpty())
        return refusal;
    if (channels >= 1 && blockAlign != e.bytes * channels)
        return "its frames are stated as " + juce::String (blockAlign) + " bytes, where " + juce::String (channels)
             + " channels of " + bitsText (bits) + " take " + juce::String (e.bytes * channels);
    return {};
}

void walkWav (int fd, juce::int64 fileSize, bool bigEndian, bool rf64, ContainerHeader& h)
{
    WavFormat format;
    std::optional<juce::uint64> ds64DataSize;
    auto const riffSize = readAt (fd, 4, 4, bigEndian).u32 (0);
    juce::int64 at = 12;
    for (int i = 0; i < maxChunks && at + 8 <= fileSize; ++i)
    {
        auto const head = readAt (fd, at, 8, bigEndian);
        auto const size = head.u32 (4);
        auto const body = at + 8;
        juce::uint64 length = size;

        if (head.is ("fmt ") && format.seen)
        {
            h.refusal = "it has two format chunks";   // readers differ on which one describes the audio
            return;
        }
        if (head.is ("fmt "))
        {
            format = { true, size, readAt (fd, body, (int) juce::jmin<juce::uint32> (size, 40), bigEndian) };
            auto const& b = format.bytes;
            if (b.size >= 8)
            {
                h.channels = b.u16 (2);
                h.sampleRate = (double) b.u32 (4);
            }
        }
        else if (head.is ("ds64") && rf64 && size >= 16)
        {
            ds64DataSize = readAt (fd, body + 8, 8, false).u64 (0);
        }
        else if (head.is ("data"))
        {
            if (h.dataStart >= 0)
            {
                h.refusal = "it has two data chunks";   // readers differ on which one is the audio
                return;
            }
            if (! format.seen)
            {
                h.refusal = "its data chunk comes before its format chunk";
                return;
            }
            if (rf64 && ! ds64DataSize)
            {
                h.refusal = "it is an RF64 file without a ds64 chunk, which holds the size of its audio";
                return;
            }
            // RF64 keeps its sizes in ds64: the data chunk's own field may hold anything, often the
            // size modulo 2^32. A RIFF size of 8 with a data size of 0 is a file its writer never
            // closed; all ones, one streamed: either way the audio runs to the end of the file.
            length = rf64 ? *ds64DataSize : (juce::uint64) size;
            bool const streamed = ! rf64 && (size == 0xffffffff || (size == 0 && riffSize == 8));
            placeAudio (h, fileSize, (juce::uint64) body, length, streamed);
            if (streamed)
                break;
        }

        if (length > (juce::uint64) (fileSize - body))
            break;   // the rest of the file is this chunk's, or it claims more than there is
        at = body + (juce::int64) (length + (length & 1));
    }

    if (h.refusal.isNotEmpty())
        return;
    if (! format.seen)
        h.refusal = "it has no format chunk";
    else if (h.dataStart < 0)
        h.refusal = "it has no data chunk";
    else
        h.refusal = wavEncoding (format, bigEndian, h.encoding);
}

// The encoding an AIFF's COMM chunk states (an AIFF-C's compression type among the plain ones), or
// why it cannot be read.
juce::String aiffEncoding (int bits, unsigned char const* compression, SampleEncoding& e)
{
    auto const is = [compression] (char const* a, char const* b)
    {
        return std::memcmp (compression, a, 4) == 0 || (b != nullptr && std::memcmp (compression, b, 4) == 0);
    };
    if (is ("NONE", "twos"))
        return integerEncoding (bits, Kind::signedInt, true, e);
    if (is ("sowt", nullptr))
        return integerEncoding (bits, Kind::signedInt, false, e);
    if (is ("fl32", "FL32"))
        e = { Kind::floatingPoint, 4, true };
    else if (is ("fl64", "FL64"))
        e = { Kind::floatingPoint, 8, true };
    else if (is ("ulaw", "ULAW"))
        e = { Kind::uLaw, 1, true };
    else if (is ("alaw", "ALAW"))
        e = { Kind::aLaw, 1, true };
    else
        return "it holds audio compressed as " + idText (compression)
             + "; only uncompressed, floating point, A-law and u-law can be read";
    return {};
}

// Whether a COMT chunk's comments, each a time, a marker, a length and its text padded to an even
// length, fit inside the chunk. libsndfile reads as many comments as the count says, past the
// chunk's end if need be, and then takes chunks from wherever that left it: the two readers would
// place different audio.
bool commentsFit (int fd, juce::int64 body, juce::uint32 size)
{
    auto const count = readAt (fd, body, 2, true);
    if (count.size < 2 || size < 2)
        return false;

    juce::uint64 used = 2;
    for (int i = 0; i < (int) count.u16 (0); ++i)
    {
        auto const head = readAt (fd, body + (juce::int64) used, 8, true);
        if (used + 8 > size || head.size < 8)
            return false;
        auto const length = (juce::uint64) head.u16 (6);
        used += 8 + length + (length & 1);
    }
    return used <= size;
}

void walkAiff (int fd, juce::int64 fileSize, bool aifc, ContainerHeader& h)
{
    std::optional<Bytes> comm;
    juce::int64 at = 12;
    for (int i = 0; i < maxChunks && at + 8 <= fileSize; ++i)
    {
        auto const head = readAt (fd, at, 8, true);
        auto const size = head.u32 (4);
        auto const body = at + 8;

        if (head.is ("COMM") && comm)
        {
            h.refusal = "it has two COMM chunks";   // readers differ on which one describes the audio
            return;
        }
        if (head.is ("COMM"))
        {
            comm = readAt (fd, body, (int) juce::jmin<juce::uint32> (size, 22), true);
            if (size < (aifc ? 22u : 18u) || comm->size < (aifc ? 22 : 18))
            {
                h.refusal = size < (aifc ? 22u : 18u)
                              ? "its COMM chunk is " + juce::String (size) + " bytes; it takes " + (aifc ? "22" : "18")
                              : juce::String ("the file ends inside its COMM chunk");
                return;
            }
            h.channels = (int) (juce::int16) comm->u16 (0);
            h.sampleRate = extendedToDouble (comm->b + 8);
        }
        else if (head.is ("COMT") && ! commentsFit (fd, body, size))
        {
            h.refusal = "its COMT chunk holds more comments than fit in it";
            return;
        }
        else if (head.is ("SSND"))
        {
            if (h.dataStart >= 0)
            {
                h.refusal = "it has two SSND chunks";   // readers differ on which one is the audio
                return;
            }
            // The offset is where the samples start past the two fields; the block size only says
            // how the writer aligned them, and moves nothing.
            bool const streamed = size == 0 || size == 0xffffffff;
            auto const fields = readAt (fd, body, 8, true);
            if (fields.size < 8 || (! streamed && size < 8))
            {
                h.refusal = "its SSND chunk ends before its offset and block size";
                return;
            }
            auto const offset = (juce::uint64) fields.u32 (0);
            if (! streamed && offset > size - 8u)
            {
                h.refusal = "its SSND chunk places the audio " + juce::String (offset) + " bytes in, past its own end";
                return;
            }
            placeAudio (h, fileSize, (juce::uint64) body + 8 + offset, streamed ? 0 : size - 8 - offset, streamed);
            if (streamed)
                break;   // the rest of the file is audio
        }

        if (size > (juce::uint64) (fileSize - body))
        {
            // Audio cut short is read as far as it goes; any other chunk that claims more than
            // the file holds leaves where the next one starts unknown, and libsndfile's AIFF
            // reader goes looking for one in the bytes that follow.
            if (! head.is ("SSND"))
                h.refusal = overrunText (head, size);
            break;
        }
        at = body + (juce::int64) size + (size & 1);
    }

    if (h.refusal.isNotEmpty())
        return;
    if (! comm)
        h.refusal = "it has no COMM chunk";
    else if (h.dataStart < 0)
        h.refusal = "it has no SSND chunk";
    else
    {
        // A COMM chunk long enough to state a compression type states it, in an AIFF as in an
        // AIFF-C: libsndfile, which decodes the samples, reads it so.
        auto const* const compression = aifc || comm->size >= 22 ? comm->b + 18 : (unsigned char const*) "NONE";
        h.refusal = aiffEncoding ((int) (juce::int16) comm->u16 (6), compression, h.encoding);
    }
}

// A FLAC stream opens with its STREAMINFO block, which states the rate and channel count.
void readFlacInfo (int fd, ContainerHeader& h)
{
    auto const b = readAt (fd, 4, 22, true);
    auto const blockLength = ((juce::uint32) b.b[1] << 16) | ((juce::uint32) b.b[2] << 8) | b.b[3];
    if (b.size < 22 || (b.b[0] & 0x7f) != 0 || blockLength < 34)
    {
        h.refusal = "its FLAC stream does not open with a STREAMINFO block";
        return;
    }
    h.sampleRate = (double) (((juce::uint32) b.b[14] << 12) | ((juce::uint32) b.b[15] << 4) | (b.b[16] >> 4));
    h.channels = ((b.b[16] >> 1) & 7) + 1;
}

} // namespace

ContainerHeader readContainerHeader (int fd, juce::int64 fileSize)
{
    ContainerHeader h;
    auto const start = readAt (fd, 0, 12, false);
    if (start.size < 12)
        return h;

    if ((start.is ("RIFF") || start.is ("RIFX") || start.is ("RF64")) && start.is ("WAVE", 8))
    {
        h.kind = ContainerHeader::Kind::wav;
        walkWav (fd, fileSize, start.is ("RIFX"), start.is ("RF64"), h);
    }
    else if (start.is ("FORM") && (start.is ("AIFF", 8) || start.is ("AIFC", 8)))
    {
        h.kind = ContainerHeader::Kind::aiff;
        walkAiff (fd, fileSize, start.is ("AIFC", 8), h);
    }
    else if (start.is ("fLaC"))
    {
        h.kind = ContainerHeader::Kind::flac;
        readFlacInfo (fd, h);
    }
    return h;
}

} // namespace render
