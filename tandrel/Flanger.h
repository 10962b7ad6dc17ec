#pragma once

#include "dsp/Cached.h"
#include "dsp/DelayLine.h"
#include "dsp/EqualPower.h"
#include "dsp/InnerBlock.h"
#include "dsp/Lfo.h"
#include "dsp/SwitchFade.h"

namespace tandrel
{

inline constexpr double FL_OCT = 2.0;       // octaves of sweep each way at DEPTH 100
inline constexpr double FL_STEREO = 0.25;   // the right delay's LFO runs this far ahead, cycles

// A very short moving delay against the sound itself, with a damped feedback loop: a comb of
// notches that sweeps about MANUAL, ringing as FEEDBACK rises.
struct Flanger : dsp::SwitchFade, dsp::Lfo
{
    dsp::LinePair line;                 // bl, br and the newest position w
    double man = 2.0;                   // gliding centre delay, ms
    double dep = 0.0;                   // gliding depth, percent
    double fb = 0.0;                    // gliding feedback
    double dry = 1.0, wet = 0.0;
    double dL = 100.0, dR = 100.0;      // delays at the end of the last block, samples
    double lpL = 0.0, lpR = 0.0;        // the loop's damping low-pass memories
    double damp = 0.0;                  // the damping coefficient (9 kHz)

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b, double targetRate) noexcept;

    void settle() noexcept;
    double sum() const noexcept { return lpL + lpR + dL + dR + ph + fb; }

    // How long the loop rings with these settings: at the longest delay of the sweep.
    static double ringSeconds (float const* p) noexcept;

private:
    dsp::Cached<dsp::MixGains> mixGains;
};

} // namespace tandrel
