#include "PointerInput.h"

// Xlib's macros (None, Bool, Status...) collide with the framework's names: kept to this file.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace e2e
{
namespace
{

enum class Button { keep, press, release };

// Each event in its own connection, flushed, then a pause for the web view to take it in.
bool send (int x, int y, Button button)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);

    if (button != Button::keep)
        XTestFakeButtonEvent (display, 1, button == Button::press ? True : False, CurrentTime);

    XSync (display, False);
    XCloseDisplay (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    return true;
}

} // namespace

bool pressPointer (int x, int y) { return send (x, y, Button::press); }
bool movePointer (int x, int y) { return send (x, y, Button::keep); }
bool releasePointer (int x, int y) { return send (x, y, Button::release); }
bool clickPointer (int x, int y) { return pressPointer (x, y) && releasePointer (x, y); }

} // namespace e2e
