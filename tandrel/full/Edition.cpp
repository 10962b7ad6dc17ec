#include "Edition.h"

#include "../Engine.h"
#include "../FxParams.h"

#include <KxWebFull.h>   // generated from the edition's page folder at build time

#include <array>

namespace tandrel::full
{
namespace
{

// What a host shows for each setting, in the board's order: the board prints "RATE" on four
// pedals, a host's automation list needs the pedal's name too. The face keeps the board's captions.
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
    return c;
}

} // namespace tandrel::full
