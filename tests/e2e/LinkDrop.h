#pragma once

#include <string>

namespace e2e
{

// Drags a link from another X client and drops it at a screen point, by the display's own
// drag-and-drop protocol (XDND), as a browser or file manager does. The drop goes to the
// innermost window under the point that takes drops: the web view's own window, which is what
// takes a drop where the web view is the drop target itself (a source that stops at the
// top-level window reaches the framework's window instead, which ignores links).
enum class Drop
{
    notDelivered,   // no display, no window there takes drops, or it never answered
    refused,        // the window saw the drag and would not take it
    dropped         // the window took the link
};

Drop dropLink (int x, int y, std::string const& uri);

} // namespace e2e
