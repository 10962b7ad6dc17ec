/*
 * Finds out from a WAV, RF64 or AIFF file's header how its audio is stored, where it starts, how
 * many bytes it claims and where the other chunks lie. The first 12 bytes choose a walker, which
 * steps from chunk to chunk and reads only a few bytes of each. A walk ends at the end of the
 * file, at a chunk claiming more than is left, or at the chunk limit. The claimed data size is
 * kept as the file states it, even when the file is shorter.
 */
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

// `size` tells how many bytes were really read. The number readers do not check it: bytes beyond
// it read as zero.
struct Bytes
{
    unsigned char b[18] = {};
    int size = 0;

    bool is (char const* id) const noexcept { return size >= 4 && std::memcmp (b, id, 4) == 0; }
    juce::uint32 le32 (int at) const noexcept { return juce::ByteOrder::littleEndianInt (b + at); }
    juce::uint32 be32 (int at) const noexcept { return juce::ByteOrder::bigEndianInt (b + at); }
    juce::uint16 le16 (int at) const noexcept { return juce::ByteOrder::littleEndianShort (b + at); }
    juce::uint16 be16 (int at) const noexcept { return juce::ByteOrder::bigEndianShort (b + at); }
    juce::uint64 le64 (int at) const noexcept { return juce::ByteOrder::littleEndianInt64 (b + at); }
};

// Up to `count` (at most 18) bytes at `offset`; fewer where the file ends.
Bytes readAt (int fd, juce::int64 offset, int count)
{
    Bytes bytes;
    while (bytes.size < count)
    {
        // pread may deliver less than asked, hence the loop; an error ends it just as the end of
        // the file does.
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

void readWavFormat (int fd, juce::int64 body, juce::uint32 size, ContainerHeader& h)
{
    auto const f = readAt (fd, body, (int) juce::jmin<juce::uint32> (size, 18));
    if (f.size < 16)
        return;
    auto tag = f.le16 (0);
    h.channels = f.le16 (2);
    h.sampleRate = (double) f.le32 (4);
    auto const bits = f.le16 (14);
    if (tag == 0xfffe && size >= 26)
        tag = readAt (fd, body + 24, 2).le16 (0);   // the first two bytes of the sub-format's GUID
    // Tag 3 is floating point; for other formats floatBits keeps its default.
    if (tag == 3)
        h.floatBits = bits;
}

void walkWav (int fd, juce::int64 fileSize, bool rf64, ContainerHeader& h)
{
    std::optional<juce::uint64> rf64DataSize;
    juce::int64 at = 12;
    for (int i = 0; i < maxChunks && at + 8 <= fileSize; ++i)
    {
        auto const head = readAt (fd, at, 8);
        auto const size = head.le32 (4);
        auto const body = at + 8;

        juce::uint64 length = size;
        // Only the first data chunk counts; a later one is listed with the other chunks.
        if (head.is ("data") && h.dataStart < 0)
        {
            h.dataStart = body;
            // RF64 writes 0xffffffff where a size does not fit 32 bits; the real one comes from
            // the ds64 chunk, which must have come before.
            h.dataClaimed = length = rf64 && size == 0xffffffff && rf64DataSize ? *rf64DataSize : size;
        }
        else if (head.is ("fmt "))
            readWavFormat (fd, body, size, h);
        else if (head.is ("ds64"))
        {
            if (size >= 16)
                rf64DataSize = readAt (fd, body + 8, 8).le64 (0);
        }
        else
            h.otherChunks.push_back (at);

        if (length > (juce::uint64) (fileSize - body))
            break;   // the rest of the file is this chunk's, or it claims more than there is
        // Chunks are padded to even length: a body of 5 bytes at 20 puts the next chunk at 26. The
        // check above keeps this sum within the file.
        at = body + (juce::int64) (length + (length & 1));
    }
}

void walkAiff (int fd, juce::int64 fileSize, ContainerHeader& h)
{
    juce::int64 at = 12;
    for (int i = 0; i < maxChunks && at + 8 <= fileSize; ++i)
    {
        auto const head = readAt (fd, at, 8);
        auto const size = head.be32 (4);
        auto const body = at + 8;

        if (head.is ("COMM"))
        {
            auto const c = readAt (fd, body, 18);
            if (size >= 18 && c.size == 18)
            {
                h.channels = (int) (juce::int16) c.be16 (0);
                h.sampleRate = extendedToDouble (c.b + 8);
            }
        }
        else if (head.is ("SSND"))
        {
            auto const offset = readAt (fd, body, 4).be32 (0);
            h.dataStart = body + 8 + offset;
            // The chunk's size includes the 8 bytes of offset and block size: 1008 with offset 0
            // leaves 1000. An offset beyond the chunk gives 0 instead of wrapping round.
            h.dataClaimed = size >= 8 + (juce::uint64) offset ? size - 8 - (juce::uint64) offset : 0;
        }
        else if (! head.is ("FVER"))
            h.otherChunks.push_back (at);

        if (size > (juce::uint64) (fileSize - body))
            break;
        at = body + size + (size & 1);
    }
}

} // namespace

ContainerHeader readContainerHeader (int fd, juce::int64 fileSize)
{
    ContainerHeader h;
    auto const start = readAt (fd, 0, 12);
    if (start.size < 12)
        return h;

    Bytes form;
    form.size = 4;
    // The form type follows the id and the size, at bytes 8 to 11.
    std::memcpy (form.b, start.b + 8, 4);

    if ((start.is ("RIFF") || start.is ("RF64")) && form.is ("WAVE"))
    {
        h.kind = ContainerHeader::Kind::wav;
        walkWav (fd, fileSize, start.is ("RF64"), h);
    }
    else if (start.is ("FORM") && (form.is ("AIFF") || form.is ("AIFC")))
    {
        h.kind = ContainerHeader::Kind::aiff;
        walkAiff (fd, fileSize, h);
    }
    return h;
}

} // namespace render
