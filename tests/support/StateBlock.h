#pragma once

#include <juce_core/juce_core.h>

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

} // namespace stateBlock
