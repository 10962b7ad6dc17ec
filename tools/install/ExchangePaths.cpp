// Swaps two existing paths in one step, so that whoever looks at either name finds the old entry
// or the new one, never neither: ./run install replaces a plug-in bundle a host may be scanning.
//   kx-exchange-paths A B
// Exit status 0 when swapped; 1 with the reason on stderr (the file system may not support it);
// 2 for a wrong call.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fputs ("usage: kx-exchange-paths A B\n", stderr);
        return 2;
    }

    if (renameat2 (AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0)
        return 0;

    const auto error = errno;
    const auto* reason = error == EINVAL || error == EOPNOTSUPP || error == ENOSYS
                           ? "this file system cannot swap two folders in one step"
                           : std::strerror (error);
    std::fprintf (stderr, "kx-exchange-paths: %s and %s: %s\n", argv[1], argv[2], reason);
    return 1;
}
