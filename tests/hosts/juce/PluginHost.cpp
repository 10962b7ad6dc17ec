/*
 * Hosts the built plug-in through the framework's VST3 and LV2 formats. An Instance goes to the
 * message thread, where load() scans the bundle and asks the same format object to create what the
 * scan described; prepare() and process() run on whichever thread calls them. The format objects
 * are shared and made on first use.
 */
#include "PluginHost.h"

#include <fstream>
#include <string>

#include "e2e/MessageThread.h"

namespace hosts
{
namespace
{

// No lock guards these two, so they may be touched on the message thread alone, which formatFor()
// asserts.
std::unique_ptr<juce::VST3PluginFormat> vst3;
std::unique_ptr<juce::LV2PluginFormat> lv2;

juce::AudioPluginFormat& formatFor (Format format)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (format == Format::vst3)
    {
        if (vst3 == nullptr)
            vst3 = std::make_unique<juce::VST3PluginFormat>();
        return *vst3;
    }

    if (lv2 == nullptr)
        lv2 = std::make_unique<juce::LV2PluginFormat>();
    return *lv2;
}

} // namespace

char const* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

juce::String bundleOf (Format format)
{
    return format == Format::vst3 ? KX_VST3_BUNDLE : KX_LV2_BUNDLE;
}

void const* addressInLibrary (Format format)
{
    std::ifstream maps ("/proc/self/maps");
    auto const bundle = bundleOf (format).toStdString();

    // A maps line starts with its range in hex, as in 7f10a000-7f10b000; stoull stops at the dash,
    // which gives the start of the first mapping that names the bundle.
    for (std::string line; std::getline (maps, line);)
        if (line.find (bundle) != std::string::npos)
            return reinterpret_cast<void const*> (std::stoull (line, nullptr, 16));

    return nullptr;
}

std::unique_ptr<juce::PluginDescription> scan (Format format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    formatFor (format).findAllTypesForFile (found, bundleOf (format));

    if (found.size() != 1)
        return nullptr;

    return std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0));
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize)
{
    auto const description = scan (format);

    if (description == nullptr)
        return nullptr;

    juce::String error;
    auto instance = formatFor (format).createInstanceFromDescription (*description, sampleRate, blockSize, error);

    // A failed scan above returns null silently; a failure to create is also recorded against the
    // running test.
    if (instance == nullptr)
        ADD_FAILURE() << nameOf (format) << ": " << error;

    return instance;
}

void closeFormats()
{
    vst3.reset();
    lv2.reset();
}

void onMessageThread (std::function<void()> fn, int limitMs)
{
    e2e::onMessageThread (fn, limitMs);
}

Instance::Instance (Format format, double sampleRate, int blockSize)
{
    onMessageThread ([&] { plugin = load (format, sampleRate, blockSize); });
}

Instance::~Instance()
{
    onMessageThread ([&] { plugin.reset(); });
}

void Instance::prepare (double sampleRate, int blockSize)
{
    if (prepared)
        plugin->releaseResources();
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void Instance::process (juce::AudioBuffer<float>& buffer)
{
    // processBlock may leave the plug-in's own events in the buffer, and they would go in as input
    // with the next block.
    midi.clear();
    plugin->processBlock (buffer, midi);
}

} // namespace hosts
