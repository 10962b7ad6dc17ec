#include "SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace render::signalcleanup
{
namespace
{

constexpr int places = 8;
constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

// Fixed storage that the handler can read without allocating or locking: a path is written
// before its flag is raised, and the handler reads only paths whose flag is up.
char paths[places][PATH_MAX];
std::atomic<bool> listed[places];

static_assert (std::atomic<bool>::is_always_lock_free, "the handler reads these flags");

// While files move into place the handler only notes the signal; the mover acts on it after.
std::atomic<int> deferring { 0 };
std::atomic<int> pending { 0 };

static_assert (std::atomic<int>::is_always_lock_free, "the handler uses these counters");

// Only async-signal-safe calls: unlink, then the default action of the same signal.
void cleanUpAndEnd (int signal)
{
    for (int i = 0; i < places; ++i)
        if (listed[i].load())
            ::unlink (paths[i]);

    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset (&fallback.sa_mask);
    ::sigaction (signal, &fallback, nullptr);
    ::raise (signal);
}

// Runs on whichever thread the signal reaches.
extern "C" void onStop (int signal)
{
    if (deferring.load() > 0)
    {
        pending.store (signal);
        // Unless the mover finished meanwhile without seeing it, it is the mover's now.
        if (deferring.load() > 0 || pending.exchange (0) == 0)
            return;
    }
    cleanUpAndEnd (signal);
}

} // namespace

void install()
{
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset (&action.sa_mask);
    for (auto const s : stopSignals)
        sigaddset (&action.sa_mask, s);   // one cleanup at a time
    for (auto const s : stopSignals)
    {
        // A signal ignored by whoever started us stays ignored, as for any program.
        struct sigaction before {};
        if (::sigaction (s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction (s, &action, nullptr);
    }
}

int add (char const* path)
{
    if (std::strlen (path) >= PATH_MAX)
        return -1;
    for (int i = 0; i < places; ++i)
        if (! listed[i].load())
        {
            std::strcpy (paths[i], path);
            listed[i].store (true);
            return i;
        }
    return -1;
}

void remove (int place)
{
    if (place >= 0 && place < places)
        listed[place].store (false);
}

Deferred::Deferred()
{
    deferring.fetch_add (1);
}

Deferred::~Deferred()
{
    if (deferring.fetch_sub (1) == 1)
        if (auto const signal = pending.exchange (0); signal != 0)
            cleanUpAndEnd (signal);
}

} // namespace render::signalcleanup
