/*
 * Reads process data from /proc: a pass over the whole table finds a process's descendants, and a
 * second look at one entry tells whether a process found earlier still runs. Both go through
 * statusOf, so the start times being compared come from the same field.
 */
#include "Processes.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace e2e
{
namespace
{

struct Status
{
    Process process;
    int parent = 0;
    char state = '?';
};

// /proc/<pid>/stat: "pid (name) state parent ..." with the start time as its 22nd field. The
// name may hold spaces and parentheses, so the fields are counted from its last ')'.
std::optional<Status> statusOf (int pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;

    // A process can end between the directory listing and this read; it then counts as absent.
    if (! std::getline (file, line))
        return std::nullopt;

    auto const open = line.find ('('), close = line.rfind (')');

    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;

    Status status;
    status.process.pid = pid;
    status.process.name = line.substr (open + 1, close - open - 1);

    std::istringstream fields (line.substr (close + 1));
    std::string skip;
    fields >> status.state >> status.parent;

    // State and parent were fields 3 and 4. Skipping 5 to 21 leaves the stream at field 22.
    for (int field = 5; field < 22; ++field)
        fields >> skip;

    fields >> status.process.started;
    return fields ? std::optional<Status> (status) : std::nullopt;
}

std::vector<Status> everyProcess()
{
    std::vector<Status> all;

    if (auto* dir = opendir ("/proc"))
    {
        // Names that do not start with a number, such as "self", give 0 from atoi and are passed
        // over.
        while (auto* entry = readdir (dir))
            if (auto const pid = std::atoi (entry->d_name); pid > 0)
                if (auto const status = statusOf (pid))
                    all.push_back (*status);

        closedir (dir);
    }

    return all;
}

} // namespace

std::vector<Process> descendantsOf (int ancestor)
{
    auto const all = everyProcess();
    std::map<int, int> parentOf;

    for (auto const& s : all)
        parentOf[s.process.pid] = s.parent;

    std::vector<Process> found;

    // Climbs from the parent, which leaves the ancestor itself out. If 30 has parent 20 and 20 has
    // parent 10, ancestor 10 finds 30 at the second step. A parent that is not in the snapshot
    // ends the climb.
    for (auto const& s : all)
        for (auto up = s.parent; up > 0; up = parentOf.count (up) != 0 ? parentOf[up] : 0)
            if (up == ancestor)
            {
                found.push_back (s.process);
                break;
            }

    return found;
}

bool isRunning (Process const& process)
{
    auto const status = statusOf (process.pid);
    // A zombie keeps its /proc entry and start time until its parent collects it, so the state has
    // to be checked too.
    return status.has_value() && status->process.started == process.started && status->state != 'Z' && status->state != 'X';
}

} // namespace e2e
