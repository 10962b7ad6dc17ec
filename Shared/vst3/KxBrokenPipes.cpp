/*
 * Asks for the process's current SIGPIPE action and changes it only if it is still the default;
 * outside Linux and FreeBSD it does nothing.
 */
#include "KxBrokenPipes.h"

#if defined (__linux__) || defined (__FreeBSD__)
 #include <signal.h>
#endif

namespace kx
{

void ignoreBrokenPipes()
{
   #if defined (__linux__) || defined (__FreeBSD__)
    struct sigaction current {};

    if (sigaction (SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL
        && (current.sa_flags & SA_SIGINFO) == 0)
        signal (SIGPIPE, SIG_IGN);
   #endif
}

} // namespace kx
