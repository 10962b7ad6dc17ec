/*
 * Turns SIGTERM and SIGINT into an ordinary quit request: the handler writes a byte into a pipe,
 * and the message loop, watching the other end, asks the application to quit.
 */
#include "KxQuitOnSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace kx
{
namespace
{

#if JUCE_LINUX || JUCE_BSD
// The signal handler's only way out: one byte into a pipe that the message loop watches.
int wakeUp[2] { -1, -1 };

extern "C" void onQuitSignal (int)
{
    // write may change errno under the code the signal interrupted.
    auto const savedErrno = errno;
    char const byte = 1;
    [[maybe_unused]] auto const written = write (wakeUp[1], &byte, 1);
    errno = savedErrno;
}

void quitOnMessageThread (int fd)
{
    char bytes[16];

    // The pipe is non-blocking, so reading it empty ends this loop instead of hanging the message
    // thread.
    while (read (fd, bytes, sizeof (bytes)) > 0)
    {
    }

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
#endif

} // namespace

void quitOnSignals()
{
   #if JUCE_LINUX || JUCE_BSD
    if (wakeUp[0] >= 0 || pipe (wakeUp) != 0)
        return;

    for (auto const fd : wakeUp)
        fcntl (fd, F_SETFD, FD_CLOEXEC);

    for (auto const fd : wakeUp)
        fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);

    juce::LinuxEventLoop::registerFdCallback (wakeUp[0], quitOnMessageThread);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;   // the second signal takes its default course

    // Handlers go in last, so wakeUp[1] is open whenever one runs.
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
   #endif
}

} // namespace kx
