#pragma once

#include <atomic>

namespace kx
{

// A lock for a copy of a few values between the audio thread, which only ever tries it once and
// never waits, and the message thread, which may spin for as long as that copy takes.
class SpinLock
{
public:
    bool tryTake() noexcept { return ! held.exchange (true, std::memory_order_acquire); }

    void take() noexcept
    {
        while (! tryTake())
            while (held.load (std::memory_order_relaxed)) {}
    }

    void release() noexcept { held.store (false, std::memory_order_release); }

private:
    std::atomic<bool> held { false };
};

} // namespace kx
