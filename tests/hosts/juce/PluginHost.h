#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Shared/vst3/KxConfig.h"

#include <functional>
#include <memory>
#include <string>

namespace hosts
{

enum class Format { vst3, lv2 };
enum class Edition { lite, full };

// A bundle under test: one edition in one format.
struct Plugin
{
    Edition edition;
    Format format;
};

inline constexpr Format allFormats[] = { Format::vst3, Format::lv2 };
inline constexpr Plugin allPlugins[] = {
    { Edition::lite, Format::vst3 }, { Edition::lite, Format::lv2 },
    { Edition::full, Format::vst3 }, { Edition::full, Format::lv2 },
};

char const* nameOf (Format format);
char const* nameOf (Edition edition);
std::string nameOf (Plugin plugin);   // "Lite_VST3", as a test's name takes it

// What each edition's programs are built from (the stand-alone application's description of it)
// and what a host's scan shows of it.
kx::Config descriptionOf (Edition edition);

struct Identity
{
    char const* name;
    char const* version;
    char const* lv2Uri;
};

Identity identityOf (Edition edition);

// The value a host's parameter takes for `plain` in the parameter's own unit, given the plug-in's
// own parameter (`own`, from the stand-alone's processor) and its description: a VST3 host gets
// the plug-in's normalised value, spread as the plug-in spreads it; an LV2 host knows only the
// port's range and spreads every value evenly across it.
float hostValueOf (Format format, kx::ParamSpec const& setting, juce::RangedAudioParameter const& own, float plain);

// The bundle under test, and the format's description of the plug-in in it, as a host's scan
// finds it (empty when the scan found nothing). Message thread.
juce::String bundleOf (Plugin plugin);
std::unique_ptr<juce::PluginDescription> scan (Plugin plugin);

// An address inside the bundle's library as this process has it mapped, or null when it has not.
void const* addressInLibrary (Plugin plugin);

// A new instance of the plug-in in the bundle, made as a host makes one. Message thread.
std::unique_ptr<juce::AudioPluginInstance> load (Plugin plugin, double sampleRate, int blockSize);

// The hosts' format objects live until this; the end of the program calls it on the message thread.
void closeFormats();

// Runs fn on the message thread and waits for it.
void onMessageThread (std::function<void()> fn, int limitMs = 10000);

// An instance made and destroyed on the message thread, the test thread playing it.
class Instance
{
public:
    Instance (Plugin plugin, double sampleRate, int blockSize);
    ~Instance();

    juce::AudioPluginInstance* operator->() const noexcept { return plugin.get(); }
    juce::AudioPluginInstance& operator*() const noexcept { return *plugin; }
    explicit operator bool() const noexcept { return plugin != nullptr; }

    // As the framework's own graph prepares a node: an instance already prepared is released
    // first, then rate and block size are set, then prepareToPlay. (Setting the rate of a VST3
    // instance that is still active would make its prepareToPlay a no-op.)
    void prepare (double sampleRate, int blockSize);

    void process (juce::AudioBuffer<float>& buffer);

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::MidiBuffer midi;
    bool prepared = false;
};

} // namespace hosts
