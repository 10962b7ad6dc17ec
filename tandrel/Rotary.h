#pragma once

#include "dsp/Adaa.h"
#include "dsp/Biquad.h"
#include "dsp/DelayLine.h"
#include "dsp/InnerBlock.h"
#include "dsp/Oversampler.h"
#include "dsp/SwitchFade.h"

#include <array>

namespace tandrel
{

// One rotor of the cabinet: its speeds (turns per second), its inertia (time constants while
// speeding up and slowing down, s), its Doppler swing each way (ms), and how deep its level moves
// for a microphone distance d in percent: am - amDist d / 100.
struct Rotor
{
    double slow, fast, up, down, swingMs, am, amDist;
};

struct Cabinet
{
    double xover;       // between drum and horn, Hz
    Rotor horn, drum;
};

inline constexpr Cabinet RO { 800.0, { 0.8, 6.7, 0.35, 0.6, 0.58, 0.85, 0.5 }, { 0.67, 5.7, 2.0, 1.7, 0.25, 0.45, 0.25 } };

// The amplifier's delay, samples: four times the rate and back, and the antialiasing of its curve.
inline constexpr int RO_LATENCY = dsp::OS_LATENCY + dsp::ADAA_LATENCY;

// A rotating-speaker cabinet: the summed sides through a soft amplifier into one line, read by two
// microphones for a horn (above the crossover) and a drum (below) that turn opposite ways, each
// reading's delay, level and (for the horn) brightness following where its rotor faces. The
// change of speed is the sound: the horn follows the switch quickly, the drum heavily.
// The amplifier's curve works at four times the rate, so that DRIVE does not fold its overtones
// back into the sound; the RO_LATENCY samples that costs are in the board's delay while the Rotary
// is switched on, and the plain signal it fades against is kept as late.
struct Rotary : dsp::SwitchFade
{
    static constexpr int MAX = dsp::Oversampler::MAX;
    static constexpr int RING = 128;            // the plain signal's rings, a power of two above RO_LATENCY
    static_assert (RING > RO_LATENCY && (RING & (RING - 1)) == 0);

    dsp::DelayLine bm;                          // the amplifier's mono output
    int w = 0;
    dsp::Oversampler os;
    dsp::Adaa amp;
    std::array<double, RING> ringL {}, ringR {};
    int rp = 0;                                 // where the rings take the next sample
    int wait = 0;                               // samples before the fade may rise, after coming in
    double hA = 0.0, dA = 0.0;                  // horn and drum angle, turns
    double hS = 0.0, dS = 0.0;                  // horn and drum speed, turns per second
    double dist = 40.0;                         // gliding mic distance, percent
    double kd = 1.0;                            // gliding amplifier gain
    double gh = 1.0, gd = 1.0;                  // gliding horn and drum gains
    std::array<double, 4> dl {};                // Doppler delays: horn L, horn R, drum L, drum R
    std::array<double, 4> gn {};                // their levels
    std::array<double, 2> at {};                // horn tone coefficients, left and right
    dsp::Biquad hpC, lpC;                       // the crossover
    dsp::BiquadMemory hpL {}, hpR {}, lpL {}, lpR {};
    double tL = 0.0, tR = 0.0;                  // horn tone smoothers
    double dopH = 0.0, dopD = 0.0;              // Doppler swing each way, samples
    double fs = 48000.0;

    void start (double sampleRate);
    void clear() noexcept;

    // The amplifier's delay has just gone into the board's, or out of it: everything starts clean.
    // Come in while sound plays, the fade waits until the amplifier and the line hold sound.
    void restart (bool waitForSound) noexcept;

    // `in`: the board's delay holds the amplifier's. Without it the Rotary is not in the chain.
    void process (dsp::InnerBlock const& b, bool in) noexcept;

    // The rotors stop where they are (a runaway value anywhere stops the cabinet too).
    void stop() noexcept { hA = dA = hS = dS = 0.0; }

    void settle() noexcept;
    double sum() const noexcept;

private:
    // The input's mono sum goes through the amplifier into `driven`, the input itself into the
    // rings, and lateL, lateR get it back RO_LATENCY samples late.
    void drive (dsp::InnerBlock const& b, dsp::Ramp kd, dsp::Ramp mk) noexcept;

    std::array<double, MAX> lateL {}, lateR {}, driven {};
    std::array<double, 4 * MAX> wide {};
};

} // namespace tandrel
