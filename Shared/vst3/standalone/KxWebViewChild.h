#pragma once

namespace kx
{

// On Linux the framework runs the web view in a child process: the application executes itself
// again with this first argument.
bool isWebViewChild (int argc, char const* const* argv);

// The child's entry: the web view, ending with the application (see endWithParent).
int runWebViewChild (int argc, char const* const* argv);

} // namespace kx
