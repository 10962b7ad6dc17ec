#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace e2e
{

// The X display's whole screen, as 0xRRGGBB pixels row by row. The web view draws in a window of
// its own process, so only the display itself shows what the user sees.
struct Screen
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

std::optional<Screen> captureScreen();

} // namespace e2e
