#pragma once

#include <string>
#include <vector>

namespace e2e
{

// One process as the system lists it; its start time tells it from a later one with the same id.
struct Process
{
    int pid = 0;
    unsigned long long started = 0;
    std::string name;   // the command's name, cut to 15 characters by the system
};

// Every process whose chain of parents leads to `ancestor`, excluding it.
std::vector<Process> descendantsOf (int ancestor);

// The process still exists and runs: it has not ended, is no zombie, and its id is not reused.
bool isRunning (Process const& process);

} // namespace e2e
