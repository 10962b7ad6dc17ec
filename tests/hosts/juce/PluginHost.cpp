/*
 * Finds the bundles under test, loads them through JUCE's VST3 and LV2 hosting, and wraps each
 * loaded plug-in for the tests. Loading scans the bundle first and creates the instance from the
 * description found, both through format objects shared by all loads. Creation and destruction are
 * sent to the message thread, while preparing and processing run on the caller's thread.
 */
#include "PluginHost.h"

#include <fstream>
#include <string>

#include "e2e/MessageThread.h"
#include "tandrel/full/Edition.h"
#include "tandrel/lite/Edition.h"

namespace hosts
{
namespace
{

std::unique_ptr<juce::VST3PluginFormat> vst3;
std::unique_ptr<juce::LV2PluginFormat> lv2;

// Each format object is made at its first use and kept. No lock guards this, so calls must stay on
// the message thread.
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

char const* nameOf (Edition edition)
{
    return edition == Edition::lite ? "Lite" : "Full";
}

std::string nameOf (Plugin plugin)
{
    return std::string (nameOf (plugin.edition)) + "_" + nameOf (plugin.format);
}

kx::Config descriptionOf (Edition edition)
{
    return edition == Edition::lite ? tandrel::lite::edition() : tandrel::full::edition();
}

Identity identityOf (Edition edition)
{
    return edition == Edition::lite ? Identity { "Lumenor Tandrel Lite", "0.2.0", KX_lite_LV2_URI }
                                    : Identity { "Lumenor Tandrel", "0.3.0", KX_full_LV2_URI };
}

float hostValueOf (Format format, kx::ParamSpec const& setting, juce::RangedAudioParameter const& own, float plain)
{
    if (format == Format::vst3)
        return own.convertTo0to1 (plain);
    // The port's range is spread linearly: from -12 to 12, a plain -3 becomes 9 / 24 = 0.375.
    // Values outside the range are clamped to its ends.
    return juce::jlimit (0.0f, 1.0f, (plain - setting.min) / (setting.max - setting.min));
}

juce::String bundleOf (Plugin plugin)
{
    if (plugin.edition == Edition::lite)
        return plugin.format == Format::vst3 ? KX_lite_VST3_BUNDLE : KX_lite_LV2_BUNDLE;
    return plugin.format == Format::vst3 ? KX_full_VST3_BUNDLE : KX_full_LV2_BUNDLE;
}

void const* addressInLibrary (Plugin plugin)
{
    std::ifstream maps ("/proc/self/maps");
    // The path up to the bundle's folder and its end: one edition's name starts the other's.
    auto const bundle = bundleOf (plugin).toStdString() + "/";

    // Each line begins with its mapping's start and end in hex, joined by a dash where the parse
    // stops: 7f10a000-7f10b000 yields 0x7f10a000. The first line naming the bundle wins.
    for (std::string line; std::getline (maps, line);)
        if (line.find (bundle) != std::string::npos)
            return reinterpret_cast<void const*> (std::stoull (line, nullptr, 16));

    return nullptr;
}

std::unique_ptr<juce::PluginDescription> scan (Plugin plugin)
{
    juce::OwnedArray<juce::PluginDescription> found;
    formatFor (plugin.format).findAllTypesForFile (found, bundleOf (plugin));

    // Several descriptions count as a failure just as none does, so callers never get an arbitrary
    // pick.
    if (found.size() != 1)
        return nullptr;

    return std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0));
}

std::unique_ptr<juce::AudioPluginInstance> load (Plugin plugin, double sampleRate, int blockSize)
{
    auto const description = scan (plugin);

    if (description == nullptr)
        return nullptr;

    juce::String error;
    auto instance = formatFor (plugin.format).createInstanceFromDescription (*description, sampleRate, blockSize, error);

    // The test is marked failed but runs on, so the caller still has to handle the null.
    if (instance == nullptr)
        ADD_FAILURE() << nameOf (plugin) << ": " << error;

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

Instance::Instance (Plugin under, double sampleRate, int blockSize)
{
    // The call waits for the lambda, which makes capturing the arguments by reference sound. After
    // a failed load the pointer stays null: check the instance before using it.
    onMessageThread ([&] { plugin = load (under, sampleRate, blockSize); });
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
    // The buffer is also the plug-in's MIDI output, so events left from the last block would come
    // back as input.
    midi.clear();
    plugin->processBlock (buffer, midi);
}

} // namespace hosts
