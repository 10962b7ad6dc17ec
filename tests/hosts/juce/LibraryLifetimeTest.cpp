#include "Playing.h"

#include "e2e/MessageThread.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using hosts::Format;

int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

class Library : public testing::TestWithParam<hosts::Plugin> {};

// A host loads the library, plays it and unloads it, twenty times in one process: each time it
// sounds, each unload really unmaps it, and no thread of it stays behind. A thread the library
// has stopped may take a moment more to leave the system's list (the framework's threads are
// detached), so the count is given a few seconds to come down.
TEST_P (Library, LoadsAndUnloadsTwentyTimes)
{
    int threadsAfterFirst = 0;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        {
            hosts::Instance plugin (GetParam(), 48000.0, 256);
            ASSERT_TRUE (plugin);
            EXPECT_NE (hosts::addressInLibrary (GetParam()), nullptr);
            hosts::moveEveryParameter (*plugin, round);
            plugin.prepare (48000.0, 256);
            auto const output = hosts::play (plugin, hosts::testInput (48000.0, 4800), hosts::BlockSizes (256, round));
            EXPECT_GT (output.getRMSLevel (0, 0, 4800), 0.01f);
        }
        EXPECT_EQ (hosts::addressInLibrary (GetParam()), nullptr) << "the library stayed loaded";

        if (round == 0)
            threadsAfterFirst = threadCount();
    }
    EXPECT_TRUE (e2e::waitUntil ([&] { return threadCount() <= threadsAfterFirst; }, 5000))
        << threadCount() << " threads after twenty rounds, " << threadsAfterFirst << " after the first";
}

INSTANTIATE_TEST_SUITE_P (Plugins, Library, testing::ValuesIn (hosts::allPlugins),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace
