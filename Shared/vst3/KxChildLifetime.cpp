#include "KxChildLifetime.h"

#if defined (__linux__) || defined (__FreeBSD__)
 #include <poll.h>
 #include <signal.h>
 #include <thread>
 #include <unistd.h>
#endif
#if defined (__linux__)
 #include <sys/prctl.h>
#endif

namespace kx
{

#if defined (__linux__) || defined (__FreeBSD__)
namespace
{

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

} // namespace

void endWithParent (int commands)
{
    leadsOwnGroup = setpgid (0, 0) == 0 ? 1 : 0;
    signal (SIGTTOU, SIG_IGN);   // a background group to the terminal: writing there must not stop it

    struct sigaction action {};
    action.sa_handler = endWithEngine;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);   // also the framework's last word to a child that lingers

   #if defined (__linux__)
    prctl (PR_SET_PDEATHSIG, SIGTERM);
   #endif
    // Watched after the request above: a parent gone before it is seen as end-of-file.
    endWhenPipeCloses (commands);
}
#else
void endWithParent (int) {}
#endif

} // namespace kx
