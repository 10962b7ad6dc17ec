#pragma once

#include <string>

namespace e2e
{

// Drags a link from another X client and drops it at a screen point, by the display's own
// drag-and-drop protocol (XDND), as a browser or file manager does. The drop goes to the
// innermost window under the point that takes drops, which is the web view's own window.
enum class Drop
{
    notDelivered,   // no display, no window there takes drops, or it never answered
    refused,        // the window saw the drag and would not take it
    dropped         // the window took the link
};

Drop dropLink (int x, int y, std::string const& uri);

} // namespace e2e
