#include "Descriptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The framework's own dispatch of one message, as its plug-in wrappers drive it.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace descriptions;

// A host may destroy its plug-in on a thread of its own. While the message thread (this test's) is
// busy elsewhere it could be inside the processor's timers, so the destruction waits until the
// message thread is free, and holds it to the end.
TEST (ProcessorLifetime, DestroyedOnAHostsThreadWaitsForTheMessageThread)
{
    using namespace std::chrono;
    auto processor = std::make_unique<kx::ShellProcessor> (effect ({ knob ("level", 0, 100, 50) }));
    std::atomic<bool> gone { false };
    std::thread host ([&] { processor.reset(); gone = true; });

    std::this_thread::sleep_for (milliseconds (200));   // the message thread dispatching nothing
    EXPECT_FALSE (gone) << "destroyed while the message thread could be inside its timers";

    for (auto const end = steady_clock::now() + seconds (10); ! gone && steady_clock::now() < end;)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (milliseconds (1));

    if (! gone)
    {
        host.detach();
        FAIL() << "the destruction never ended once the message thread was free";
    }

    host.join();
}
