#include "PluginHost.h"

#include "e2e/MessageThread.h"
#include "e2e/Processes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using hosts::Format;

constexpr int faceLimitMs = 30000;   // a cold web engine takes a few seconds to start
constexpr int childLimitMs = 10000;
// Opening or closing an editor starts or stops a web view's helper on the message thread: seconds in
// the checked build on a busy machine.
constexpr int windowLimitMs = 60000;

bool anyChildNamed (char const* prefix)
{
    for (auto const& process : e2e::descendantsOf (getpid()))
        if (process.name.rfind (prefix, 0) == 0)
            return true;
    return false;
}

// Every file and folder under `folder`, as paths relative to it, one a line.
std::string listed (juce::File const& folder)
{
    juce::StringArray paths;

    for (auto const& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    paths.sort (false);
    return paths.joinIntoString ("\n").toStdString();
}

// How many files the host holds open.
int openFiles()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// The libraries of a web engine or a toolkit that the host's own process has mapped, one a line:
// the editor loads them only in its web view's process.
std::string webLibrariesMapped()
{
    std::ifstream maps ("/proc/self/maps");
    std::vector<std::string> found;

    for (std::string line; std::getline (maps, line);)
        for (auto const* name : { "libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3" })
            if (line.find (name) != std::string::npos && std::find (found.begin(), found.end(), name) == found.end())
                found.emplace_back (name);

    std::string text;
    for (auto const& name : found)
        text += name + "\n";
    return text;
}

// What the editor's processes see as their temporary folder and as the user's home, for one test:
// fresh folders (TMPDIR the one named by KX_EDITOR_TMPDIR when set: a read-only or noexec mount,
// see tmp-mount.sh), put back as they were at the end.
class EditorSurroundings
{
public:
    EditorSurroundings()
    {
        if (auto const* given = std::getenv ("KX_EDITOR_TMPDIR"))
            tmp = juce::File (given);
        else
            (tmp = juce::File::createTempFile ("kx-editor-tmp")).createDirectory();

        (home = juce::File::createTempFile ("kx-editor-home")).createDirectory();

        set ("TMPDIR", tmp);
        set ("HOME", home);
        set ("XDG_CACHE_HOME", home.getChildFile (".cache"));
        set ("XDG_CONFIG_HOME", home.getChildFile (".config"));
        set ("XDG_DATA_HOME", home.getChildFile (".local/share"));
        set ("XDG_STATE_HOME", home.getChildFile (".local/state"));
    }

    ~EditorSurroundings()
    {
        for (auto const& [name, value] : saved)
            value.has_value() ? setenv (name.c_str(), value->c_str(), 1) : unsetenv (name.c_str());

        if (std::getenv ("KX_EDITOR_TMPDIR") == nullptr)
            tmp.deleteRecursively();

        home.deleteRecursively();
    }

    juce::File tmp, home;

private:
    void set (std::string const& name, juce::File const& folder)
    {
        auto const* old = std::getenv (name.c_str());
        saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        setenv (name.c_str(), folder.getFullPathName().toRawUTF8(), 1);
    }

    std::map<std::string, std::optional<std::string>> saved;
};

class HostedEditor : public testing::TestWithParam<hosts::Plugin> {};

// A host opens the editor in a window of its own and closes it again, ten times: each time the
// web view's helper starts (the first time the web engine with it), and after each close no
// process of the editor is left. Nothing is made in the temporary folder (the helper runs from
// memory), the host's process maps no web engine or toolkit, and the user's home holds after ten
// openings what it held after the first, as the host holds as many open files.
TEST_P (HostedEditor, OpensAndClosesTenTimesLeavingNothingBehind)
{
    hosts::Instance plugin (GetParam(), 48000.0, 512);
    ASSERT_TRUE (plugin);
    ASSERT_TRUE (e2e::waitUntil ([] { return e2e::descendantsOf (getpid()).empty(); }, childLimitMs));

    EditorSurroundings const surroundings;
    std::string homeAfterFirst;
    int openAfterFirst = 0;

    for (int opening = 0; opening < 10; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::DocumentWindow> window;
        hosts::onMessageThread ([&]
        {
            auto* editor = plugin->createEditorIfNeeded();
            ASSERT_NE (editor, nullptr);
            window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, 0);
            window->setContentOwned (editor, true);
            window->setTopLeftPosition (20, 20);
            window->setVisible (true);
        }, windowLimitMs);
        ASSERT_NE (window, nullptr);

        EXPECT_TRUE (e2e::waitUntil ([] { return ! e2e::descendantsOf (getpid()).empty(); }, faceLimitMs))
            << "the web view's helper never started";
        EXPECT_EQ (listed (surroundings.tmp), "") << "made in TMPDIR with the editor open";
        if (opening == 0)
        {
            EXPECT_TRUE (e2e::waitUntil ([] { return anyChildNamed ("WebKitWebProces"); }, faceLimitMs))
                << "the web engine never started";
            EXPECT_EQ (webLibrariesMapped(), "") << "in the host's process with the editor open";
        }

        hosts::onMessageThread ([&] { window.reset(); }, windowLimitMs);
        EXPECT_TRUE (e2e::waitUntil ([] { return e2e::descendantsOf (getpid()).empty(); }, childLimitMs))
            << e2e::descendantsOf (getpid()).size() << " processes left after the editor closed";
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);

        EXPECT_EQ (listed (surroundings.tmp), "") << "left in TMPDIR";

        if (opening == 0)
        {
            homeAfterFirst = listed (surroundings.home);
            openAfterFirst = openFiles();
        }
    }

    EXPECT_EQ (openFiles(), openAfterFirst) << "files the host holds open after ten openings, against the first";

    // The web engine keeps nothing (its data lives in memory); what may appear is the system
    // libraries' own fixed caches under ~/.cache (GLib's dconf, Mesa's shaders), and never a new
    // folder per opening.
    EXPECT_EQ (listed (surroundings.home), homeAfterFirst) << "the home after ten openings, against the first";
    EXPECT_LE (juce::File (surroundings.home).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << listed (surroundings.home);
}

// Two instances with their editors open at once, as a session with the plug-in on two tracks: each
// has a web engine of its own, and closing both leaves no process behind.
TEST_P (HostedEditor, TwoInstancesShowTheirFacesAtOnce)
{
    hosts::Instance first (GetParam(), 48000.0, 512), second (GetParam(), 48000.0, 512);
    ASSERT_TRUE (first && second);
    ASSERT_TRUE (e2e::waitUntil ([] { return e2e::descendantsOf (getpid()).empty(); }, childLimitMs));

    std::vector<std::unique_ptr<juce::DocumentWindow>> windows;
    hosts::onMessageThread ([&]
    {
        for (auto* plugin : { &*first, &*second })
        {
            auto* editor = plugin->createEditorIfNeeded();
            ASSERT_NE (editor, nullptr);
            auto& window = windows.emplace_back (std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, 0));
            window->setContentOwned (editor, true);
            window->setTopLeftPosition (20 + 40 * (int) windows.size(), 20);
            window->setVisible (true);
        }
    }, windowLimitMs);
    ASSERT_EQ (windows.size(), 2u);

    auto const webEngines = []
    {
        auto const all = e2e::descendantsOf (getpid());
        return std::count_if (all.begin(), all.end(), [] (auto const& p) { return p.name.rfind ("WebKitWebProces", 0) == 0; });
    };
    EXPECT_TRUE (e2e::waitUntil ([&] { return webEngines() >= 2; }, faceLimitMs))
        << webEngines() << " web engines for two editors";

    hosts::onMessageThread ([&] { windows.clear(); }, windowLimitMs);
    EXPECT_TRUE (e2e::waitUntil ([] { return e2e::descendantsOf (getpid()).empty(); }, childLimitMs))
        << e2e::descendantsOf (getpid()).size() << " processes left after both editors closed";
}

// The work the editor's processes have done so far: the web engine's CPU time (clock ticks) and
// the bytes the web view's helper read (the records come to it through a pipe).
std::pair<long long, long long> editorWork()
{
    long long ticks = 0, bytes = 0;

    for (auto const& process : e2e::descendantsOf (getpid()))
    {
        std::ifstream stat ("/proc/" + std::to_string (process.pid) + "/stat");
        std::string line;
        std::getline (stat, line);
        auto const close = line.rfind (')');

        if (close != std::string::npos && process.name.rfind ("WebKitWebProces", 0) == 0)
        {
            std::istringstream fields (line.substr (close + 2));
            std::string skip;
            long long user = 0, system = 0;
            for (int i = 0; i < 11; ++i)
                fields >> skip;
            fields >> user >> system;
            ticks += user + system;
        }

        std::ifstream io ("/proc/" + std::to_string (process.pid) + "/io");
        for (std::string key; io >> key;)
        {
            long long value = 0;
            io >> value;
            if (key == "rchar:" && process.name.rfind ("WebKit", 0) != 0)
                bytes += value;
        }
    }

    return { ticks, bytes };
}

// A host's window minimised by the window manager, as a user does: the editor, embedded in it,
// learns it from the window system (the plug-in's framework sees nothing), and its page draws
// nothing and gets no records; restored, both start again.
TEST_P (HostedEditor, MinimisedWithItsHostsWindowItsPageRests)
{
    if (std::system ("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") != 0)
        GTEST_SKIP() << "no window manager to minimise with (the test hosts-window-manager runs one)";

    hosts::Instance plugin (GetParam(), 48000.0, 512);
    ASSERT_TRUE (plugin);
    std::unique_ptr<juce::DocumentWindow> window;
    hosts::onMessageThread ([&]
    {
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, juce::DocumentWindow::minimiseButton);
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
    }, windowLimitMs);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (e2e::waitUntil ([] { return anyChildNamed ("WebKitWebProces"); }, faceLimitMs));

    // Sound through it all along, so that the page has something to show.
    std::atomic<bool> playing { true };
    std::thread sound ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int n = 0; playing; ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.02f * (float) (512 * n + i)));
            plugin.process (buffer);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    void* handle = nullptr;
    hosts::onMessageThread ([&] { handle = window->getWindowHandle(); });
    auto const id = juce::String ((juce::uint64) (juce::pointer_sized_uint) handle);
    auto const xdotool = [&] (char const* command) { return std::system (("xdotool " + juce::String (command) + " " + id).toRawUTF8()); };
    auto const workOver = [] (int ms)
    {
        auto const a = editorWork();
        juce::Thread::sleep (ms);
        auto const b = editorWork();
        return std::pair { b.first - a.first, b.second - a.second };
    };

    juce::Thread::sleep (3000);   // the page has loaded
    auto const shown = workOver (2000);
    EXPECT_GE (shown.first, 2) << "the web engine's clock ticks in 2 s while the face shows";

    EXPECT_EQ (xdotool ("windowminimize"), 0);
    juce::Thread::sleep (200);
    auto const minimised = workOver (2000);
    // At rest the web engine still wakes now and then (its own timers, a collection): two ticks,
    // or a fifth of a face that costs many while it shows, is rest; a page that drew on costs as
    // much as shown.
    EXPECT_LE (minimised.first, std::max (2LL, shown.first / 5))
        << "the web engine's clock ticks in 2 s minimised, against " << shown.first << " shown";
    EXPECT_LT (4 * minimised.second, shown.second) << "bytes to the helper in 2 s minimised, against shown";

    EXPECT_EQ (xdotool ("windowactivate"), 0);
    juce::Thread::sleep (500);
    auto const restored = workOver (2000);
    EXPECT_LT (4 * minimised.second, restored.second) << "bytes to the helper in 2 s restored, against minimised";

    playing = false;
    sound.join();
    hosts::onMessageThread ([&] { window.reset(); }, windowLimitMs);
}

INSTANTIATE_TEST_SUITE_P (Plugins, HostedEditor, testing::ValuesIn (hosts::allPlugins),
                          [] (auto const& info) { return hosts::nameOf (info.param); });

} // namespace
