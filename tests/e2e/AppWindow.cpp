/*
 * Answers questions about windows by asking the X server directly. Each function opens its own
 * display connection and closes it before returning, so no state is shared and the calls can come
 * in any order. Without a display they report nothing or false, just as when the search fails.
 */
#include "AppWindow.h"

// Xlib's macros (None, Bool, Status...) collide with the framework's names: kept to this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e
{

std::optional<Area> windowOfProcess (int pid)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    auto const root = DefaultRootWindow (display);
    auto const pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    std::optional<Area> found;

    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;

    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0)
    {
        // XQueryTree lists the root's direct children from bottom to top, so the lowest matching
        // window in the stack wins; deeper windows are not searched.
        for (unsigned i = 0; i < count && ! found.has_value(); ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XWindowAttributes attributes {};

            // The order of the tests matters: data is read only once one item is known to have
            // come back. Xlib hands 32-bit items over as longs, hence the unsigned long read even
            // where that has 64 bits.
            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
                && data != nullptr && items == 1 && (int) *reinterpret_cast<unsigned long*> (data) == pid
                && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = Area { attributes.x, attributes.y, attributes.width, attributes.height };

            // Freed on a mismatch too, since a zero-length property still gets a buffer.
            if (data != nullptr)
                XFree (data);
        }

        if (children != nullptr)
            XFree (children);
    }

    XCloseDisplay (display);
    return found;
}

std::optional<Area> windowArea (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    XWindowAttributes attributes {};
    std::optional<Area> found;

    // x and y are relative to the window's parent, so they are screen positions only for a child
    // of the root.
    if (XGetWindowAttributes (display, (Window) window, &attributes) != 0)
        found = Area { attributes.x, attributes.y, attributes.width, attributes.height };

    XCloseDisplay (display);
    return found;
}

bool windowManagerRunning()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    auto const check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    // A missing property or one of another type still returns Success but with zero items, so the
    // item count decides.
    auto const found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &items, &after, &data) == Success
                       && data != nullptr && items == 1;

    if (data != nullptr)
        XFree (data);

    XCloseDisplay (display);
    return found;
}

} // namespace e2e
