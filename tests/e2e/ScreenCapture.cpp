/*
 * Copies the root window of the default display into memory, over a connection that lives only for
 * the call. Without a display or an image the result is empty.
 */
#include "ScreenCapture.h"

// Xlib's macros (None, Bool, Status...) collide with the framework's names: kept to this file.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e
{

std::optional<Screen> captureScreen()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    auto const root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    // An image of the root window includes the visible content of the windows on it, whichever
    // process they belong to.
    auto* image = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                             AllPlanes, ZPixmap);

    std::optional<Screen> screen;

    if (image != nullptr)
    {
        screen.emplace();
        screen->width = attributes.width;
        screen->height = attributes.height;
        screen->pixels.reserve ((size_t) (screen->width * screen->height));

        // Pixel (x, y) ends up at y * width + x: on a screen 1920 wide, (5, 2) is entry 3845. The
        // mask clears what lies above the 24 colour bits, so pixels compare directly with 0xRRGGBB
        // values.
        for (int y = 0; y < screen->height; ++y)
            for (int x = 0; x < screen->width; ++x)
                screen->pixels.push_back ((std::uint32_t) XGetPixel (image, x, y) & 0xffffffu);

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return screen;
}

} // namespace e2e
