#include "Board.h"

#include "Sync.h"
#include "dsp/Glide.h"

#include <algorithm>
#include <cmath>

namespace tandrel
{
namespace
{

// How long the sound stays in each delay line at most, as the effects size them in their start:
// what the effects without a loop go on sounding once the input stops.
constexpr double OC_LINE_SECONDS = 0.12;
constexpr double CH_LINE_SECONDS = 0.032;
constexpr double VB_LINE_SECONDS = 0.044;
constexpr double RO_LINE_SECONDS = 0.004;

void scale (double* L, double* R, double const* gain, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        L[i] *= gain[i];
        R[i] *= gain[i];
    }
}

} // namespace

Board::Board()
    : kx::fx::Frame (kx::fx::Layout { fxp::count, fxp::mix, fxp::out, fxp::bypass })
{
}

// How long the sound goes on after the input stops: the longest ring of the effects that are on,
// their loops to -90 dB and their lines emptied, held to TAIL_MAX so that no host waits for ever.
double Board::tailSeconds (float const* s) const
{
    if (s == nullptr)
        return TAIL_MAX;
    auto const on = [s] (int pos) { return s[pos] > 0.5f; };

    double tail = 0.0;
    if (on (fxp::ocOn))
        tail = std::max (tail, OC_LINE_SECONDS);
    if (on (fxp::phOn))
        tail = std::max (tail, Phaser::ringSeconds (s));
    if (on (fxp::flOn))
        tail = std::max (tail, Flanger::ringSeconds (s));
    if (on (fxp::chOn))
        tail = std::max (tail, CH_LINE_SECONDS);
    if (on (fxp::vbOn))
        tail = std::max (tail, VB_LINE_SECONDS);
    if (on (fxp::roOn))
        tail = std::max (tail, RO_LINE_SECONDS);
    return std::isfinite (tail) ? std::min (tail, TAIL_MAX) : TAIL_MAX;
}

void Board::start()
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

void Board::clearAll() noexcept
{
    octave.clear();
    phaser.clear();
    flanger.clear();
    chorus.clear();
    vibrato.clear();
    tremolo.clear();
    rotary.clear();
}

void Board::reset()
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

void Board::leaveOut (std::initializer_list<int> switches) noexcept
{
    for (int s : switches)
    {
        if (s == fxp::ocOn) octaveLeftOut = true;
        if (s == fxp::flOn) flanger.leftOut = true;
        if (s == fxp::vbOn) vibrato.leftOut = true;
    }
}

int Board::latencyFor()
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

void Board::updateRates() noexcept
{
    double const tempo = host.hasBpm ? std::clamp (host.bpm, 20.0, 999.0) : (double) p[fxp::tempo];
    bool const sync = p[fxp::sync] > 0.5f;
    rtPh = targetRate (sync, tempo, p[fxp::phRate], RANGE.phaser);
    rtFl = targetRate (sync, tempo, p[fxp::flRate], RANGE.flanger);
    rtCh = targetRate (sync, tempo, p[fxp::chRate], RANGE.chorus);
    rtVb = targetRate (sync, tempo, p[fxp::vbRate], RANGE.vibrato);
    rtTr = targetRate (sync, tempo, p[fxp::trRate], RANGE.tremolo);

    phaser.song.beats = cycleBeats (sync, tempo, p[fxp::phRate], RANGE.phaser);
    flanger.song.beats = cycleBeats (sync, tempo, p[fxp::flRate], RANGE.flanger);
    chorus.song.beats = cycleBeats (sync, tempo, p[fxp::chRate], RANGE.chorus);
    vibrato.song.beats = cycleBeats (sync, tempo, p[fxp::vbRate], RANGE.vibrato);
    tremolo.song.beats = cycleBeats (sync, tempo, p[fxp::trRate], RANGE.tremolo);
}

// While the host plays with a position, each synced LFO follows the song: at the end of the inner
// block o ... o + m, taken back by the Octave's delay, since the effects after it work on sound
// that is that late. An effect coming in from silence takes the song's phase at once.
void Board::followSong (int o, int m) noexcept
{
    bool const playing = host.playing && host.hasPosition;
    double const late = octaveInCircuit() ? ocLat : 0;
    double const qn = host.ppq + (o + m - late) / fs * host.bpm / 60.0;
    double const pull = playing ? 1.0 - std::exp (-m / (SongPhase::SECONDS * fs)) : 1.0;

    auto const lock = [&] (auto& fx)
    {
        auto& s = fx.song;
        s.on = playing && s.beats > 0.0;
        s.cycles = s.on ? qn / s.beats : 0.0;
        s.pull = pull;
        if (fx.fade == 0.0)
            fx.held = false;
    };
    lock (phaser);
    lock (flanger);
    lock (chorus);
    lock (vibrato);
    lock (tremolo);
}

// The board's side of a change of delay: down over 10 ms while a change is wanted or being made,
// held down until the frame has refilled, then up over 10 ms. Fills swK; false when not easing.
bool Board::planEase (int n) noexcept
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

void Board::run (double* L, double* R, int n)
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
        followSong (o, m);

        // The Octave's plain copy is the untouched signal only while its delay is the whole delay.
        if (octaveInCircuit())
            octave.process (b, ocLat, rotaryInCircuit() ? spareL : dryL + o, rotaryInCircuit() ? spareR : dryR + o);
        else if (! octaveLeftOut)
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
void Board::checkRunaway() noexcept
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

void Board::publish() noexcept
{
    if (! reportLock.tryTake())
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
    reportLock.release();
}

Board::Report Board::report()
{
    reportLock.take();
    if (fresh)
    {
        published = pending;
        fresh = false;
    }
    reportLock.release();
    return published;
}

} // namespace tandrel
