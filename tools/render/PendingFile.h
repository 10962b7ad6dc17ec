#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace render
{

// One output file under construction: written to a new temporary file beside its target, flushed
// to the disk and closed with every step checked, and only then moved over the target. Until it
// has moved, the temporary is deleted when this object goes, or when a signal stops the program.
class PendingFile
{
public:
    explicit PendingFile (juce::String const& targetPath);
    ~PendingFile();

    PendingFile (PendingFile const&) = delete;
    PendingFile& operator= (PendingFile const&) = delete;

    // Each returns an empty text, or the system's reason for failing.
    juce::String create();
    juce::String finish();          // writes out what is buffered, flushes it to the disk, closes
    juce::String moveIntoPlace();   // only after finish()

    // Buffered; false once anything has failed (the reason is then failure()).
    bool write (void const* data, size_t size);
    bool setPosition (juce::int64 position);
    juce::int64 getPosition() const noexcept { return flushedTo + (juce::int64) buffered; }
    juce::String failure() const;

    // A stream over write() and setPosition(), for writers that take ownership of a stream; this
    // object must outlive it.
    std::unique_ptr<juce::OutputStream> stream();

private:
    bool drain();
    bool fail (int error);

    std::string const target;
    std::string temporary;
    int fd = -1;
    int listed = -1;
    int firstError = 0;
    bool moved = false;
    std::vector<char> buffer;
    size_t buffered = 0;
    juce::int64 flushedTo = 0;   // where the buffer's first byte goes
};

} // namespace render
