#include "KxWebViewChild.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <poll.h>
 #include <signal.h>
 #include <thread>
 #include <unistd.h>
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
// The child leads a process group of its own, which the web engine's processes join as it starts
// them. Left to themselves, they would end only once they noticed their connection gone, which
// can take seconds.
volatile sig_atomic_t leadsOwnGroup = 0;

// Ends the child and the web engine's processes with it. Signal-safe.
extern "C" void endWithEngine (int)
{
    if (leadsOwnGroup != 0)
        kill (0, SIGKILL);

    _exit (0);
}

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
                endWithEngine (0);
        }
    }).detach();
}

void endWithParent (int commands)
{
    leadsOwnGroup = setpgid (0, 0) == 0 ? 1 : 0;
    signal (SIGTTOU, SIG_IGN);   // a background group to the terminal: writing there must not stop it

    struct sigaction action {};
    action.sa_handler = endWithEngine;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);   // also the framework's last word to a child that lingers

   #if JUCE_LINUX
    prctl (PR_SET_PDEATHSIG, SIGTERM);
   #endif
    // Watched after the request above: a parent gone before it is seen as end-of-file.
    endWhenPipeCloses (commands);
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

    endWithParent (std::atoi (argv[2]));
    return juce_gtkWebkitMain (argc, argv);
   #else
    juce::ignoreUnused (argc, argv);
    return 1;
   #endif
}

} // namespace kx
