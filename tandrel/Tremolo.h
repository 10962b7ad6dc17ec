#pragma once

#include "dsp/InnerBlock.h"
#include "dsp/Lfo.h"
#include "dsp/SwitchFade.h"

namespace tandrel
{

// The level moves: Amp, Pan or Harmonic, each a set of gains for the bands below and above 800 Hz.
// For now the stage switches, fades and runs its LFO but passes its input unchanged.
struct Tremolo : dsp::SwitchFade, dsp::Lfo
{
    double dep = 0.0;                           // gliding depth, 0 ... 1
    double shp = 0.0;                           // gliding shape, percent
    double wA = 1.0, wP = 0.0, wH = 0.0;        // gliding weights of the three gain sets
    double us = 0.0;                            // the wave after shaping and edge smoothing
    double llo = 1.0, lhi = 1.0, rlo = 1.0, rhi = 1.0;  // band gains at the end of the last block
    double zl = 0.0, zr = 0.0;                  // band-split low-pass memories
    double a = 0.0;                             // band-split coefficient (800 Hz)

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b, double targetRate) noexcept;

    void settle() noexcept;
    double sum() const noexcept { return zl + zr + ph + us + llo + lhi + rlo + rhi; }
};

} // namespace tandrel
