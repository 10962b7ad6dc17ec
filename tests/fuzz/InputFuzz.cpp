// Any bytes as the render tool's input file: the reader either refuses them with a one-line reason
// or decodes them, and whenever plain libsndfile also opens the same bytes, the two yield exactly
// the same samples, bit for bit and just as many. The reader hands libsndfile only the bytes its
// own header walker calls audio, so this is where the walker and the library must agree.
//
// Input: the file's bytes, as they are.

#include "InputFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fuzz
{

// A broken promise: say which, and abort so that libFuzzer keeps the input (as Promises.h does for
// the processor's targets, whose header this target has no use for).
inline void require (bool holds, char const* promise)
{
    if (! holds)
    {
        std::fprintf (stderr, "broken: %s\n", promise);
        std::abort();
    }
}

} // namespace fuzz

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

// libsndfile on its own, reading the bytes from memory: channel 0 and the last channel,
// interleaved, as the reader gives a file's left and right; only mono and stereo files count as
// opened, as for the reader. Its parsers are not ours to mend: some loop for ever without a single
// read (a LIST entry whose size wraps around). So it runs in a child process of its own, which
// takes one input after another through memory shared with it and has a second for each; one
// that does not answer is killed and replaced, and its input not compared.
class PlainLibrary
{
public:
    PlainLibrary()
    {
        auto* memory = ::mmap (nullptr, sizeof (Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        fuzz::require (memory != MAP_FAILED, "memory shared with the child");
        shared = static_cast<Shared*> (memory);
        start();
    }

    // The samples, or nothing when libsndfile refuses the bytes or does not finish.
    std::optional<std::vector<float>> decode (std::uint8_t const* data, std::size_t size, int& channels)
    {
        if (size > sizeof (shared->input))
            return std::nullopt;
        std::memcpy (shared->input, data, size);
        shared->size = size;
        shared->outcome = Shared::unfinished;

        char const go = 1;
        char done = 0;
        pollfd answer { replies, POLLIN, 0 };
        if (::write (requests, &go, 1) != 1 || ::poll (&answer, 1, 1000) != 1 || ::read (replies, &done, 1) != 1)
        {
            restart();
            return std::nullopt;
        }
        if (shared->outcome != Shared::decoded)
            return std::nullopt;
        channels = shared->channels;
        return std::vector<float> (shared->samples, shared->samples + shared->count);
    }

private:
    struct Shared
    {
        enum Outcome { unfinished, refused, decoded };
        std::uint8_t input[1 << 20];
        std::size_t size;
        Outcome outcome;
        int channels;
        std::size_t count;
        float samples[2 * maxFrames];
    };

    Shared* shared = nullptr;
    pid_t child = -1;
    int requests = -1, replies = -1;

    void start()
    {
        int toChild[2], fromChild[2];
        fuzz::require (::pipe2 (toChild, O_CLOEXEC) == 0 && ::pipe2 (fromChild, O_CLOEXEC) == 0, "pipes to the child");
        child = ::fork();
        fuzz::require (child >= 0, "a child process");
        if (child == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            ::close (toChild[1]);
            ::close (fromChild[0]);
            char go = 0;
            while (::read (toChild[0], &go, 1) == 1)
            {
                decodeInChild();
                if (::write (fromChild[1], &go, 1) != 1)
                    break;
            }
            ::_exit (0);
        }
        ::close (toChild[0]);
        ::close (fromChild[1]);
        requests = toChild[1];
        replies = fromChild[0];
    }

    void restart()
    {
        ::kill (child, SIGKILL);
        ::close (requests);
        ::close (replies);
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        start();
    }

    struct Memory
    {
        std::uint8_t const* bytes;
        sf_count_t length, position;
    };

    void decodeInChild() const
    {
        Memory memory { shared->input, (sf_count_t) shared->size, 0 };
        SF_VIRTUAL_IO io {};
        io.get_filelen = [] (void* user) -> sf_count_t { return static_cast<Memory*> (user)->length; };
        io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t
        {
            auto& m = *static_cast<Memory*> (user);
            auto const base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.length : 0;
            m.position = std::max<sf_count_t> (0, base + offset);
            return m.position;
        };
        io.read = [] (void* out, sf_count_t count, void* user) -> sf_count_t
        {
            auto& m = *static_cast<Memory*> (user);
            auto const n = std::clamp<sf_count_t> (m.length - m.position, 0, std::max<sf_count_t> (0, count));
            std::memcpy (out, m.bytes + m.position, (size_t) n);
            m.position += n;
            return n;
        };
        io.write = [] (void const*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [] (void* user) -> sf_count_t { return static_cast<Memory*> (user)->position; };

        SF_INFO info {};
        auto* file = sf_open_virtual (&io, SFM_READ, &info, &memory);
        if (file == nullptr || (info.channels != 1 && info.channels != 2))
        {
            shared->outcome = Shared::refused;
            return;
        }
        std::vector<float> frames ((size_t) block * (size_t) info.channels);
        std::size_t count = 0;
        for (int total = 0; total < maxFrames;)
        {
            auto const n = (int) sf_readf_float (file, frames.data(), juce::jmin (block, maxFrames - total));
            for (int i = 0; i < n; ++i)
            {
                shared->samples[count++] = frames[(size_t) (i * info.channels)];
                shared->samples[count++] = frames[(size_t) (i * info.channels + info.channels - 1)];
            }
            total += juce::jmax (0, n);
            if (n < block)
                break;
        }
        sf_close (file);
        shared->channels = info.channels;
        shared->count = count;
        shared->outcome = Shared::decoded;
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
        fuzz::require (! error.containsIgnoreCase ("internal error") && ! error.containsIgnoreCase ("unspecified"),
                       "a refusal names its reason");
        return 0;
    }
    auto const got = readerSamples (*file);

    static PlainLibrary plain;
    int channels = 0;
    auto const decoded = plain.decode (data, size, channels);
    if (! decoded)
        return 0;
    auto const& expected = *decoded;

    fuzz::require (channels == file->numChannels(), "as many channels as plain libsndfile finds");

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
