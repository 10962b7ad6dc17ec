#include "Shared/vst3/standalone/KxWebViewChild.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{

// No run may hang: whatever waits forever, the program ends after this.
constexpr auto watchdogLimit = std::chrono::seconds (200);

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

} // namespace

// The message loop runs on the main thread, as in the application; the tests run on a second
// thread and hand their work to the message thread, so that they can wait while it runs.
int main (int argc, char** argv)
{
    // The web view's child process, started from this executable as from the application.
    if (kx::isWebViewChild (argc, argv))
        return kx::runWebViewChild (argc, argv);

    // Counted as an application, the web view starts its child by executing this program again
    // (above) instead of carrying on in a bare copy of a running multi-threaded process.
    juce::JUCEApplicationBase::createInstance = noApplication;

    std::thread ([]
    {
        std::this_thread::sleep_for (watchdogLimit);
        std::fprintf (stderr, "kx-tests-e2e: still running after %d s, stopped by its watchdog\n",
                      (int) watchdogLimit.count());
        std::fflush (stderr);
        std::_Exit (3);
    }).detach();

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);

    int result = 1;
    std::thread tests ([&result]
    {
        result = RUN_ALL_TESTS();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
