// A host for the editor bench (tools/bench/editor-cpu.sh): N instances of the VST3, each with its
// editor open in a window of its own, and sound through all of them at the real pace of 48 kHz in
// 512-sample blocks. Prints "loaded K" once the K-th instance is made (its editor not yet open), "open K" once the K-th editor's web engine has started and its face
// has had time to load, then "all open", and plays until it is sent SIGTERM or SIGINT.
//   kx-editors-host [N]   (1 to 16, default 4)
#include "hosts/juce/PluginHost.h"
#include "e2e/Processes.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

std::atomic<bool> ending { false };

extern "C" void endOnSignal (int) { ending = true; }

juce::JUCEApplicationBase* noApplication() { return nullptr; }

long webEngines()
{
    auto const all = e2e::descendantsOf (getpid());
    return std::count_if (all.begin(), all.end(), [] (auto const& p) { return p.name.rfind ("WebKitWebProces", 0) == 0; });
}

// Opens the editors one by one, then plays until the end is asked for.
void run (int count)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    std::vector<std::unique_ptr<hosts::Instance>> instances;
    std::vector<std::unique_ptr<juce::DocumentWindow>> windows;

    for (int k = 0; k < count && ! ending; ++k)
    {
        auto& instance = instances.emplace_back (std::make_unique<hosts::Instance> (hosts::Plugin { hosts::Edition::lite, hosts::Format::vst3 }, rate, block));

        if (! *instance)
        {
            std::fprintf (stderr, "kx-editors-host: the VST3 did not load\n");
            ending = true;
            break;
        }

        instance->prepare (rate, block);
        std::printf ("loaded %d\n", k + 1);
        std::fflush (stdout);
        std::this_thread::sleep_for (std::chrono::seconds (1));
        hosts::onMessageThread ([&]
        {
            auto& window = windows.emplace_back (std::make_unique<juce::DocumentWindow> ("host " + juce::String (k + 1),
                                                                                         juce::Colours::black, 0));
            window->setContentOwned ((*instance)->createEditorIfNeeded(), true);
            window->setTopLeftPosition (20 + 60 * k, 20 + 40 * k);
            window->setVisible (true);
        }, 30000);

        for (int i = 0; i < 300 && webEngines() <= k && ! ending; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        std::this_thread::sleep_for (std::chrono::seconds (8));   // the page loads, the fonts arrive, the flowers open
        std::printf ("open %d\n", k + 1);
        std::fflush (stdout);
    }

    if (! ending)
    {
        std::printf ("all open\n");
        std::fflush (stdout);
    }

    // The host's audio thread: one block for each instance every 512 samples' time, noise in.
    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (26);
    auto due = std::chrono::steady_clock::now();

    while (! ending)
    {
        for (auto& instance : instances)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));
            instance->process (buffer);
        }

        due += std::chrono::microseconds ((long long) (1e6 * block / rate));
        std::this_thread::sleep_until (due);
    }

    hosts::onMessageThread ([&] { windows.clear(); }, 30000);
    instances.clear();
}

} // namespace

int main (int argc, char** argv)
{
    auto const count = argc > 1 ? std::atoi (argv[1]) : 4;

    if (count < 1 || count > 16)
    {
        std::fprintf (stderr, "usage: kx-editors-host [N]   (1 to 16 instances)\n");
        return 2;
    }

    std::signal (SIGTERM, endOnSignal);
    std::signal (SIGINT, endOnSignal);

    // A home of its own, as the host tests have: the web engine keeps its caches there.
    auto const home = juce::File::createTempFile ("kx-editors-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::JUCEApplicationBase::createInstance = noApplication;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::thread host ([count]
        {
            run (count);
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
        juce::MessageManager::getInstance()->runDispatchLoop();
        host.join();
        hosts::closeFormats();
    }

    home.deleteRecursively();
    return 0;
}
