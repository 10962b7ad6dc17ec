#pragma once

#include "dsp/Biquad.h"
#include "dsp/DelayLine.h"
#include "dsp/InnerBlock.h"
#include "dsp/PitchFinder.h"

#include <array>
#include <vector>

namespace tandrel
{

// A pitch shifter's voicing: its pitch as a ratio of the input's, and its grain length.
struct OcVoicing
{
    double ratio, ms;
};

// The octave below, two below and the octave above.
inline constexpr std::array<OcVoicing, 3> OC_VOICES { { { 0.5, 32.0 }, { 0.25, 24.0 }, { 2.0, 16.0 } } };

inline constexpr double OC_WANDER = 12.5;   // how far a head may wander from where it starts, ms

// One pitch shifter: two read heads on one line, taking turns. Each head's delay changes by `inc`
// per sample, so it reads at the voice's ratio; while one sounds the other fades out, jumps and
// fades in again half a grain later.
struct OcVoice
{
    double inc = 0.0;       // how much a head's delay grows per sample: 1 - ratio
    double tg = 1.0;        // grain length, samples
    double dph = 1.0;       // grain phase step per sample
    double S = 0.0;         // the proper starting delay of a head
    double ph = 0.0;        // grain phase, 0 <= ph < 1
    double dA = 0.0, dB = 0.0;  // delays of heads A and B, samples
    double lvl = 0.0;       // gliding level

    void setup (OcVoicing voicing, double fs) noexcept;
    void rest() noexcept;

    // Where a head starts its next grain: a whole number of periods `per` from the head that is
    // playing, as near to S as that allows, so both heads read the same wave; S with no period.
    double ocJump (double other, double per) const noexcept;
};

// The octave below, two below and the octave above added to the plain sound, which is delayed by
// the board's latency so that it stays with them. Its plain line is always kept filled, and in
// circuit it also hands the frame the untouched signal from that line, so every path has sound the
// moment the delay is switched in.
struct Octave
{
    dsp::LinePair plain;            // bl, br and the newest position w
    dsp::DelayLine ul, ur;          // the input low-passed for the octave above, written at plain.w
    int hi = 0;                     // the largest delay a head may take
    dsp::Biquad aa1, aa2;           // together a fourth-order Butterworth low-pass at fs / 5
    dsp::BiquadMemory zl1 {}, zl2 {}, zr1 {}, zr2 {};
    dsp::PitchFinder pitch;
    std::array<OcVoice, 3> sh;      // in the order of OC_VOICES
    std::vector<float> win;         // the heads' crossfade window, sin^2 over one grain
    double dryG = 1.0;              // gliding gain of the plain sound
    bool primed = false;            // levels set to their targets since coming into circuit
    double fs = 48000.0;

    void start (double sampleRate);
    void clear() noexcept;

    // Coming into circuit: the filtered lines and the pitch finder are refilled from what the plain
    // line already holds, so the octaves start on sound with the note known.
    void ocPrime() noexcept;

    // Out of circuit: the input only goes into the line.
    void fill (dsp::InnerBlock const& b) noexcept { plain.push (b.L, b.R, b.m); }

    // In circuit, `lat` samples late: writes the untouched signal of these samples into dryL, dryR.
    void process (dsp::InnerBlock const& b, int lat, double* dryL, double* dryR) noexcept;

    void settle() noexcept;
    double sum() const noexcept;

private:
    void sing (OcVoice& v, dsp::DelayLine const& lineL, dsp::DelayLine const& lineR, dsp::InnerBlock const& b,
               int w0, double l0) noexcept;
};

} // namespace tandrel
