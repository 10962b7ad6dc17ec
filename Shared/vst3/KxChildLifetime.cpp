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
pid_t volatile parentGroup = 0;   // the group the child was born in, its parent's

// Ends the child and the web engine's processes with it. Signal-safe.
//
// The child must end by exiting, not by the group's kill: the framework, having sent SIGTERM to a
// child that lingered after "quit", waits for an exit and takes a death by signal for a child still
// to end, asking again for ever; the application then never finished quitting. So the child first
// goes back to its parent's group and kills its own group from there. With the parent gone that
// group may be gone too; nobody then waits for the exit, and the child falls with its group.
extern "C" void endWithEngine (int)
{
    if (leadsOwnGroup != 0)
    {
        if (setpgid (0, parentGroup) == 0)
            kill (-getpid(), SIGKILL);
        else
            kill (0, SIGKILL);
    }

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
    parentGroup = getpgrp();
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
