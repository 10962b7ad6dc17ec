#pragma once

namespace kx
{

// The web view's child process ends with its parent, however the parent ends, and takes the web
// engine's processes with it: the system signals it when the parent goes, and it stops when its
// command pipe reaches end-of-file (which also covers a parent already gone before the signal was
// asked for). Without this a killed parent left the child behind, spinning on the closed pipe at
// full speed for ever.
//
// Call once, in the child, before the web view starts; `commands` is the pipe the parent writes
// its commands to. Plain POSIX, without the framework: the plug-ins' helper program uses it too.
void endWithParent (int commands);

} // namespace kx
