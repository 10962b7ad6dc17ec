#pragma once

#include <optional>

namespace e2e
{

struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the top-level window of a process is on the screen (found by the process id it declares),
// or nothing while it has none.
std::optional<Area> windowOfProcess (int pid);

// The size of a window on the screen in the display's own pixels, or nothing when there is no such
// window.
std::optional<Area> windowArea (unsigned long window);

// A window manager runs on the display (one that says so on the root window, as EWMH asks).
bool windowManagerRunning();

} // namespace e2e
