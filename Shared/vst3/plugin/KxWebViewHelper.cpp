// The plug-ins' web view helper. Inside a host the framework cannot run the web view in a copy of
// the host, so it starts this small program from a sealed file in memory, never from disk
// (tools/juce-patches/web-view-helper-from-memory.patch), as
//
//     helper LIBRARY FUNCTION ARGS...
//
// The helper loads the plug-in's shared library LIBRARY and calls its C function FUNCTION with
// ARGS (the first of them taking the place of a program name). The bytes of this program are
// built into the plug-in (cmake/EmbedHelper.cmake).

#include "../KxChildLifetime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{

using Entry = int (*) (int, char const* const*);

// The web view's arguments: PROGRAM --juce-gtkwebkitfork-child COMMANDS REPLIES [USER-AGENT].
bool isWebViewChild (int argc, char const* const* argv)
{
    return argc >= 4 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s LIBRARY FUNCTION [ARGS...]\n", argv[0]);
        return 2;
    }

    auto const forwardedCount = argc - 3;
    auto const* const forwarded = const_cast<char const* const*> (argv + 3);

    // Before anything else: a host that dies now must not leave the web view behind.
    if (isWebViewChild (forwardedCount, forwarded))
        kx::endWithParent (std::atoi (forwarded[2]));

    auto* const library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", argv[0], dlerror());
        return 1;
    }

    auto const entry = reinterpret_cast<Entry> (dlsym (library, argv[2]));

    if (entry == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", argv[0], dlerror());
        return 1;
    }

    return entry (forwardedCount, forwarded);
}
