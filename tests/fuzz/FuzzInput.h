#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz
{

// The fuzzer's bytes read front to back as values; past the end every read gives zeros, so that any
// input, however short, is a complete one.
class Input
{
public:
    Input (std::uint8_t const* bytes, std::size_t count) noexcept : data (bytes), size (count) {}

    std::size_t remaining() const noexcept { return size - pos; }

    template <typename T>
    T take() noexcept
    {
        T value {};
        auto const n = std::min (sizeof (T), remaining());
        std::memcpy (&value, data + pos, n);
        pos += n;
        return value;
    }

    // The next `count` bytes at most, as they are.
    juce::MemoryBlock bytes (std::size_t count)
    {
        auto const n = std::min (count, remaining());
        juce::MemoryBlock block (data + pos, n);
        pos += n;
        return block;
    }

private:
    std::uint8_t const* data;
    std::size_t size;
    std::size_t pos = 0;
};

// A broken promise: say which, and abort so that libFuzzer keeps the input that broke it.
inline void require (bool holds, char const* promise)
{
    if (! holds)
    {
        std::fprintf (stderr, "broken: %s\n", promise);
        std::abort();
    }
}

// The framework, started once on the fuzzer's thread, which so becomes the message thread. It is
// never shut down: the fuzzer ends the process with exit(), after the framework's own statics.
inline void startFramework()
{
    juce::initialiseJuce_GUI();
}

} // namespace fuzz
