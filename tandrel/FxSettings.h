#pragma once

#include <array>

// The full board's settings: one list, in a fixed order, as plain data that needs no framework.
// The board reads its settings array by these positions, never by id; the host parameters
// (FxParams.h) and the preview's module are both made from this table.
namespace fxp
{

enum Pos : int
{
    ocSub1, ocSub2, ocUp, ocDry,
    phRate, phDepth, phCentre, phFeedback, phMix,
    flRate, flDepth, flManual, flFeedback, flMix,
    chRate, chDepth, chTone, chMix,
    vbRate, vbDepth, vbRise,
    trRate, trDepth, trShape,
    roDrive, roBalance, roDist,
    tempo, mix, out,
    phStages, chMode, trType, roSpeed,
    ocOn, phOn, flOn, chOn, vbOn, trOn, roOn,
    sync, bypass,
    count
};

static_assert (count == 43);

// How a setting's range is spread over a control's travel.
enum class Spread : int { linear, logarithmic, time, decibel };

enum class Kind : int { knob, pick, toggle };

// One setting: a knob has its range, default, unit and spread; a pick its labels (its value is the
// index of one, 0 at first); a toggle is 0 or 1.
struct Setting
{
    char const* id;
    char const* name;               // UTF-8
    Kind kind;
    float min, max, def;
    char const* unit;
    Spread spread;
    std::array<char const*, 4> labels;
    int labelCount;

    static constexpr Setting knob (char const* id, char const* name, float min, float max, float def,
                                   char const* unit, Spread spread)
    {
        return { id, name, Kind::knob, min, max, def, unit, spread, {}, 0 };
    }

    static constexpr Setting pick (char const* id, char const* name, std::array<char const*, 4> labels, int count)
    {
        return { id, name, Kind::pick, 0.0f, (float) (count - 1), 0.0f, "", Spread::linear, labels, count };
    }

    static constexpr Setting toggle (char const* id, char const* name, float def)
    {
        return { id, name, Kind::toggle, 0.0f, 1.0f, def, "", Spread::linear, {}, 0 };
    }
};

#define KX_MINUS "\xe2\x88\x92"   // U+2212, as printed on the board

inline constexpr std::array<Setting, count> SETTINGS {
    Setting::knob ("ocSub1", "OCT " KX_MINUS "1", 0, 100, 70, "%", Spread::linear),
    Setting::knob ("ocSub2", "OCT " KX_MINUS "2", 0, 100, 0, "%", Spread::linear),
    Setting::knob ("ocUp", "OCT +1", 0, 100, 0, "%", Spread::linear),
    Setting::knob ("ocDry", "DRY", 0, 100, 100, "%", Spread::linear),

    Setting::knob ("phRate", "RATE", 0.02f, 10, 0.5f, "Hz", Spread::logarithmic),
    Setting::knob ("phDepth", "DEPTH", 0, 100, 60, "", Spread::linear),
    Setting::knob ("phCentre", "CENTRE", 100, 4000, 700, "Hz", Spread::logarithmic),
    Setting::knob ("phFeedback", "FEEDBACK", -95, 95, 30, "%", Spread::linear),
    Setting::knob ("phMix", "PHASE MIX", 0, 100, 50, "%", Spread::linear),

    Setting::knob ("flRate", "RATE", 0.02f, 10, 0.25f, "Hz", Spread::logarithmic),
    Setting::knob ("flDepth", "DEPTH", 0, 100, 70, "", Spread::linear),
    Setting::knob ("flManual", "MANUAL", 0.2f, 10, 2, "ms", Spread::time),
    Setting::knob ("flFeedback", "FEEDBACK", -95, 95, 50, "%", Spread::linear),
    Setting::knob ("flMix", "FLANGE MIX", 0, 100, 50, "%", Spread::linear),

    Setting::knob ("chRate", "RATE", 0.05f, 10, 0.5f, "Hz", Spread::logarithmic),
    Setting::knob ("chDepth", "DEPTH", 0, 100, 45, "%", Spread::linear),
    Setting::knob ("chTone", "TONE", 1000, 16000, 9000, "Hz", Spread::logarithmic),
    Setting::knob ("chMix", "CHORUS MIX", 0, 100, 45, "%", Spread::linear),

    Setting::knob ("vbRate", "RATE", 0.5f, 12, 5.5f, "Hz", Spread::logarithmic),
    Setting::knob ("vbDepth", "DEPTH", 0, 100, 30, "", Spread::linear),
    Setting::knob ("vbRise", "RISE", 0, 2000, 0, "ms", Spread::time),

    Setting::knob ("trRate", "RATE", 0.1f, 20, 5, "Hz", Spread::logarithmic),
    Setting::knob ("trDepth", "DEPTH", 0, 100, 60, "%", Spread::linear),
    Setting::knob ("trShape", "SHAPE", 0, 100, 0, "%", Spread::linear),

    Setting::knob ("roDrive", "DRIVE", 0, 100, 20, "%", Spread::linear),
    Setting::knob ("roBalance", "BALANCE", -100, 100, 0, "%", Spread::linear),
    Setting::knob ("roDist", "MIC DISTANCE", 0, 100, 40, "%", Spread::linear),

    Setting::knob ("tempo", "TEMPO", 40, 240, 120, "BPM", Spread::linear),
    Setting::knob ("mix", "MIX", 0, 100, 100, "%", Spread::linear),
    Setting::knob ("out", "OUTPUT", -24, 24, 0, "dB", Spread::decibel),

    Setting::pick ("phStages", "Stages", { "4", "6", "8", "12" }, 4),
    Setting::pick ("chMode", "Voices", { "Stereo", "Tri", "Dimension" }, 3),
    Setting::pick ("trType", "Type", { "Amp", "Pan", "Harmonic" }, 3),
    Setting::pick ("roSpeed", "Speed", { "Slow", "Fast", "Brake" }, 3),

    Setting::toggle ("ocOn", "Off", 0),
    Setting::toggle ("phOn", "Off", 0),
    Setting::toggle ("flOn", "Off", 0),
    Setting::toggle ("chOn", "Off", 1),
    Setting::toggle ("vbOn", "Off", 0),
    Setting::toggle ("trOn", "Off", 0),
    Setting::toggle ("roOn", "Off", 0),
    Setting::toggle ("sync", "Sync", 0),
    Setting::toggle ("bypass", "Bypass", 0),
};

#undef KX_MINUS

} // namespace fxp
