#pragma once

#include "dsp/Cached.h"
#include "dsp/InnerBlock.h"
#include "dsp/Lfo.h"
#include "dsp/Stereo.h"
#include "dsp/SwitchFade.h"

namespace tandrel
{

inline constexpr double TR_XOVER = 800.0;   // the band split, Hz
inline constexpr double TR_EDGE = 0.001;    // the wave's edges are held to about this, seconds
inline constexpr double TR_SHAPE = 20.0;    // how square the wave gets at SHAPE 100

// The level moves: Amp, Pan or Harmonic, each a set of gains for the bands below and above 800 Hz.
// The two bands always add up to the input again, so equal gains colour nothing; a change of type
// blends one set of gains into the next.
struct Tremolo : dsp::SwitchFade, dsp::Lfo
{
    double dep = 0.0;                           // gliding depth, 0 ... 1
    double shp = 0.0;                           // gliding shape, percent
    double wA = 1.0, wP = 0.0, wH = 0.0;        // gliding weights of the three gain sets
    double us = 0.0;                            // the wave after shaping and edge smoothing
    double llo = 1.0, lhi = 1.0, rlo = 1.0, rhi = 1.0;  // band gains at the end of the last block
    double zl = 0.0, zr = 0.0;                  // band-split low-pass memories
    double a = 0.0;                             // band-split coefficient

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b, double targetRate) noexcept;

    void settle() noexcept;
    double sum() const noexcept { return zl + zr + ph + us + llo + lhi + rlo + rhi; }

private:
    dsp::Cached<double> squareTop, edgeStep;    // tanh of the shape's steepness; the edge smoother's step

    void split (dsp::InnerBlock const& b, dsp::Ramp fd, dsp::Stereo lo0, dsp::Stereo hi0, dsp::Stereo lo1, dsp::Stereo hi1) noexcept;
};

} // namespace tandrel
