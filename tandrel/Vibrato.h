#pragma once

#include "dsp/DelayLine.h"
#include "dsp/InnerBlock.h"
#include "dsp/Lfo.h"
#include "dsp/SwitchFade.h"

namespace tandrel
{

inline constexpr double VB_MAX = 0.02;  // largest delay swing, seconds

// The delayed sound alone, its delay moving so that the pitch rises and falls by DEPTH cents;
// RISE brings the depth up after the effect comes in and after every silence.
struct Vibrato : dsp::SwitchFade, dsp::Lfo
{
    dsp::LinePair line;     // bl, br and the newest position w
    double A = 0.0;         // delay swing, samples: the delay moves between 0 and 2 A
    double d = 0.0;         // delay at the end of the last block, samples
    double lvl = 1.0;       // rise level, 0 ... 1
    double quiet = 0.0;     // samples of silence counted
    double top = 0.0;       // largest swing, samples

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b, double targetRate) noexcept;

    double sum() const noexcept { return A + d + ph; }

    // Peak pitch deviation of the current swing, cents (0 when still).
    double cents (double fs) const noexcept;
};

} // namespace tandrel
