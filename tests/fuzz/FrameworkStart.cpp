// Every fuzz target runs inside a started framework: the fuzzer's thread becomes the message
// thread. It is never shut down, as the fuzzer ends the process with exit() after the framework's
// own statics.
//
// The user's data folder is a fresh one of the run's own: a fuzzed "presetSave" writes its preset
// there, never among the presets of the user running the fuzzer.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

std::string dataFolder;

void removeDataFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all (dataFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto const* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kx-fuzz-data-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    dataFolder = pattern;
    ::setenv ("XDG_DATA_HOME", dataFolder.c_str(), 1);
    std::atexit (removeDataFolder);

    juce::initialiseJuce_GUI();
    return 0;
}
