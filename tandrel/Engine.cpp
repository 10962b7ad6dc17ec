#include "Engine.h"

#include "Sync.h"
#include "dsp/Glide.h"

#include <algorithm>
#include <cmath>

namespace tandrel
{
namespace
{

// The board's report, in the order the page reads it.
constexpr char const* REPORT_KEYS[] = {
    "act", "chPh", "chSw", "flPh", "flL", "flR", "phPh", "phL", "phR", "trPh", "trL", "trR",
    "trU", "vbPh", "vbCt", "vbMs", "roHA", "roDA", "roHS", "roDS", "ocHz", "ocCl", "ocLv",
};

void scale (double* L, double* R, double const* gain, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        L[i] *= gain[i];
        R[i] *= gain[i];
    }
}

} // namespace

Engine::Engine()
    : kx::fx::Processor (kx::fx::Layout { fxp::count, fxp::mix, fxp::out, fxp::bypass })
{
    static_assert (std::size (REPORT_KEYS) == REPORT_SIZE);
}

double Engine::tailSeconds (float const*) const
{
    return 0.5;
}

void Engine::start()
{
    kFull = kc = dsp::glideCoeff (INNER, 0.02, fs);
    ksFull = ks = dsp::glideCoeff (INNER, 0.06, fs);
    fstep = 0.0;

    ocLat = (int) std::lround (0.02 * fs);
    latSeen = 0;
    swReady = swAsked = false;
    swG = 1.0;
    latAsk = swHold = 0;

    rtCh = 0.6;
    rtFl = 0.25;
    rtPh = 0.5;
    rtTr = 5.0;
    rtVb = 5.5;

    octave.start (fs);
    phaser.start (fs);
    flanger.start (fs);
    chorus.start (fs);
    vibrato.start (fs);
    tremolo.start (fs);
    rotary.start (fs);
}

void Engine::clearAll() noexcept
{
    octave.clear();
    phaser.clear();
    flanger.clear();
    chorus.clear();
    vibrato.clear();
    tremolo.clear();
    rotary.clear();
}

void Engine::reset()
{
    // The same delay: a fresh start, or the frame's restart after bad output.
    if (lat == latSeen)
    {
        clearAll();
        return;
    }

    // The frame has made a change of delay: the lines keep their sound.
    int const before = latSeen;
    latSeen = lat;
    if (octaveInCircuit() && ! octaveIn (before))
        octave.ocPrime();
    if (rotaryInCircuit() != rotaryIn (before))
        rotary.restart (rotaryInCircuit() && swAsked);
    if (swAsked)
    {
        // Stay down while the frame's dry lines refill and its gate comes back up.
        swAsked = false;
        swHold = holdFor (lat);
    }
}

int Engine::latencyFor()
{
    int const want = wantedDelay();
    if (swReady)
        return latAsk;

    // The first question after start: the delay is simply there, with no easing.
    swReady = true;
    swAsked = false;
    latAsk = want;
    swG = 1.0;
    swHold = 0;
    return want;
}

void Engine::updateRates() noexcept
{
    double const tempo = host.hasBpm ? std::clamp (host.bpm, 20.0, 999.0) : (double) p[fxp::tempo];
    bool const sync = p[fxp::sync] > 0.5f;
    rtPh = targetRate (sync, tempo, p[fxp::phRate], RANGE.phaser);
    rtFl = targetRate (sync, tempo, p[fxp::flRate], RANGE.flanger);
    rtCh = targetRate (sync, tempo, p[fxp::chRate], RANGE.chorus);
    rtVb = targetRate (sync, tempo, p[fxp::vbRate], RANGE.vibrato);
    rtTr = targetRate (sync, tempo, p[fxp::trRate], RANGE.tremolo);
}

// The board's side of a change of delay: down over 10 ms while a change is wanted or being made,
// held down until the frame has refilled, then up over 10 ms. Fills swK; false when not easing.
bool Engine::planEase (int n) noexcept
{
    int const want = wantedDelay();

    // Asked for a delay the frame already has (the switch went back before the frame acted): no
    // change will come, so take it as made rather than wait for it.
    if (swAsked && latAsk == lat)
    {
        swAsked = false;
        swHold = holdFor (lat);
    }

    if (swHold > 0 && ! swAsked)
        swHold -= n;
    bool const down = want != latAsk || swAsked || swHold > 0;
    if (! down && swG >= 1.0)
        return false;

    double const step = 1.0 / (0.01 * fs);
    for (int i = 0; i < n; ++i)
    {
        swG = down ? std::max (0.0, swG - step) : std::min (1.0, swG + step);
        swK[i] = dsp::ease (swG);
    }
    return true;
}

void Engine::run (double* L, double* R, int n)
{
    updateRates();
    bool const easing = planEase (n);

    for (int o = 0; o < n; o += INNER)
    {
        int const m = std::min (INNER, n - o);
        kc = m == INNER ? kFull : dsp::glideCoeff (m, 0.02, fs);
        ks = m == INNER ? ksFull : dsp::glideCoeff (m, 0.06, fs);
        fstep = m / (0.02 * fs);
        dsp::InnerBlock const b { L + o, R + o, m, kc, ks, fstep, fs, p };

        // The Octave's plain copy is the untouched signal only while its delay is the whole delay.
        if (octaveInCircuit())
            octave.process (b, ocLat, rotaryInCircuit() ? spareL : dryL + o, rotaryInCircuit() ? spareR : dryR + o);
        else
            octave.fill (b);

        // What leaves the Octave is eased, so the lines after it hold silence between two smooth
        // fades rather than the jump in time.
        if (easing)
            scale (L + o, R + o, swK + o, m);

        phaser.process (b, rtPh);
        flanger.process (b, rtFl);
        chorus.process (b, rtCh);
        vibrato.process (b, rtVb);
        tremolo.process (b, rtTr);
        rotary.process (b, rotaryInCircuit());
    }

    // ... and what the effects after it still sound fades with it.
    if (easing)
        scale (L, R, swK, n);

    int const want = wantedDelay();
    if (swG == 0.0 && want != latAsk)
    {
        latAsk = want;
        swAsked = true;
    }

    checkRunaway();
    publish();
}

// Tiny memories are put to rest; a state that is not a number, or has run away, clears the board.
void Engine::checkRunaway() noexcept
{
    double sum = 0.0;
    if (octaveInCircuit())
    {
        octave.settle();
        sum += octave.sum();
    }
    if (phaser.sounding())
    {
        phaser.settle();
        sum += phaser.sum();
    }
    if (flanger.sounding())
    {
        flanger.settle();
        sum += flanger.sum();
    }
    if (chorus.sounding())
    {
        chorus.settle();
        sum += chorus.sum();
    }
    if (vibrato.sounding())
        sum += vibrato.sum();
    if (tremolo.sounding())
    {
        tremolo.settle();
        sum += tremolo.sum();
    }
    if (rotary.sounding())
    {
        rotary.settle();
        sum += rotary.sum();
    }

    if (! (std::abs (sum) < 1e12))
    {
        rotary.stop();
        clearAll();
    }
}

void Engine::publish() noexcept
{
    juce::SpinLock::ScopedTryLockType const lock (reportLock);
    if (! lock.isLocked())
        return;     // the page is reading: this block's values are dropped

    bool const in = octaveInCircuit();
    int const act = (in ? 1 : 0) | (phaser.sounding() ? 2 : 0) | (flanger.sounding() ? 4 : 0)
                  | (chorus.sounding() ? 8 : 0) | (vibrato.sounding() ? 16 : 0) | (tremolo.sounding() ? 32 : 0)
                  | (rotary.sounding() ? 64 : 0);
    double const toMs = 1000.0 / fs;

    double const values[REPORT_SIZE] = {
        (double) act,
        chorus.ph, chorus.swing * toMs,
        flanger.ph, flanger.dL * toMs, flanger.dR * toMs,
        phaser.ph, phaser.fcL, phaser.fcR,
        tremolo.ph, tremolo.llo, tremolo.rlo, tremolo.us,
        vibrato.ph, vibrato.cents (fs), vibrato.A * toMs,
        rotary.hA, rotary.dA, rotary.hS, rotary.dS,
        in ? octave.pitch.hz : 0.0, in ? octave.pitch.clar : 0.0, in ? octave.pitch.lev : 0.0,
    };
    for (size_t i = 0; i < pending.size(); ++i)
        pending[i] = (float) values[i];
    fresh = true;
}

void Engine::extra (juce::DynamicObject& out)
{
    {
        juce::SpinLock::ScopedLockType const lock (reportLock);
        if (fresh)
        {
            published = pending;
            fresh = false;
        }
    }

    out.setProperty (REPORT_KEYS[0], (int) published[0]);
    for (size_t i = 1; i < published.size(); ++i)
        out.setProperty (REPORT_KEYS[i], (double) published[i]);
}

} // namespace tandrel
