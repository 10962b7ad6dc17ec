/*
 * Checks the paths of a render against each other before any of them is used. locate() finds out
 * for each path whether it exists and where it leads, sameFile() compares two such results, and
 * checkOutputPaths() goes through the pairs and then the kinds of the existing outputs. The first
 * problem found is the one returned.
 */
#include "OutputPaths.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace render
{
namespace
{

struct Named
{
    char const* role = "";
    juce::String path;

    // Where the path leads: the file itself when it exists, else its resolved folder and name.
    std::string resolved;
    // `st` holds meaningful values only when this is true.
    bool exists = false;
    struct stat st {};
};

std::string realPath (std::string const& path)
{
    char buffer[PATH_MAX];
    return ::realpath (path.c_str(), buffer) != nullptr ? std::string (buffer) : std::string();
}

Named locate (char const* role, juce::String const& given)
{
    Named n;
    n.role = role;
    n.path = given;

    auto path = given.toStdString();
    // Relative paths are completed with the working folder, so a slash is certain to be found
    // further down.
    if (path.empty() || path.front() != '/')
        path = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString() + "/" + path;

    // stat follows symbolic links, so a link to the input carries the input's device and inode
    // numbers.
    n.exists = ::stat (path.c_str(), &n.st) == 0;
    if (n.exists && ! (n.resolved = realPath (path)).empty())
        return n;

    auto const slash = path.find_last_of ('/');
    // A file still to be created cannot be resolved itself, so its folder is: if /a links to /b,
    // "/a/new.wav" becomes "/b/new.wav". For a file directly under the root the part before the
    // slash is empty, which realpath would refuse, hence "/".
    auto const folder = realPath (slash == 0 ? "/" : path.substr (0, slash));
    n.resolved = folder.empty() ? path : folder + path.substr (slash);
    return n;
}

bool sameFile (Named const& a, Named const& b)
{
    // Device and inode also match two hard links to one file, whose resolved paths differ.
    if (a.exists && b.exists && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino)
        return true;
    return a.resolved == b.resolved;
}

} // namespace

PathCheck checkOutputPaths (Options const& o)
{
    // IN has to stay at index 0, because the check for regular files starts at 1 to leave it out.
    std::vector<Named> files { locate ("IN", o.input), locate ("OUT", o.output) };
    if (o.reportFile.isNotEmpty())
        files.push_back (locate ("--report", o.reportFile));
    if (o.saveStateFile.isNotEmpty())
        files.push_back (locate ("--save-state", o.saveStateFile));

    PathCheck check;
    for (size_t i = 0; i < files.size() && check.ok(); ++i)
        for (size_t j = i + 1; j < files.size() && check.ok(); ++j)
            if (sameFile (files[i], files[j]))
            {
                check.error = juce::String (files[i].role) + " and " + files[j].role + " name the same file ("
                            + files[j].path + ")";
                check.usage = true;
            }

    // Only a regular file is ever replaced: never a folder, a device or a pipe.
    for (size_t i = 1; i < files.size() && check.ok(); ++i)
        if (files[i].exists && ! S_ISREG (files[i].st.st_mode))
            check.error = files[i].path + (S_ISDIR (files[i].st.st_mode) ? ": is a directory"
                                                                          : ": exists and is not a regular file");
    return check;
}

} // namespace render
