/*
 * Opens an audio file, settles what in it is audio, and hands it out as blocks of left and right
 * floats. Opening checks the file's type, walks its header, then gives libsndfile a window of
 * bytes to decode through callbacks; each of these steps can end in an error text instead of a
 * file. Reading then pulls frames through the same callbacks and keeps count of them. That count,
 * the end flag and any decoder error are what the truncation warning for a FLAC file rests on,
 * while a WAV's or AIFF's rests on the header alone.
 */
#include "InputFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{
namespace
{

juce::String rateText (double hz)
{
    // A whole rate prints without decimals, 44100.0 as "44100". The size bound keeps the cast
    // within 64 bits; fractions, NaN and infinities take the general conversion.
    if (std::isfinite (hz) && hz == std::floor (hz) && std::abs (hz) < 1.0e15)
        return juce::String ((juce::int64) hz);
    return juce::String (hz);
}

// The library's sentences end with a full stop; ours go on after them.
juce::String reason (char const* text)
{
    return juce::String::fromUTF8 (text).trim().trimCharactersAtEnd (".");
}

// The libsndfile format that decodes raw samples stored as `e`.
int rawFormat (SampleEncoding const& e)
{
    using Kind = SampleEncoding::Kind;
    int const endian = e.bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
    switch (e.kind)
    {
        case Kind::unsignedInt: return SF_FORMAT_RAW | SF_FORMAT_PCM_U8;
        case Kind::uLaw: return SF_FORMAT_RAW | SF_FORMAT_ULAW;
        case Kind::aLaw: return SF_FORMAT_RAW | SF_FORMAT_ALAW;
        case Kind::floatingPoint: return SF_FORMAT_RAW | endian | (e.bytes == 8 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
        case Kind::signedInt:
        {
            int const sub[] = { SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32 };
            // Indexed by bytes less one: 12-bit samples are stored in 2 bytes, so they take entry
            // 1, 16-bit PCM. The limit keeps the index inside the table.
            return SF_FORMAT_RAW | endian | sub[juce::jlimit (1, 4, e.bytes) - 1];
        }
        case Kind::none: break;
    }
    return 0;
}

} // namespace

// libsndfile reads through these callbacks, so that it sees the bytes present when the file was
// opened and nothing else: of a WAV or AIFF only the audio's bytes, as raw samples, so that what
// is audio is decided by the header walker alone; of a FLAC file the whole file.
struct InputFile::Library
{
    SF_VIRTUAL_IO io {};
    SF_INFO info {};
    SNDFILE* file = nullptr;
    // Counted from the window's first byte, not from the start of the file.
    juce::int64 position = 0;

    Library (InputFile& owner, juce::int64 start, juce::int64 end) : in (owner), first (start), length (end - start)
    {
        io.get_filelen = [] (void* user) -> sf_count_t { return self (user).length; };
        io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t
        {
            auto& s = self (user);
            auto const base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.length : 0;
            // A seek before the window stops at 0. One past its end is kept as it is, and the next
            // read then yields nothing.
            s.position = juce::jmax<juce::int64> (0, base + offset);
            return s.position;
        };
        io.read = [] (void* data, sf_count_t count, void* user) -> sf_count_t { return self (user).read (data, count); };
        io.write = [] (void const*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [] (void* user) -> sf_count_t { return self (user).position; };
    }

    ~Library()
    {
        if (file != nullptr)
            sf_close (file);
    }

private:
    InputFile& in;
    juce::int64 const first, length;

    static Library& self (void* user) { return *static_cast<Library*> (user); }

    sf_count_t read (void* data, sf_count_t count)
    {
        auto* bytes = static_cast<char*> (data);
        // Cuts the request to what is left of the window: with 1000 bytes in all and the position
        // at 990, a request for 64 becomes 10. This keeps chunks that follow the audio from being
        // decoded as samples.
        count = juce::jlimit<sf_count_t> (0, juce::jmax<juce::int64> (0, length - position), count);
        sf_count_t done = 0;
        while (done < count)
        {
            // pread takes an absolute offset, hence the sum of window start, position and bytes
            // done, and leaves the descriptor's own offset alone.
            auto const n = ::pread (in.fd, bytes + done, (size_t) (count - done), (off_t) (first + position + done));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero here means the file has shrunk since it was opened. That and a read error both
            // give a short count, and the position moves only by what arrived.
            if (n <= 0)
                break;
            done += n;
        }
        position += done;
        return done;
    }
};

// Takes over the descriptor, which the destructor closes.
InputFile::InputFile (juce::String const& n, int descriptor, juce::int64 size)
    : name (n), fd (descriptor), fileSize (size)
{
}

InputFile::~InputFile()
{
    // Goes before the close, because the library's callbacks read through this descriptor for as
    // long as it is open.
    library.reset();
    ::close (fd);
}

std::unique_ptr<InputFile> InputFile::open (juce::String const& path, juce::String const& name, juce::String& error)
{
    // Non-blocking, so that a named pipe is refused below instead of waiting for a writer.
    int const fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        error = errno == ENOENT ? name + ": no such file" : "cannot open " + name + ": " + juce::String (std::strerror (errno));
        return nullptr;
    }

    // Zeroed so that, should fstat fail, the mode tested for the message below is 0 and reads as
    // "not a regular file".
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        error = name + (S_ISDIR (st.st_mode) ? ": is a directory" : ": is not a regular file");
        ::close (fd);
        return nullptr;
    }

    // From here the object owns the descriptor, so a failed start needs no close of its own:
    // dropping the pointer does it.
    std::unique_ptr<InputFile> file (new InputFile (name, fd, (juce::int64) st.st_size));
    error = file->start();
    if (error.isNotEmpty())
        return nullptr;
    return file;
}

juce::String InputFile::start()
{
    auto const channelCount = [this] (int n) -> juce::String
    {
        if (n >= 1 && n <= 2)
            return {};
        return name + " has " + juce::String (n) + " channels; only mono and stereo files can be rendered";
    };
    auto const usableRate = [this] (double hz) -> juce::String
    {
        // Written as a test for being in range, so that a NaN, which the header walker gives for
        // some AIFF rates, fails it and is refused.
        if (hz >= lowestRate && hz <= highestRate)
            return {};
        return name + " has a sample rate of " + rateText (hz) + " Hz; only " + rateText (lowestRate) + " to "
             + rateText (highestRate) + " Hz can be rendered";
    };

    // What the header states is checked before the library reads it and rounds or limits it.
    header = readContainerHeader (fd, fileSize);
    if (header.channels)
        if (auto const e = channelCount (*header.channels); e.isNotEmpty())
            return e;
    if (header.sampleRate)
        if (auto const e = usableRate (*header.sampleRate); e.isNotEmpty())
            return e;
    // Comes after the two checks above, so a file with six channels and an unreadable encoding is
    // reported for its channels.
    if (header.refusal.isNotEmpty())
        return "cannot read " + name + ": " + header.refusal;

    // libsndfile parses no header of ours: a WAV's or AIFF's audio goes to it as raw samples, and
    // of the rest only a FLAC stream, which libFLAC parses.
    if (header.kind == ContainerHeader::Kind::other)
        return "cannot read " + name + ": it is not a WAV, AIFF or FLAC file";
    bool const raw = header.kind != ContainerHeader::Kind::flac;

    library = raw ? std::make_unique<Library> (*this, header.dataStart, header.dataEnd)
                  : std::make_unique<Library> (*this, 0, fileSize);
    // Raw samples carry no description, so it is supplied here. Both optionals are set by now: the
    // walker refuses a WAV or AIFF whose format chunk is missing or too short to state them. The
    // rate becomes a whole number, 22050.4 giving 22050, and that is what sampleRate() later
    // returns.
    if (raw)
        library->info = { 0, (int) std::lround (*header.sampleRate), *header.channels, rawFormat (header.encoding), 0, 0 };
    library->file = sf_open_virtual (&library->io, SFM_READ, &library->info, library.get());
    if (library->file == nullptr)
    {
        // The library's own words where they name the fault; its internal errors name none.
        auto const code = sf_error (nullptr);
        bool const named = code == SF_ERR_UNRECOGNISED_FORMAT || code == SF_ERR_MALFORMED_FILE || code == SF_ERR_UNSUPPORTED_ENCODING;
        return "cannot read " + name + ": its " + (raw ? "audio" : "FLAC stream") + " cannot be decoded"
             + (named ? " (" + reason (sf_strerror (nullptr)) + ")" : juce::String());
    }

    auto const& info = library->info;
    if (! raw && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC)
        return "cannot read " + name + ": it is not a WAV, AIFF or FLAC file";
    if (auto const e = channelCount (info.channels); e.isNotEmpty())
        return e;
    if (auto const e = usableRate (info.samplerate); e.isNotEmpty())
        return e;

    channels = info.channels;
    rate = info.samplerate;
    // A length of 0 or SF_COUNT_MAX is no promise at all. Both become 0, which the frame count can
    // never fall below, so shortfall() reports no truncation for them.
    promised = info.frames > 0 && info.frames < SF_COUNT_MAX ? (juce::int64) info.frames : 0;
    return {};
}

int InputFile::read (float* left, float* right, int count)
{
    if (ended || count <= 0)
        return 0;

    // The buffer only grows, and its capacity is in frames, not floats; the channel count is fixed
    // once the file is open.
    if (count > blockCapacity)
    {
        interleaved.malloc ((size_t) count * (size_t) channels);
        blockCapacity = count;
    }

    int got = 0;
    while (got < count)
    {
        // Counts are in frames, so the place to write is scaled by the channels: after 100 stereo
        // frames it is float 200.
        auto const n = sf_readf_float (library->file, interleaved + (size_t) got * (size_t) channels, count - got);
        if (n <= 0)
            break;
        got += (int) n;
    }
    if (got < count)
    {
        // Once set, later calls return 0 without asking the library again, and a decoder error is
        // kept as text for shortfall().
        ended = true;
        if (sf_error (library->file) != SF_ERR_NO_ERROR)
            readError = reason (sf_strerror (library->file));
    }

    for (int i = 0; i < got; ++i)
    {
        left[i] = interleaved[i * channels];
        // The frame's last channel: for stereo frame 3 that is float 7, beside 6 on the left; for
        // mono both are float 3.
        right[i] = interleaved[i * channels + channels - 1];
    }
    framesRead += got;
    return got;
}

juce::String InputFile::shortfall() const
{
    auto const tail = "; rendering what is there";
    // Holds for WAV and AIFF only, as a FLAC file leaves the start at -1. A streamed file claims
    // exactly the bytes present, so it gives no warning.
    if (header.dataStart >= 0)
    {
        auto const present = (juce::uint64) (header.dataEnd - header.dataStart);
        if (header.dataClaimed > present)
            return name + " is truncated: its header promises " + juce::String (header.dataClaimed)
                 + " bytes of audio but the file holds " + juce::String (present) + tail;
        return {};
    }
    // Before the end, having read fewer frames than promised is normal and says nothing about the
    // file.
    if (! ended)
        return {};
    if (framesRead < promised)
        return name + " is truncated: its header promises " + juce::String (promised)
             + " samples but the file holds " + juce::String (framesRead)
             + (readError.isNotEmpty() ? " (" + readError + ")" : juce::String()) + tail;
    // Reached when the decoder failed although the promised count was met, or when there was no
    // promise to compare with.
    if (readError.isNotEmpty())
        return name + " is damaged after " + juce::String (framesRead) + " samples (" + readError + ")" + tail;
    return {};
}

} // namespace render
