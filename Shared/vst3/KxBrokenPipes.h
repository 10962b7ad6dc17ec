#pragma once

namespace kx
{

// The framework talks to the web view's child process through pipes. Should the child die (a
// crash of the web engine, a user's kill), the next write to it would raise SIGPIPE, whose default
// is to end the whole program: the application, or the host with every track in it. Before the
// first web view starts, this turns that default into "ignore", so that the write fails instead
// and the editor stays blank while the sound plays on. A handler the host installed is kept.
void ignoreBrokenPipes();

} // namespace kx
