/*
 * Builds a fresh table of the board's settings on each call. Two small helpers fill in the knobs
 * and the on/off switches, and the multiple-choice settings come from ParamSpec's own pick. Values
 * are described in the units the effects read, so a percentage runs to 100 and the effect divides
 * it by 100 itself.
 */
#include "FxParams.h"

namespace fxp
{
namespace
{

// Nothing here checks that def lies between min and max, so each row must see to it. A logarithmic
// mapping also needs min above zero, since zero has no logarithm: the rates start at 0.02 Hz or
// higher.
kx::ParamSpec knob (char const* id, juce::String const& name, float min, float max, float def,
                    char const* unit, int mapping)
{
    kx::ParamSpec s;
    s.id = id;
    s.name = name;
    s.kind = kx::ParamSpec::continuous;
    s.min = min;
    s.max = max;
    s.defaultValue = def;
    s.unit = unit;
    s.mappingCode = mapping;
    return s;
}

// Range, unit and mapping stay at what ParamSpec starts with; def is given as 0 or 1.
kx::ParamSpec toggle (char const* id, char const* name, float def)
{
    kx::ParamSpec s;
    s.id = id;
    s.name = name;
    s.kind = kx::ParamSpec::toggle;
    s.defaultValue = def;
    return s;
}

} // namespace

std::vector<kx::ParamSpec> list()
{
    using M = kx::ParamSpec::Mapping;
    // The sign lies outside ASCII, which a juce::String built from a plain char pointer expects,
    // so its bytes are decoded explicitly.
    auto const minus = juce::String::fromUTF8 ("\xe2\x88\x92"); // U+2212, as printed on the board

    // Rows must stand in the order of fxp::Pos: one moved here alone would be read as another
    // setting. FEEDBACK stops at 95 either way, which keeps the loop gain at 0.95, under one, so
    // the ringing dies away.
    return {
        knob ("ocSub1", "OCT " + minus + "1", 0, 100, 70, "%", M::linear),
        knob ("ocSub2", "OCT " + minus + "2", 0, 100, 0, "%", M::linear),
        knob ("ocUp", "OCT +1", 0, 100, 0, "%", M::linear),
        knob ("ocDry", "DRY", 0, 100, 100, "%", M::linear),

        knob ("phRate", "RATE", 0.02f, 10, 0.5f, "Hz", M::logarithmic),
        knob ("phDepth", "DEPTH", 0, 100, 60, "", M::linear),
        knob ("phCentre", "CENTRE", 100, 4000, 700, "Hz", M::logarithmic),
        knob ("phFeedback", "FEEDBACK", -95, 95, 30, "%", M::linear),
        knob ("phMix", "PHASE MIX", 0, 100, 50, "%", M::linear),

        knob ("flRate", "RATE", 0.02f, 10, 0.25f, "Hz", M::logarithmic),
        knob ("flDepth", "DEPTH", 0, 100, 70, "", M::linear),
        knob ("flManual", "MANUAL", 0.2f, 10, 2, "ms", M::time),
        knob ("flFeedback", "FEEDBACK", -95, 95, 50, "%", M::linear),
        knob ("flMix", "FLANGE MIX", 0, 100, 50, "%", M::linear),

        knob ("chRate", "RATE", 0.05f, 10, 0.5f, "Hz", M::logarithmic),
        knob ("chDepth", "DEPTH", 0, 100, 45, "%", M::linear),
        knob ("chTone", "TONE", 1000, 16000, 9000, "Hz", M::logarithmic),
        knob ("chMix", "CHORUS MIX", 0, 100, 45, "%", M::linear),

        knob ("vbRate", "RATE", 0.5f, 12, 5.5f, "Hz", M::logarithmic),
        knob ("vbDepth", "DEPTH", 0, 100, 30, "", M::linear),
        knob ("vbRise", "RISE", 0, 2000, 0, "ms", M::time),

        knob ("trRate", "RATE", 0.1f, 20, 5, "Hz", M::logarithmic),
        knob ("trDepth", "DEPTH", 0, 100, 60, "%", M::linear),
        knob ("trShape", "SHAPE", 0, 100, 0, "%", M::linear),

        knob ("roDrive", "DRIVE", 0, 100, 20, "%", M::linear),
        knob ("roBalance", "BALANCE", -100, 100, 0, "%", M::linear),
        knob ("roDist", "MIC DISTANCE", 0, 100, 40, "%", M::linear),

        knob ("tempo", "TEMPO", 40, 240, 120, "BPM", M::linear),
        knob ("mix", "MIX", 0, 100, 100, "%", M::linear),
        knob ("out", "OUTPUT", -24, 24, 0, "dB", M::decibel),

        kx::ParamSpec::pick ("phStages", "Stages", { "4", "6", "8", "12" }, 0),
        kx::ParamSpec::pick ("chMode", "Voices", { "Stereo", "Tri", "Dimension" }, 0),
        kx::ParamSpec::pick ("trType", "Type", { "Amp", "Pan", "Harmonic" }, 0),
        kx::ParamSpec::pick ("roSpeed", "Speed", { "Slow", "Fast", "Brake" }, 0),

        toggle ("ocOn", "Off", 0),
        toggle ("phOn", "Off", 0),
        toggle ("flOn", "Off", 0),
        toggle ("chOn", "Off", 1),
        toggle ("vbOn", "Off", 0),
        toggle ("trOn", "Off", 0),
        toggle ("roOn", "Off", 0),
        toggle ("sync", "Sync", 0),
        toggle ("bypass", "Bypass", 0),
    };
}

} // namespace fxp
