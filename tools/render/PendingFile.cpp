/*
 * Bytes collect in a 64 KiB buffer and go out to the temporary file at explicit offsets, so a
 * writer can go back and overwrite earlier bytes. create() must succeed first, then come write()
 * and setPosition() as needed, then finish(), then moveIntoPlace(). The first error sticks: it
 * stops later writes and the move, and finish() still closes the file before returning it.
 */
#include "PendingFile.h"

#include "SignalCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace render
{
namespace
{

constexpr size_t bufferSize = 1 << 16;
constexpr int namesToTry = 16;

class PendingStream final : public juce::OutputStream
{
public:
    explicit PendingStream (PendingFile& f) : file (f) {}

    void flush() override {}   // the file is flushed once, when it is finished
    bool setPosition (juce::int64 position) override { return file.setPosition (position); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (void const* data, size_t size) override { return file.write (data, size); }

private:
    PendingFile& file;
};

// ".NAME.XXXXXXXX.part" beside the target: hidden, and never a name the user gave.
std::string temporaryName (std::string const& target)
{
    auto const slash = target.find_last_of ('/');
    auto const folder = slash == std::string::npos ? std::string() : target.substr (0, slash + 1);
    auto const name = slash == std::string::npos ? target : target.substr (slash + 1);
    char tag[16];
    std::snprintf (tag, sizeof (tag), "%08x", (unsigned) juce::Random::getSystemRandom().nextInt());
    return folder + "." + name + "." + tag + ".part";
}

} // namespace

PendingFile::PendingFile (juce::String const& targetPath) : target (targetPath.toStdString()) {}

PendingFile::~PendingFile()
{
    if (fd >= 0)
        ::close (fd);
    if (! moved && ! temporary.empty())
        ::unlink (temporary.c_str());
    // Unlisted only after the unlink, so a signal in between still finds the file on the list.
    signalcleanup::remove (listed);
}

juce::String PendingFile::create()
{
    for (int attempt = 0; attempt < namesToTry; ++attempt)
    {
        auto const name = temporaryName (target);
        listed = signalcleanup::add (name.c_str());
        if (listed < 0)
            return "too many files open for writing";

        // O_EXCL refuses a name that already exists, so no other file is ever truncated; EEXIST
        // alone leads to another random name, up to 16 in all.
        fd = ::open (name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temporary = name;
            buffer.resize (bufferSize);
            return {};
        }

        auto const error = errno;
        signalcleanup::remove (listed);
        listed = -1;
        if (error != EEXIST)
            return std::strerror (error);
    }
    return std::strerror (EEXIST);
}

bool PendingFile::fail (int error)
{
    // Later failures often follow from the first, so only the first is kept as the reason.
    if (firstError == 0)
        firstError = error;
    return false;
}

juce::String PendingFile::failure() const
{
    return firstError != 0 ? std::strerror (firstError) : "";
}

bool PendingFile::drain()
{
    size_t done = 0;
    while (done < buffered)
    {
        // A short write continues where it stopped: with 65536 bytes for offset 0 and 40000 taken,
        // the next call puts 25536 at 40000. Only when all are out does flushedTo move to 65536.
        auto const n = ::pwrite (fd, buffer.data() + done, buffered - done, (off_t) (flushedTo + (juce::int64) done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail (n < 0 ? errno : EIO);
        done += (size_t) n;
    }
    flushedTo += (juce::int64) buffered;
    buffered = 0;
    return true;
}

bool PendingFile::write (void const* data, size_t size)
{
    if (fd < 0 || firstError != 0)
        return fail (EBADF);

    auto const* bytes = static_cast<char const*> (data);
    while (size > 0)
    {
        if (buffered == buffer.size() && ! drain())
            return false;
        auto const n = juce::jmin (size, buffer.size() - buffered);
        std::memcpy (buffer.data() + buffered, bytes, n);
        buffered += n;
        bytes += n;
        size -= n;
    }
    return true;
}

bool PendingFile::setPosition (juce::int64 position)
{
    if (fd < 0 || firstError != 0 || position < 0)
        return fail (EINVAL);
    if (! drain())
        return false;
    // No seek is needed, because drain() passes its own offset. The buffer had to be emptied
    // first, since its bytes belong at the old position.
    flushedTo = position;
    return true;
}

juce::String PendingFile::finish()
{
    if (fd < 0)
        return std::strerror (EBADF);
    // fsync is reached only if every byte was handed over; close below runs regardless, as it too
    // can report a failed write.
    if (firstError == 0 && drain() && ::fsync (fd) != 0)
        fail (errno);
    if (::close (fd) != 0)
        fail (errno);
    fd = -1;
    return failure();
}

juce::String PendingFile::moveIntoPlace()
{
    if (fd >= 0 || temporary.empty() || firstError != 0)
        return std::strerror (EBADF);
    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return std::strerror (errno);
    // From here the destructor must not unlink, and the list entry can be given up.
    moved = true;
    signalcleanup::remove (listed);
    listed = -1;
    return {};
}

std::unique_ptr<juce::OutputStream> PendingFile::stream()
{
    return std::make_unique<PendingStream> (*this);
}

} // namespace render
