// Swaps two existing paths in one step, so that whoever looks at either name finds the old entry
// or the new one, never neither: ./run install replaces a plug-in bundle a host may be scanning.
// With --new, moves A to B only while nothing is at B, in the same single step, so that a folder
// made at B meanwhile is never replaced.
//   kx-exchange-paths [--new] A B
// Exit status 0 when done; 1 with the reason on stderr (the file system may not support it);
// 2 for a wrong call; 3 when, with --new, something is at B (nothing was moved).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

int main (int argc, char* argv[])
{
    bool const onlyNew = argc == 4 && std::strcmp (argv[1], "--new") == 0;
    if (argc != 3 && ! onlyNew)
    {
        std::fputs ("usage: kx-exchange-paths [--new] A B\n", stderr);
        return 2;
    }

    auto const* const from = argv[argc - 2];
    auto const* const to = argv[argc - 1];
    if (renameat2 (AT_FDCWD, from, AT_FDCWD, to, onlyNew ? RENAME_NOREPLACE : RENAME_EXCHANGE) == 0)
        return 0;

    const auto error = errno;
    if (onlyNew && error == EEXIST)
        return 3;
    const auto* reason = error == EINVAL || error == EOPNOTSUPP || error == ENOSYS
                           ? "this file system cannot swap or move a folder in one step"
                           : std::strerror (error);
    std::fprintf (stderr, "kx-exchange-paths: %s and %s: %s\n", from, to, reason);
    return 1;
}
