#include "Edition.h"

#include "../Engine.h"
#include "../FxParams.h"

#include "../../Shared/vst3/KxPresetFormat.h"
#include "../../Shared/vst3/KxUserPresets.h"

#include <KxWebFull.h>   // generated from the edition's page folder at build time

#include <array>

namespace tandrel::full
{
namespace
{

// What a host shows for each setting, in the board's order: the board prints "RATE" on four
// pedals, a host's automation list needs the pedal's name too. The face keeps the board's captions.
constexpr char const* USER_PRESET_FOLDER = "Kexon Audio/Lumenor Tandrel/Presets";

constexpr std::array<char const*, fxp::count> HOST_NAMES {
    "Octave \xe2\x88\x92" "1", "Octave \xe2\x88\x92" "2", "Octave +1", "Octave Dry",
    "Phaser Rate", "Phaser Depth", "Phaser Centre", "Phaser Feedback", "Phaser Mix",
    "Flanger Rate", "Flanger Depth", "Flanger Manual", "Flanger Feedback", "Flanger Mix",
    "Chorus Rate", "Chorus Depth", "Chorus Tone", "Chorus Mix",
    "Vibrato Rate", "Vibrato Depth", "Vibrato Rise",
    "Tremolo Rate", "Tremolo Depth", "Tremolo Shape",
    "Rotary Drive", "Rotary Balance", "Rotary Mic Distance",
    "Tempo", "Mix", "Output",
    "Phaser Stages", "Chorus Voices", "Tremolo Type", "Rotary Speed",
    "Octave", "Phaser", "Flanger", "Chorus", "Vibrato", "Tremolo", "Rotary",
    "Tempo Sync", "Bypass",
};

} // namespace

kx::presetFormat::Parsed factoryPresets (kx::Config const& c)
{
    int size = 0;
    auto const* data = KxWebFull::getNamedResource ("presets_json", size);
    if (data == nullptr)
    {
        kx::presetFormat::Parsed missing;
        missing.error = "presets.json is not in the page's resource table";
        return missing;
    }
    return kx::presetFormat::parseSet (juce::String::fromUTF8 (data, size), c.params, c.bypassId);
}

kx::Config edition()
{
    kx::Config c;
    c.editorWidth = 1360;
    c.editorHeight = 800;

    c.params = fxp::list();
    for (size_t i = 0; i < c.params.size(); ++i)
        c.params[i].name = juce::String::fromUTF8 (HOST_NAMES[i]);

    c.engineBypass = true;   // the board glides its own `bypass` setting
    c.resourceNames = KxWebFull::namedResourceList;
    c.resourceCount = KxWebFull::namedResourceListSize;
    c.getResource = KxWebFull::getNamedResource;
    c.getResourceFilename = KxWebFull::getNamedResourceOriginalFilename;
    c.engineFactory = [] { return std::unique_ptr<kx::Engine> (std::make_unique<tandrel::Engine>()); };

    // The same file serves the page in the browser preview. The tests hold it to the format, so a
    // broken set can only come from a broken build: then the edition has no factory presets.
    static auto const presets = factoryPresets (c);
    jassert (presets.ok());
    c.factoryPresets = presets.presets;
    c.userPresetFolder = kx::UserPresets::folderFor (USER_PRESET_FOLDER);
    return c;
}

} // namespace tandrel::full
