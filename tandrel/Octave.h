#pragma once

#include "dsp/DelayLine.h"
#include "dsp/InnerBlock.h"

namespace tandrel
{

// The octave below, two below and the octave above added to the plain sound, which is delayed by
// the board's latency so that it stays with them. Its plain line is always kept filled, and in
// circuit it also hands the frame the untouched signal from that line, so every path has sound the
// moment the delay is switched in.
//
// For now only the plain path is built ("DRY" alone, no voices, no pitch finder).
struct Octave
{
    dsp::LinePair plain;        // bl, br and the newest position w
    double dryG = 1.0;          // gliding gain of the plain sound
    bool primed = false;        // levels set to their targets since coming into circuit
    double hz = 0.0;            // pitch found, Hz (0 = none)
    double clar = 0.0;          // its clarity, 0 ... 1
    double lev = 0.0;           // level heard by the pitch finder

    void start (double fs);
    void clear() noexcept;

    // Coming into circuit: the octaves start on what the plain line already holds.
    void prime() noexcept;

    // Out of circuit: the input only goes into the line.
    void fill (dsp::InnerBlock const& b) noexcept { plain.push (b.L, b.R, b.m); }

    // In circuit, `lat` samples late: writes the untouched signal of these samples into dryL, dryR.
    void process (dsp::InnerBlock const& b, int lat, double* dryL, double* dryR) noexcept;

    void settle() noexcept {}
    double sum() const noexcept { return dryG; }
};

} // namespace tandrel
