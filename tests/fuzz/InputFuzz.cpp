// Any bytes as the render tool's input file: the reader either refuses them with a one-line reason
// or decodes them, and whenever plain libsndfile also opens the same bytes, the two yield exactly
// the same samples, bit for bit and just as many. The reader hands libsndfile only the bytes its
// own header walker calls audio, so this is where the walker and the library must agree.
//
// Input: the file's bytes, as they are.

#include "Promises.h"

#include "InputFile.h"

#include <sanitizer/lsan_interface.h>
#include <sndfile.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

// No input decodes to more than this (a FLAC stream can claim hours in a few bytes); both sides
// are compared up to it.
constexpr int maxFrames = 1 << 20;
constexpr int block = 4096;

// The input as a file the reader opens by name, without touching the disk.
class MemoryFile
{
public:
    MemoryFile() : fd (::memfd_create ("input", MFD_CLOEXEC)) { fuzz::require (fd >= 0, "a memory file"); }

    juce::String path (std::uint8_t const* data, std::size_t size) const
    {
        fuzz::require (::ftruncate (fd, 0) == 0 && ::pwrite (fd, data, size, 0) == (ssize_t) size, "the input written");
        return "/proc/self/fd/" + juce::String (fd);
    }

private:
    int const fd;
};

// Left and right, as the reader gives them (a mono file in both), interleaved.
std::vector<float> readerSamples (render::InputFile& file)
{
    std::vector<float> left (block), right (block), out;
    for (int total = 0; total < maxFrames;)
    {
        auto const n = file.read (left.data(), right.data(), block);
        for (int i = 0; i < n; ++i)
        {
            out.push_back (left[(size_t) i]);
            out.push_back (right[(size_t) i]);
        }
        total += n;
        if (n < block)
            break;
    }
    return out;
}

// libsndfile on its own, reading the bytes from memory. Its parsers are not ours to mend: some
// loop for ever on a chunk size that wraps around (while asking for bytes all the while), so one
// that keeps asking long past any use is left by a long jump, its allocations unchecked for leaks,
// and its answer not compared.
class PlainLibrary
{
public:
    enum class Outcome { refused, decoded, cutOff };

    PlainLibrary (std::uint8_t const* data, std::size_t size) : bytes (data), length ((sf_count_t) size)
    {
        io.get_filelen = [] (void* user) -> sf_count_t { return self (user).length; };
        io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t
        {
            auto& s = self (user);
            s.spend();
            auto const base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.length : 0;
            s.position = std::max<sf_count_t> (0, base + offset);
            return s.position;
        };
        io.read = [] (void* data, sf_count_t count, void* user) -> sf_count_t
        {
            auto& s = self (user);
            s.spend();
            auto const n = std::clamp<sf_count_t> (s.length - s.position, 0, std::max<sf_count_t> (0, count));
            std::memcpy (data, s.bytes + s.position, (size_t) n);
            s.position += n;
            return n;
        };
        io.write = [] (void const*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [] (void* user) -> sf_count_t { return self (user).position; };
    }

    // Opens the bytes and reads channel 0 and the last channel, interleaved, as the reader gives a
    // file's left and right. Only mono and stereo files count as opened, as for the reader.
    Outcome decode (std::vector<float>& out)
    {
        __lsan_disable();
        Outcome outcome = Outcome::cutOff;
        if (setjmp (escape) == 0)
            outcome = decodeAll (out);
        __lsan_enable();
        return outcome;
    }

    SF_INFO info {};

private:
    static constexpr int callLimit = 1 << 18;

    std::uint8_t const* bytes;
    sf_count_t const length;
    sf_count_t position = 0;
    int calls = 0;
    SF_VIRTUAL_IO io {};
    std::jmp_buf escape {};

    static PlainLibrary& self (void* user) { return *static_cast<PlainLibrary*> (user); }

    void spend()
    {
        if (++calls > callLimit)
            std::longjmp (escape, 1);
    }

    Outcome decodeAll (std::vector<float>& out)
    {
        auto* file = sf_open_virtual (&io, SFM_READ, &info, this);
        if (file == nullptr)
            return Outcome::refused;
        if (info.channels != 1 && info.channels != 2)
        {
            sf_close (file);
            return Outcome::refused;
        }
        std::vector<float> frames ((size_t) block * (size_t) info.channels);
        for (int total = 0; total < maxFrames;)
        {
            auto const n = (int) sf_readf_float (file, frames.data(), block);
            for (int i = 0; i < n; ++i)
            {
                out.push_back (frames[(size_t) (i * info.channels)]);
                out.push_back (frames[(size_t) (i * info.channels + info.channels - 1)]);
            }
            total += juce::jmax (0, n);
            if (n < block)
                break;
        }
        sf_close (file);
        return Outcome::decoded;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (std::uint8_t const* data, std::size_t size)
{
    static MemoryFile const memory;

    juce::String error;
    auto const file = render::InputFile::open (memory.path (data, size), "input", error);
    if (file == nullptr)
    {
        fuzz::require (error.isNotEmpty() && ! error.containsChar ('\n'), "a refusal gives a one-line reason");
        fuzz::require (! error.containsIgnoreCase ("internal error"), "a refusal names its reason");
        return 0;
    }
    auto const got = readerSamples (*file);

    PlainLibrary plain (data, size);
    std::vector<float> expected;
    if (plain.decode (expected) != PlainLibrary::Outcome::decoded)
        return 0;

    fuzz::require (plain.info.channels == file->numChannels(), "as many channels as plain libsndfile finds");
    if (got.size() != expected.size())
        std::fprintf (stderr, "reader: %zu frames, plain libsndfile: %zu\n", got.size() / 2, expected.size() / 2);
    fuzz::require (got.size() == expected.size(), "as many samples as plain libsndfile yields");
    for (size_t i = 0; i < got.size(); ++i)
        if (std::memcmp (&got[i], &expected[i], sizeof (float)) != 0)
        {
            std::fprintf (stderr, "sample %zu: reader %g, plain libsndfile %g\n", i / 2, (double) got[i], (double) expected[i]);
            fuzz::require (false, "the same samples as plain libsndfile yields");
        }
    return 0;
}
