#pragma once

#include "Chorus.h"
#include "FxSettings.h"
#include "Flanger.h"
#include "Octave.h"
#include "Phaser.h"
#include "Rotary.h"
#include "Tremolo.h"
#include "Vibrato.h"

#include "../Shared/vst3/KxFxFrame.h"
#include "../Shared/vst3/KxSpinLock.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace tandrel
{

// The full board: Octave -> Phaser -> Flanger -> Chorus -> Vibrato -> Tremolo -> Rotary, each with
// its own switch, run on the frame's cleaned sub-blocks in inner blocks of 32 samples. The frame
// keeps the untouched signal, the mix, the output level and the bypass; the board makes the chain,
// and eases its own output around the Octave's change of delay, which the frame then makes. It
// needs no framework: the plug-in's engine and the preview's module are both made of it.
class Board : public kx::fx::Frame
{
public:
    Board();

    // The longest tail ever reported, seconds: a loop that would ring longer is cut off there.
    static constexpr double TAIL_MAX = 5.0;

    // The values the page animates, in this order.
    static constexpr int REPORT_SIZE = 23;
    static constexpr std::array<char const*, REPORT_SIZE> REPORT_KEYS {
        "act", "chPh", "chSw", "flPh", "flL", "flR", "phPh", "phL", "phR", "trPh", "trL", "trR",
        "trU", "vbPh", "vbCt", "vbMs", "roHA", "roDA", "roHS", "roDS", "ocHz", "ocCl", "ocLv",
    };
    using Report = std::array<float, REPORT_SIZE>;

    // How long the sound goes on after the input stops, for these settings.
    double tailSeconds (float const* settings) const;

    // The latest values of the audio thread (message thread; the audio thread never waits for it).
    Report report();

    // Everything back to rest: lines silent, memories zero, every effect faded out.
    void clearAll() noexcept;

    // The effects whose switches (positions in the settings) a smaller edition holds off for good:
    // their lines are no longer kept filled to come in on sound. Called before the board runs.
    void leaveOut (std::initializer_list<int> switches) noexcept;

protected:
    void start() override;
    void reset() override;
    int latencyFor() override;
    int latencyOf() override { return wantedDelay(); }
    void run (double* L, double* R, int n) override;

private:
    static constexpr int INNER = dsp::INNER_MAX;

    void updateRates() noexcept;
    void followSong (int o, int m) noexcept;
    bool planEase (int n) noexcept;
    // The Octave's delay and the Rotary amplifier's add up; each is in while its switch is on.
    int wantedDelay() const noexcept
    {
        return (p[fxp::ocOn] > 0.5f ? ocLat : 0) + (p[fxp::roOn] > 0.5f ? RO_LATENCY : 0);
    }
    // Which of the two a delay of the frame holds.
    bool octaveIn (int delay) const noexcept { return ocLat > 0 && (delay == ocLat || delay == ocLat + RO_LATENCY); }
    bool rotaryIn (int delay) const noexcept { return delay == RO_LATENCY || delay == ocLat + RO_LATENCY; }
    bool octaveInCircuit() const noexcept { return octaveIn (lat); }
    bool rotaryInCircuit() const noexcept { return rotaryIn (lat); }
    // How long the board stays down after the frame has made a change to `delay`: while the
    // frame's dry lines refill and its gate comes back up.
    int holdFor (int delay) const noexcept { return delay + (int) std::ceil (0.004 * fs) + 256; }
    void checkRunaway() noexcept;
    void publish() noexcept;

    Octave octave;
    bool octaveLeftOut = false;     // its plain line need not be kept filled
    Phaser phaser;
    Flanger flanger;
    Chorus chorus;
    Vibrato vibrato;
    Tremolo tremolo;
    Rotary rotary;

    double kFull = 0.0, kc = 0.0;       // 20 ms glide over a whole inner block, and this block's
    double ksFull = 0.0, ks = 0.0;      // the same for 60 ms
    double fstep = 0.0;
    double rtPh = 0.5, rtFl = 0.25, rtCh = 0.6, rtVb = 5.5, rtTr = 5.0;

    // The Octave's change of delay, shared with the frame.
    int ocLat = 0;
    int latSeen = 0;
    int latAsk = 0;
    bool swReady = false;
    bool swAsked = false;
    int swHold = 0;
    double swG = 1.0;
    double swK[kx::fx::BLOCK] {};
    double spareL[INNER] {}, spareR[INNER] {};     // the Octave's plain copy while the Rotary's delay is in too

    // The values for the page: written by the audio thread when it gets the lock at once, published
    // by the message thread.
    Report pending {}, published {};
    bool fresh = false;
    kx::SpinLock reportLock;
};

} // namespace tandrel
