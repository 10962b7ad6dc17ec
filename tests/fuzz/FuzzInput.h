#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

} // namespace fuzz
