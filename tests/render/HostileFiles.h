#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <optional>
#include <sys/resource.h>

// Audio files built byte by byte, so that a test can make them say anything: odd formats, extra or
// empty chunks, lengths that disagree with the file.
namespace hostile
{

class Bytes
{
public:
    Bytes& text (char const* fourChars) { out.write (fourChars, 4); return *this; }
    Bytes& le16 (int v) { out.writeShort ((short) v); return *this; }
    Bytes& le32 (juce::uint32 v) { out.writeInt ((int) v); return *this; }
    Bytes& be16 (int v) { out.writeShortBigEndian ((short) v); return *this; }
    Bytes& be32 (juce::uint32 v) { out.writeIntBigEndian ((int) v); return *this; }
    Bytes& raw (juce::MemoryBlock const& b) { out << b; return *this; }
    Bytes& raw (void const* data, size_t size) { out.write (data, size); return *this; }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

private:
    juce::MemoryOutputStream out;
};

// A chunk: id, size (the body's, unless another is claimed), body, and a pad byte after an odd body.
inline juce::MemoryBlock chunk (char const* id, juce::MemoryBlock const& body, bool bigEndian = false,
                                std::optional<juce::uint32> claimed = {})
{
    auto const size = claimed.value_or ((juce::uint32) body.getSize());
    Bytes b;
    b.text (id);
    bigEndian ? b.be32 (size) : b.le32 (size);
    b.raw (body);
    if ((body.getSize() & 1) != 0)
        b.raw ("", 1);
    return b.block();
}

inline juce::MemoryBlock operator+ (juce::MemoryBlock a, juce::MemoryBlock const& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

struct WavFormat
{
    int tag = 1;            // 1 PCM, 3 float
    int channels = 2;
    juce::uint32 rate = 48000;
    int bits = 16;          // as stated
    int slotBytes = 2;      // as stored
    bool extensible = false;
};

// fmt, the chunks given, then the data (claiming `dataClaim` bytes when given); the RIFF size
// matches what follows unless the data claims more.
inline juce::MemoryBlock wav (WavFormat const& f, juce::MemoryBlock const& samples, juce::MemoryBlock const& before = {},
                              std::optional<juce::uint32> dataClaim = {})
{
    auto const align = f.channels * f.slotBytes;
    Bytes fmt;
    fmt.le16 (f.extensible ? 0xfffe : f.tag).le16 (f.channels).le32 (f.rate).le32 (f.rate * (juce::uint32) align)
       .le16 (align).le16 (f.bits);
    if (f.extensible)
    {
        static unsigned char const guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                  0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        fmt.le16 (22).le16 (f.bits).le32 (f.channels == 2 ? 3 : 4).le16 (f.tag).raw (guidTail, sizeof (guidTail));
    }
    auto const body = Bytes().text ("WAVE").block() + chunk ("fmt ", fmt.block()) + before
                    + chunk ("data", samples, false, dataClaim);
    auto const riffSize = dataClaim ? (juce::uint32) juce::jmin<juce::uint64> (0xffffffff, body.getSize() + *dataClaim)
                                    : (juce::uint32) body.getSize();
    return Bytes().text ("RIFF").le32 (riffSize).block() + body;
}

// An AIFF rate: an 80-bit extended float, here of a whole number of hertz.
inline juce::MemoryBlock extended (juce::uint32 hz)
{
    Bytes b;
    if (hz == 0)
        return b.raw (juce::MemoryBlock (10, true)).block();
    int const e = (int) std::floor (std::log2 ((double) hz));
    auto const mantissa = (juce::uint64) hz << (63 - e);
    return b.be16 (16383 + e).be32 ((juce::uint32) (mantissa >> 32)).be32 ((juce::uint32) mantissa).block();
}

// COMM (16-bit samples), the chunks given, then SSND with big-endian samples.
inline juce::MemoryBlock aiff (int channels, juce::MemoryBlock const& rate, juce::MemoryBlock const& samples,
                               juce::MemoryBlock const& before = {})
{
    auto const frames = (juce::uint32) (samples.getSize() / (size_t) (2 * channels));
    auto const comm = Bytes().be16 (channels).be32 (frames).be16 (16).raw (rate).block();
    auto const ssnd = Bytes().be32 (0).be32 (0).raw (samples).block();
    auto const body = Bytes().text ("AIFF").block() + before + chunk ("COMM", comm, true) + chunk ("SSND", ssnd, true);
    return Bytes().text ("FORM").be32 ((juce::uint32) body.getSize()).block() + body;
}

// While it lives, no file of this process grows past `bytes`: a render that goes wrong fails its
// write instead of filling the disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        rlimit const limit { bytes, before.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit before {};
    void (*previousHandler) (int) = nullptr;
};

} // namespace hostile
