/*
 * Tells the web view's child process by its first argument and runs it tied to its parent.
 */
#include "KxWebViewChild.h"

#include "../KxChildLifetime.h"

#include <cstdlib>
#include <cstring>

// The framework's entry for the web view's child process.
extern "C" int juce_gtkWebkitMain (int argc, char const* const* argv);

namespace kx
{

bool isWebViewChild (int argc, char const* const* argv)
{
    return argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0;
}

int runWebViewChild (int argc, char const* const* argv)
{
   #if defined (__linux__) || defined (__FreeBSD__)
    // With fewer than four arguments the child returns 1 before argv[2] is read as its parent's
    // id.
    if (argc < 4)
        return 1;

    endWithParent (std::atoi (argv[2]));
    return juce_gtkWebkitMain (argc, argv);
   #else
    (void) argc;
    (void) argv;
    return 1;
   #endif
}

} // namespace kx
