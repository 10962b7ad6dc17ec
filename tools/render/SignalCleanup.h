#pragma once

namespace render::signalcleanup
{

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT delete every file still listed below before the
// program ends of the signal as it would have anyway. Until this is called, listing does nothing
// more than keep the list.
void install();

// Lists a file to delete if the program is stopped; returns its place in the list, or -1 when the
// list is full or the path too long. List a file before creating it, and take it off after moving
// it, so that there is no moment when it exists unlisted.
int add (char const* path);

// Takes a file off the list.
void remove (int place);

// While one lives, those signals wait: files move into place all together or not at all. A
// signal that came meanwhile takes effect when the last one ends.
class Deferred
{
public:
    Deferred();
    ~Deferred();

    Deferred (Deferred const&) = delete;
    Deferred& operator= (Deferred const&) = delete;
};

} // namespace render::signalcleanup
