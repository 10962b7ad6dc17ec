#pragma once

namespace e2e
{

// Real pointer input on the X display, as a user's mouse gives it: the web view runs in a window
// of its own process, so only the display can reach it. Screen coordinates; false without display.
bool pressPointer (int x, int y);
bool movePointer (int x, int y);
bool releasePointer (int x, int y);
bool clickPointer (int x, int y);

} // namespace e2e
