#include "KxWebViewChild.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <poll.h>
 #include <signal.h>
 #include <thread>
#endif
#if JUCE_LINUX
 #include <sys/prctl.h>
#endif

// The framework's entry for the web view's child process.
extern "C" int juce_gtkWebkitMain (int argc, char const* const* argv);

namespace kx
{
namespace
{

constexpr char const* childArgument = "--juce-gtkwebkitfork-child";

#if JUCE_LINUX || JUCE_BSD
// Waits, without reading, until no writer is left on the pipe the parent sends commands on: the
// parent holds its only write end, so that is the parent's end. The framework's own reader takes
// end-of-file for "no data yet" and would spin on it.
void endWhenPipeCloses (int commands)
{
    std::thread ([commands]
    {
        for (;;)
        {
            pollfd watched { commands, 0, 0 };

            if (poll (&watched, 1, -1) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                std::_Exit (0);
        }
    }).detach();
}
#endif

} // namespace

bool isWebViewChild (int argc, char const* const* argv)
{
    return argc >= 2 && std::strcmp (argv[1], childArgument) == 0;
}

int runWebViewChild (int argc, char const* const* argv)
{
   #if JUCE_LINUX || JUCE_BSD
    if (argc < 4)
        return 1;

   #if JUCE_LINUX
    prctl (PR_SET_PDEATHSIG, SIGKILL);
   #endif
    // Asked before the pipe is watched: a parent gone in between is seen as end-of-file.
    endWhenPipeCloses (std::atoi (argv[2]));
    return juce_gtkWebkitMain (argc, argv);
   #else
    juce::ignoreUnused (argc, argv);
    return 1;
   #endif
}

} // namespace kx
