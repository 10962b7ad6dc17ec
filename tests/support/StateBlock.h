#pragma once

#include <juce_core/juce_core.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace stateBlock
{

// The framework's binary XML block around some bytes: magic "VC2!", their length, the bytes as
// they are, a closing zero byte.
inline juce::MemoryBlock around (void const* bytes, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A copy of some bytes that ends where readable memory ends: the page after it can be neither
// read nor written, so a read one byte too far crashes in any build, not only a checked one.
class AtEndOfMemory
{
public:
    AtEndOfMemory (void const* bytes, size_t size)
        : page ((size_t) sysconf (_SC_PAGESIZE)),
          pages (mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
        jassert (size <= page && pages != MAP_FAILED);
        mprotect (static_cast<char*> (pages) + page, page, PROT_NONE);
        start = static_cast<char*> (pages) + page - size;
        std::memcpy (start, bytes, size);
    }

    ~AtEndOfMemory() { munmap (pages, 2 * page); }

    void const* data() const noexcept { return start; }

private:
    size_t page;
    void* pages;
    char* start = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AtEndOfMemory)
};

} // namespace stateBlock
