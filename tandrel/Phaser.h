#pragma once

#include "dsp/Cached.h"
#include "dsp/EqualPower.h"
#include "dsp/InnerBlock.h"
#include "dsp/Lfo.h"
#include "dsp/Stereo.h"
#include "dsp/SwitchFade.h"

#include <array>

namespace tandrel
{

inline constexpr double PH_OCT = 2.0;       // octaves of sweep each way at DEPTH 100
inline constexpr double PH_STEREO = 0.25;   // the right corner's LFO runs this far ahead, cycles

// A chain of first-order all-pass stages sharing one corner that sweeps about CENTRE, blended with
// the plain sound by the phaser's own mix: half as many notches as stages, and FEEDBACK sharpening
// the peaks between them.
struct Phaser : dsp::SwitchFade, dsp::Lfo
{
    std::array<double, 12> zl {}, zr {};    // all-pass memories, left and right
    std::array<double, 4> wt {};            // blend weights after 4, 6, 8 and 12 stages
    double cen = 700.0;                     // gliding centre, Hz
    double dep = 0.0;                       // gliding depth, percent
    double fb = 0.0;                        // gliding feedback
    double dry = 1.0, wet = 0.0;
    double aL = 0.0, aR = 0.0;              // all-pass coefficients at the end of the last block
    double lastL = 0.0, lastR = 0.0;        // the chain's output one sample ago
    double fcL = 700.0, fcR = 700.0;        // corners at the end of the last block, Hz

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b, double targetRate) noexcept;

    void settle() noexcept;
    double sum() const noexcept { return lastL + lastR + zl[0] + zl[11] + zr[0] + zr[11] + aL + aR + ph; }

    // How long the loop rings with these settings: at the lowest corner of the sweep, where the
    // all-pass chain holds the sound longest.
    static double ringSeconds (float const* p) noexcept;

private:
    dsp::Cached<dsp::MixGains> mixGains;

    // One inner block's curves: the switch fade, the loop's feedback and input scale, the mix and
    // the all-pass coefficients, each moving in a straight line across the block.
    struct Sweep
    {
        dsp::InnerBlock const& b;
        dsp::Ramp fd, loop, scale, dryG, wetG;
        dsp::StereoRamp coef;
    };

    template <size_t S>
    void run (Sweep const& s) noexcept;
    void blend (Sweep const& s, std::array<double, 4> const& wt0, size_t groups) noexcept;
};

} // namespace tandrel
