#pragma once

namespace kx
{

// From now on SIGTERM and SIGINT ask the running application to quit, on its message thread, as
// the system's own quit request does (the stand-alone wrapper saves the state, closes its window
// and with it the web view's child process). A second such signal ends the program at once.
// Call on the message thread once the framework runs: it replaces the framework's own SIGINT
// handler, which is set up with the message manager.
void quitOnSignals();

} // namespace kx
