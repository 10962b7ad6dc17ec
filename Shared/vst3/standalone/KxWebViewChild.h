#pragma once

namespace kx
{

// On Linux the framework runs the web view in a child process: the application executes itself
// again with this first argument.
bool isWebViewChild (int argc, char const* const* argv);

// The child's entry. The child ends with its parent, however the parent ends, and takes the web
// engine's processes with it: the system signals it when the parent goes, and it stops when its
// command pipe reaches end-of-file (which also covers a parent already gone before the signal was
// asked for). Without this a killed application left the child behind, spinning on the closed
// pipe at full speed for ever.
int runWebViewChild (int argc, char const* const* argv);

} // namespace kx
