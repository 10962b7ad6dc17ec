#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace hosts
{

enum class Format { vst3, lv2 };

inline constexpr Format allFormats[] = { Format::vst3, Format::lv2 };

char const* nameOf (Format format);

// The bundle under test, and the format's description of the plug-in in it, as a host's scan
// finds it (empty when the scan found nothing). Message thread.
juce::String bundleOf (Format format);
std::unique_ptr<juce::PluginDescription> scan (Format format);

// An address inside the bundle's library as this process has it mapped, or null when it has not.
void const* addressInLibrary (Format format);

// A new instance of the plug-in in the bundle, made as a host makes one. Message thread.
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize);

// The hosts' format objects live until this; the end of the program calls it on the message thread.
void closeFormats();

// Runs fn on the message thread and waits for it.
void onMessageThread (std::function<void()> fn, int limitMs = 10000);

// An instance made and destroyed on the message thread, the test thread playing it.
class Instance
{
public:
    Instance (Format format, double sampleRate, int blockSize);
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
