#include "AppWindow.h"
#include "Processes.h"
#include "ScreenCapture.h"
#include "tests/support/CheckedBuild.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// A cold web view takes a few seconds to start; in a checked build, every one of its steps is slower.
constexpr int faceLimitMs = 30000 * checkedBuild::slowdown;
// What the application and everything it started may take to end (longer in a checked build, whose
// teardown pays for every free and every page it touches).
constexpr int endLimitMs = 2000 * checkedBuild::slowdown;
constexpr char const* webViewChildName = "lumenor-tandrel";   // as the system lists it: 15 characters

// The application as a user starts it, with a home of its own (settings, web view data) and with
// no sound device: the sound system is given an empty configuration, so the run neither depends
// on nor plays through the machine's sound. Its output goes to a log in that home.
pid_t startApplication (juce::File const& home)
{
    std::vector<std::string> environment;

    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "XDG_", 4) != 0 && std::strncmp (*e, "ALSA_", 5) != 0)
            environment.emplace_back (*e);

    auto const noSound = home.getChildFile ("no-sound.conf");
    noSound.create();
    environment.push_back ("HOME=" + home.getFullPathName().toStdString());
    environment.push_back ("ALSA_CONFIG_PATH=" + noSound.getFullPathName().toStdString());

    std::vector<char*> envp;

    for (auto& e : environment)
        envp.push_back (e.data());

    envp.push_back (nullptr);

    auto const log = home.getChildFile ("application.log").getFullPathName().toStdString();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&files, 1, 2);

    std::string path (KX_APP_PATH);
    char* argv[] { path.data(), nullptr };
    pid_t pid = -1;
    auto const failed = posix_spawn (&pid, path.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&files);
    return failed == 0 ? pid : -1;
}

// The face is drawn in the application's window: the page's gradients and type show thousands
// of colours, where the window's frame and an empty web view show a few hundred at most.
bool faceShown (pid_t application)
{
    auto const area = e2e::windowOfProcess (application);
    auto const screen = area.has_value() ? e2e::captureScreen() : std::nullopt;

    if (! screen.has_value())
        return false;

    std::set<std::uint32_t> colours;

    for (int y = std::max (0, area->y); y < std::min (screen->height, area->y + area->height); ++y)
        for (int x = std::max (0, area->x); x < std::min (screen->width, area->x + area->width); ++x)
            colours.insert (screen->pixels[(size_t) (y * screen->width + x)]);

    return colours.size() > 5000;
}

template <typename Condition>
bool waitUntil (Condition&& condition, int limitMs)
{
    auto const end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

// The names in a folder other than the expected ones, sorted, one a line.
std::string namesIn (juce::File const& folder, juce::StringArray const& expected)
{
    juce::StringArray names;

    for (auto const& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (! expected.contains (entry.getFile().getFileName()))
            names.add (entry.getFile().getFileName());

    names.sort (false);
    return names.joinIntoString ("\n").toStdString();
}

juce::String describe (std::vector<e2e::Process> const& processes)
{
    juce::StringArray names;

    for (auto const& p : processes)
        names.add (juce::String (p.name) + " (" + juce::String (p.pid) + ")");

    return names.joinIntoString (", ");
}

// The web view's child on its own, as the application starts it: the application's end of its
// command pipe (to close, or to keep open) and of its answer pipe come back with it.
struct StartedChild
{
    pid_t pid = -1;
    int commands = -1, answers = -1;
};

StartedChild startWebViewChild()
{
    int commands[2], answers[2];
    if (pipe (commands) != 0)
        return {};
    if (pipe (answers) != 0)
    {
        close (commands[0]);
        close (commands[1]);
        return {};
    }

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addclose (&files, commands[1]);
    posix_spawn_file_actions_addclose (&files, answers[0]);

    std::string path (KX_APP_PATH), flag ("--juce-gtkwebkitfork-child");
    auto in = std::to_string (commands[0]), out = std::to_string (answers[1]);
    char* argv[] { path.data(), flag.data(), in.data(), out.data(), nullptr };
    StartedChild child { -1, commands[1], answers[0] };
    if (posix_spawn (&child.pid, path.c_str(), &files, nullptr, argv, environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy (&files);
    close (commands[0]);
    close (answers[1]);
    return child;
}

} // namespace

// The application is stopped while its face is open; within the limit it has ended and so has
// every process it started: the web view's child and the web engine's own processes.
class ApplicationStopped : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display (run it under xvfb-run)";

        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kx-app-home", "", false);
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        // Whatever a failed run left behind was started here: ended by its own id.
        for (auto const& p : started)
            if (e2e::isRunning (p))
                kill (p.pid, SIGKILL);

        if (application > 0 && ! reaped)
        {
            kill (application, SIGKILL);
            waitpid (application, nullptr, 0);
        }

        home.deleteRecursively();
    }

    juce::String log() const
    {
        return home.getChildFile ("application.log").loadFileAsString().trimEnd();
    }

    juce::File home;
    pid_t application = -1;
    bool reaped = false;
    int status = 0;
    std::vector<e2e::Process> started;
};

TEST_P (ApplicationStopped, LeavesNoProcessBehind)
{
    auto const signal = GetParam();

    application = startApplication (home);
    ASSERT_GT (application, 0) << KX_APP_PATH;
    ASSERT_TRUE (waitUntil ([&] { return faceShown (application); }, faceLimitMs)) << "the face never showed:\n" << log();

    started = e2e::descendantsOf (application);
    ASSERT_TRUE (std::any_of (started.begin(), started.end(), [] (auto const& p) { return p.name == webViewChildName; }))
        << "no web view child among: " << describe (started);

    ASSERT_EQ (kill (application, signal), 0);

    auto const ended = waitUntil ([&]
    {
        reaped = reaped || waitpid (application, &status, WNOHANG) == application;
        return reaped && std::none_of (started.begin(), started.end(), e2e::isRunning);
    }, endLimitMs);

    std::vector<e2e::Process> left;
    std::copy_if (started.begin(), started.end(), std::back_inserter (left), e2e::isRunning);

    EXPECT_TRUE (ended) << (reaped ? "" : "the application still runs; ") << "still running: " << describe (left);

    if (signal != SIGKILL && reaped)
    {
        // Quit the orderly way: a normal exit, with the state saved as on the window's close button.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status << "\n" << log();
        EXPECT_TRUE (home.getChildFile (".config/Lumenor Tandrel Lite.settings").loadFileAsString().contains ("\"filterState\""));

        // The web engine keeps its data in memory, as in a host: the home holds the application's
        // settings, this test's files and at most the system libraries' fixed caches (~/.cache).
        EXPECT_EQ (namesIn (home, { ".cache", ".config", "application.log", "no-sound.conf" }), "");
        EXPECT_EQ (namesIn (home.getChildFile (".config"), { "Lumenor Tandrel Lite.settings" }), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, ApplicationStopped, testing::Values (SIGTERM, SIGINT, SIGKILL),
                          [] (testing::TestParamInfo<int> const& info) { return std::string (sigabbrev_np (info.param)); });

// The web view's child dies under the open face (a crash of the web engine, a user's kill): the
// application must neither die with it (a write to the dead child's pipe) nor hang when it quits
// (its reader thread used to spin on the closed pipe, and quitting waited for that thread).
TEST_F (ApplicationStopped, OutlivesItsWebViewChild)
{
    application = startApplication (home);
    ASSERT_GT (application, 0) << KX_APP_PATH;
    ASSERT_TRUE (waitUntil ([&] { return faceShown (application); }, faceLimitMs)) << "the face never showed:\n" << log();

    started = e2e::descendantsOf (application);
    auto const child = std::find_if (started.begin(), started.end(), [] (auto const& p) { return p.name == webViewChildName; });
    ASSERT_NE (child, started.end()) << "no web view child among: " << describe (started);
    ASSERT_EQ (kill (child->pid, SIGKILL), 0);

    // A second of records sent to nobody.
    EXPECT_FALSE (waitUntil ([&] { return waitpid (application, &status, WNOHANG) == application; }, 1000))
        << "the application died with its web view: status " << status << "\n" << log();

    ASSERT_EQ (kill (application, SIGTERM), 0);
    reaped = waitUntil ([&] { return waitpid (application, &status, WNOHANG) == application; }, endLimitMs);
    ASSERT_TRUE (reaped) << "the application hangs on quitting";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status << "\n" << log();
}

// The settings file holds the saved state as the framework's text for it, its size before a dot:
// the framework allocated that size first, and the application aborted as it started on a size
// past the characters given. Now it starts with its defaults, quits the orderly way and saves a
// state of its own over the damaged one.
TEST_F (ApplicationStopped, StartsWithItsDefaultsOverAHostileSavedState)
{
    auto const settings = home.getChildFile (".config/Lumenor Tandrel Lite.settings");

    for (auto const* text : { "-1.AAAA", "3000000000.A", "99999999999999999999.A", "2147483647.AAAAAAAA" })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n")
                                               + "  <VALUE name=\"filterState\" val=\"" + text + "\"/>\n</PROPERTIES>\n"));

        application = startApplication (home);
        reaped = false;
        ASSERT_GT (application, 0) << KX_APP_PATH;
        ASSERT_TRUE (waitUntil ([&] { return faceShown (application); }, faceLimitMs)) << "the face never showed:\n" << log();

        started = e2e::descendantsOf (application);
        ASSERT_EQ (kill (application, SIGTERM), 0);
        reaped = waitUntil ([&] { return waitpid (application, &status, WNOHANG) == application; }, endLimitMs);
        ASSERT_TRUE (reaped) << "the application hangs on quitting";
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status << "\n" << log();

        auto const saved = juce::parseXML (settings);
        ASSERT_NE (saved, nullptr);
        auto const* value = saved->getChildByAttribute ("name", "filterState");
        ASSERT_NE (value, nullptr);
        juce::MemoryBlock block;
        EXPECT_TRUE (block.fromBase64Encoding (value->getStringAttribute ("val")) && block.getSize() > 8)
            << value->getStringAttribute ("val");
        waitUntil ([&] { return std::none_of (started.begin(), started.end(), e2e::isRunning); }, endLimitMs);
    }
}

// The web view's child on its own, as the application starts it, with the pipes it is given. It
// ends once the application's end of its command pipe is closed: already at its start (the
// application died right after starting it) or while it waits for its first command.
TEST (WebViewChild, EndsWhenItsCommandPipeCloses)
{
    for (auto const waitMs : { 0, 300 })
    {
        SCOPED_TRACE (waitMs == 0 ? "closed before it ran" : "closed while it waited");

        auto const started = startWebViewChild();
        ASSERT_GT (started.pid, 0);
        pid_t const child = started.pid;

        int status = 0;

        if (waitMs > 0)
        {
            juce::Thread::sleep (waitMs);
            EXPECT_EQ (waitpid (child, &status, WNOHANG), 0) << "it ended before the pipe closed";
        }

        close (started.commands);
        auto const ended = waitUntil ([&] { return waitpid (child, &status, WNOHANG) == child; }, endLimitMs);
        EXPECT_TRUE (ended);

        if (! ended)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
        }

        close (started.answers);
    }
}

// The framework's last word to a child that lingers after "quit" is SIGTERM, after which it waits
// for the child to exit: a death by signal it takes for a child still to end, and it asks again for
// ever, so that the application never finishes quitting. The child must end by exiting.
TEST (WebViewChild, EndsByExitingWhenTheFrameworkSendsSigterm)
{
    auto const started = startWebViewChild();
    ASSERT_GT (started.pid, 0);
    pid_t const child = started.pid;

    // The framework asks a child that is running, one that has taken the signal as its own.
    auto const catchesSigterm = [child]
    {
        std::ifstream status ("/proc/" + std::to_string (child) + "/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("SigCgt:", 0) == 0)
                return ((std::stoull (line.substr (7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    };
    EXPECT_TRUE (waitUntil (catchesSigterm, faceLimitMs));
    EXPECT_EQ (kill (child, SIGTERM), 0);

    int status = 0;
    auto const ended = waitUntil ([&] { return waitpid (child, &status, WNOHANG) == child; }, endLimitMs);
    EXPECT_TRUE (ended);

    if (ended)
    {
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << "status " << status << (WIFSIGNALED (status) ? ", killed by signal " + std::to_string (WTERMSIG (status)) : "");
    }
    else
    {
        kill (child, SIGKILL);   // no child is left behind by a failing run
        waitpid (child, &status, 0);
    }

    close (started.commands);
    close (started.answers);
}
