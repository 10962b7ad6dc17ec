#pragma once

#include "dsp/DelayLine.h"
#include "dsp/InnerBlock.h"
#include "dsp/SwitchFade.h"

#include <array>

namespace tandrel
{

// A rotating-speaker cabinet: the summed sides through a soft amplifier into one line, read by two
// microphones for a horn and a drum that turn opposite ways. For now the stage keeps its line
// filled, switches and fades, but passes its input unchanged and the rotors stand still.
struct Rotary : dsp::SwitchFade
{
    dsp::DelayLine bm;                          // the amplifier's mono output
    int w = 0;
    double hA = 0.0, dA = 0.0;                  // horn and drum angle, turns
    double hS = 0.0, dS = 0.0;                  // horn and drum speed, turns per second
    double dist = 40.0;                         // gliding mic distance, percent
    double kd = 1.0;                            // gliding amplifier gain
    double gh = 1.0, gd = 1.0;                  // gliding horn and drum gains
    std::array<double, 4> dl {};                // Doppler delays: horn L, horn R, drum L, drum R
    std::array<double, 4> gn {};                // their levels
    std::array<double, 2> at {};                // horn tone coefficients, left and right
    std::array<double, 2> hpL {}, hpR {}, lpL {}, lpR {};  // crossover memories
    double tL = 0.0, tR = 0.0;                  // horn tone smoothers

    void start (double fs);
    void clear() noexcept;
    void process (dsp::InnerBlock const& b) noexcept;

    // The rotors stop where they are (a runaway value anywhere stops the cabinet too).
    void stop() noexcept { hA = dA = hS = dS = 0.0; }

    void settle() noexcept;
    double sum() const noexcept;
};

} // namespace tandrel
