#include "PluginHost.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace
{

// No run may hang: whatever waits forever, the program ends after this.
constexpr auto watchdogLimit = std::chrono::seconds (280);

// Counted as an application, as a host is: the framework then sets Xlib up for threads and keeps
// X errors from ending the program, as hosts do for the plug-ins they load.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

} // namespace

// As in a host: the message loop runs on the main thread, and the plug-ins' editors and timers
// with it. The tests run on a second thread (which also serves as the audio thread) and hand
// their message-thread work over, so that they can wait while it runs.
int main (int argc, char** argv)
{
    std::thread ([]
    {
        std::this_thread::sleep_for (watchdogLimit);
        std::fprintf (stderr, "kx-tests-hosts: still running after %d s, stopped by its watchdog\n",
                      (int) watchdogLimit.count());
        std::fflush (stderr);
        std::_Exit (3);
    }).detach();

    // A home of its own: the LV2 host searches ~/.lv2, where an installed copy of the plug-in
    // would stand beside the one under test, and the web engine's libraries keep their caches there.
    auto const home = juce::File::createTempFile ("kx-hosts-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::JUCEApplicationBase::createInstance = noApplication;

    // Xlib kept loaded for the whole run, as a host with a window of its own keeps it: the
    // framework opens it at run time and closes it with the last plug-in, and what Xlib holds for
    // the life of a process would then count as leaked.
    dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);

        std::thread tests ([&result]
        {
            result = RUN_ALL_TESTS();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

        juce::MessageManager::getInstance()->runDispatchLoop();
        tests.join();
        hosts::closeFormats();   // on the message thread, before the framework ends
    }

    home.deleteRecursively();
    return result;
}
