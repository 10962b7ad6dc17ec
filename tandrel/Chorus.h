#pragma once

#include "dsp/Cached.h"
#include "dsp/DelayLine.h"
#include "dsp/EqualPower.h"
#include "dsp/InnerBlock.h"
#include "dsp/Lfo.h"
#include "dsp/SwitchFade.h"

#include <array>

namespace tandrel
{

// One chorus voice: its LFO phase offsets (cycles), centre delay and level.
struct ChorusTap
{
    double offL, offR, ms, level;
};

// A chorus voicing: the delay swing each way at DEPTH 100 (ms) and three taps a side.
struct ChorusMode
{
    double swing;
    std::array<ChorusTap, 3> taps;
};

inline constexpr std::array<ChorusMode, 3> CH_MODES { {
    { 4.0, { { { 0.0, 0.5, 11.0, 1.0 }, { 0.5, 0.0, 11.0, 0.0 }, { 0.0, 0.5, 11.0, 0.0 } } } },                      // "Stereo"
    { 3.5, { { { 0.0, 0.5, 9.0, 0.6 }, { 1.0 / 3, 5.0 / 6, 14.0, 0.6 }, { 2.0 / 3, 1.0 / 6, 20.0, 0.6 } } } },       // "Tri"
    { 1.6, { { { 0.0, 0.25, 10.0, 0.72 }, { 0.5, 0.75, 10.0, 0.72 }, { 0.0, 0.25, 10.0, 0.0 } } } },                // "Dimension"
} };

// Copies of the sound a few milliseconds late, drifting in pitch, moving opposite ways left and
// right, darkened by a gentle low-pass and blended with the plain sound by the chorus's own mix.
struct Chorus : dsp::SwitchFade, dsp::Lfo
{
    dsp::LinePair line;                 // bl, br and the newest position w
    double swing = 0.0;                 // delay swing each way, samples
    std::array<double, 6> off {};       // LFO offsets: taps 1-3 left, then taps 1-3 right
    std::array<double, 6> cen {};       // centre delays, samples
    std::array<double, 3> g {};         // tap levels at the end of this block
    std::array<double, 3> g0 {};        // and of the last one
    std::array<double, 6> d {};         // tap delays at the end of the last block, samples
    std::array<double, 6> dn {};        // tap delays at the end of this block
    double a = 1.0;                     // tone low-pass coefficient
    double zl = 0.0, zr = 0.0;          // tone low-pass memories
    double dry = 1.0, wet = 0.0;

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b, double targetRate) noexcept;

    void settle() noexcept;             // tiny memories to rest
    double sum() const noexcept;        // the values the board's runaway check watches

private:
    struct Voices
    {
        dsp::InnerBlock const& b;
        std::array<size_t, 3> const& taps;      // the sounding taps, in order
        dsp::Ramp fd, tone, dryG, wetG;
    };

    // A turn of the LFO by a tap's offset, as its cosine and sine: the six sines of a block then
    // come from one sine and cosine of the phase.
    struct Turn
    {
        double c, s;
    };
    std::array<dsp::Cached<Turn>, 6> turn;
    dsp::Cached<dsp::MixGains> mixGains;
    dsp::Cached<double> toneCoeff;

    static constexpr int CHUNK = 32;    // samples of taps' reads held at a time

    template <size_t N>
    void sing (Voices const& v) noexcept;

    template <size_t N, typename Read>
    void readTaps (dsp::Stereo* wet, int n, int w, std::array<dsp::Stereo, N>& delay, std::array<dsp::Stereo, N> const& step,
                   std::array<double, N>& level, std::array<double, N> const& levelStep, Read read) const noexcept;

    // One sample's tone coefficient and its gains on the input and on the toned taps.
    struct Gains
    {
        double tone, dry, wet;
    };

    static dsp::Stereo blend (Voices const& v, int o, int n, dsp::Stereo const* wet, dsp::Stereo low) noexcept;
};

} // namespace tandrel
