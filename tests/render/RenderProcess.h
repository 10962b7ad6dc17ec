#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The render program as a process of its own, for what only a process shows: exit status, signals,
// and limits the system puts on it.
namespace renderprocess
{

// The built program, beside this test program's folder in the same build tree.
inline juce::File program()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory().getParentDirectory().getChildFile ("tools/tandrel-render");
}

// Limits set in the child before it starts; RLIM_INFINITY leaves one as it is. With a file size
// limit, SIGXFSZ is ignored as a caller of the program might, so that only the failing write tells.
struct Limits
{
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t addressSpace = RLIM_INFINITY;
};

struct Ended
{
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it
    juce::String output;   // standard output and error together
};

class Process
{
public:
    explicit Process (juce::StringArray const& args, Limits limits = {})
    {
        std::vector<std::string> strings { program().getFullPathName().toStdString() };
        for (auto const& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        int pipeEnds[2];
        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            ::dup2 (pipeEnds[1], STDOUT_FILENO);
            ::dup2 (pipeEnds[1], STDERR_FILENO);
            if (limits.fileSize != RLIM_INFINITY)
            {
                rlimit const l { limits.fileSize, limits.fileSize };
                ::setrlimit (RLIMIT_FSIZE, &l);
                ::signal (SIGXFSZ, SIG_IGN);
            }
            if (limits.addressSpace != RLIM_INFINITY)
            {
                rlimit const l { limits.addressSpace, limits.addressSpace };
                ::setrlimit (RLIMIT_AS, &l);
            }
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        ::close (pipeEnds[1]);
        output = pipeEnds[0];
    }

    Process (Process const&) = delete;
    Process& operator= (Process const&) = delete;

    ~Process()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            wait();
        }
        if (output >= 0)
            ::close (output);
    }

    bool started() const noexcept { return pid > 0; }
    void send (int signal) const { ::kill (pid, signal); }

    // Reads everything the program writes until it ends.
    Ended wait()
    {
        Ended e;
        if (pid <= 0)
            return e;

        juce::MemoryOutputStream text;
        char buffer[4096];
        for (ssize_t n; output >= 0 && (n = ::read (output, buffer, sizeof (buffer))) != 0;)
            if (n > 0)
                text.write (buffer, (size_t) n);
            else if (errno != EINTR)
                break;

        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        pid = -1;
        e.output = text.toString();
        if (WIFEXITED (status))
            e.exitCode = WEXITSTATUS (status);
        if (WIFSIGNALED (status))
            e.signal = WTERMSIG (status);
        return e;
    }

private:
    pid_t pid = -1;
    int output = -1;
};

inline Ended run (juce::StringArray const& args, Limits limits = {})
{
    return Process (args, limits).wait();
}

} // namespace renderprocess
