#include "BoardRig.h"

#include "tandrel/Sync.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace boardtest;

// At 120 BPM the note values give 0.125, 0.25, 0.5, 1, 2, 4, 6, 8, 12 and 16 Hz.
TEST (Sync, DivIndexPicksTheNearestNoteValueInsideTheBand)
{
    struct Case { double hz, lo, hi; int expected; };
    Case const cases[] = {
        { 0.5, 0.02, 10, 2 },       // exactly one bar
        { 0.7, 0.02, 10, 2 },       // 0.5 Hz (error 0.336) beats 1 Hz (error 0.357)
        { 5.0, 0.02, 10, 6 },       // 6 Hz (error 0.182) beats 4 Hz (0.223)
        { 11.0, 0.02, 10, 7 },      // 12 Hz is above the band: 8 Hz
        { 11.0, 0.1, 20, 8 },       // ... but inside the tremolo's: 12 Hz
        { 12.0, 0.5, 11.99, 8 },    // the band's top is taken with a tolerance of 0.1 %
        { 12.0, 0.5, 11.98, 7 },    // ... and no more
        { 50.0, 40, 60, -1 },       // no note value in the band
    };
    for (auto const& c : cases)
        EXPECT_EQ (tandrel::divIndex (120.0, c.hz, c.lo, c.hi), c.expected) << c.hz << " Hz in " << c.lo << "..." << c.hi;
}

// The chorus comes in with its rate set to its target, so after 0.1 s its phase is rate / 10.
TEST (Sync, RatesFollowTheHostTempoWithinTwentyTo999BpmOrTheTempoSetting)
{
    struct Case { bool sync, hasBpm; double bpm; float tempo, knob; double rate; char const* why; };
    Case const cases[] = {
        { false, true, 120, 120, 0.5f, 0.5, "free rate" },
        { true, true, 10, 120, 0.5f, 2.0 / 3.0, "10 BPM is taken as 20: 1/8 note" },
        { true, true, 2000, 120, 1.0f, 999.0 / 60.0 / 16.0, "2000 BPM is taken as 999: 4 bars" },
        { true, false, 120, 90, 0.5f, 0.375, "no host tempo: 90 BPM from the setting, 1 bar" },
    };
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::chOn, 1 }, { fxp::sync, c.sync ? 1.0f : 0.0f }, { fxp::tempo, c.tempo }, { fxp::chRate, c.knob } });
        rig.host.hasBpm = c.hasBpm;
        rig.host.bpm = c.bpm;
        rig.play (tone (440, 4800));
        EXPECT_NEAR (rig.value ("chPh"), c.rate * 0.1, 1e-6) << c.why;
    }
}

// A host playing at `bpm` (120 unless given) from `ppq`, as the shell hands it to the board.
kx::HostInfo playingAt (double ppq, double bpm = 120.0)
{
    kx::HostInfo h;
    h.hasBpm = h.playing = h.hasPosition = true;
    h.bpm = bpm;
    h.ppq = ppq;
    return h;
}

double cyclesApart (double a, double b)
{
    double const d = std::fmod (std::abs (a - b), 1.0);
    return std::min (d, 1.0 - d);
}

// With sync on and the host playing with a position, a synced LFO is where the song says from its
// first block: the phase is the song position in cycles of its note value, the song moving on at
// the host's tempo through the block's sub-blocks. Without a lock it runs on from 0 at its rate.
TEST (Sync, SyncedPhasesFollowTheSongWhileTheHostPlays)
{
    struct Case { int on, knob; float hz; char const* key; double beats; bool sync, playing, position; double bpm = 120.0; };
    Case const cases[] = {
        { fxp::trOn, fxp::trRate, 4.0f, "trPh", 0.5, true, true, true },        // 1/8
        { fxp::phOn, fxp::phRate, 0.5f, "phPh", 4.0, true, true, true },        // 1 bar
        { fxp::flOn, fxp::flRate, 0.25f, "flPh", 8.0, true, true, true },       // 2 bars
        { fxp::chOn, fxp::chRate, 1.0f, "chPh", 2.0, true, true, true },        // 1/2
        { fxp::vbOn, fxp::vbRate, 6.0f, "vbPh", 1.0 / 3.0, true, true, true },  // 1/8 triplet
        { fxp::trOn, fxp::trRate, 4.0f, "trPh", 0.0, false, true, true },       // free: sync off
        { fxp::trOn, fxp::trRate, 4.0f, "trPh", 0.0, true, false, true },       // free: stopped
        { fxp::trOn, fxp::trRate, 4.0f, "trPh", 0.0, true, true, false },       // free: no position
        // Other tempos: 1/8 at 150 BPM is 5 Hz, 1 bar at 90 BPM 0.375 Hz, 1/8 at 97 BPM 3.2333 Hz.
        { fxp::trOn, fxp::trRate, 5.0f, "trPh", 0.5, true, true, true, 150.0 },
        { fxp::phOn, fxp::phRate, 0.375f, "phPh", 4.0, true, true, true, 90.0 },
        { fxp::trOn, fxp::trRate, 3.2333f, "trPh", 0.5, true, true, true, 97.0 },
    };
    double const start = 37.3;      // quarter notes into the song
    for (auto const& c : cases)
    {
        Rig rig ({ { c.on, 1 }, { c.knob, c.hz }, { fxp::sync, c.sync ? 1.0f : 0.0f } });
        rig.host = playingAt (start, c.bpm);
        rig.host.playing = c.playing;
        rig.host.hasPosition = c.position;
        rig.play (silence (480), 480);
        double const song = start + 480 / FS * c.bpm / 60.0;
        double const expected = c.beats > 0.0 ? song / c.beats : c.hz * 480 / FS;
        EXPECT_LT (cyclesApart (rig.value (c.key), expected), 1e-6) << c.key << " sync " << c.sync << " playing "
                                                                     << c.playing << " position " << c.position
                                                                     << " at " << c.bpm << " BPM";
    }
}

// Plays n silent samples in blocks of 32 as a host playing at 120 BPM from `song`, which moves on.
void playSong (Rig& rig, int n, double& song)
{
    for (int i = 0; i < n; i += 32)
    {
        rig.host = playingAt (song);
        rig.play (silence (32), 32);
        song += 2.0 * 32 / FS;
    }
}

// A jump of the song is followed the shorter way round, approached with a 15 ms time constant.
TEST (Sync, AJumpOfTheSongIsFollowedTheShorterWayIn15Ms)
{
    Rig rig ({ { fxp::trOn, 1 }, { fxp::trRate, 4.0f }, { fxp::sync, 1.0f } });     // 1/8: 0.5 beats a cycle
    double song = 0.0;
    playSong (rig, 9600, song);
    ASSERT_LT (cyclesApart (rig.value ("trPh"), song / 0.5), 1e-6);

    // 0.4 beats on is 0.8 cycles ahead: the shorter way is 0.2 cycles back.
    song += 0.4;
    double const before = rig.value ("trPh");
    playSong (rig, 32, song);
    double const step = rig.value ("trPh") - before;
    EXPECT_LT (step - std::round (step), 0.0) << "it moved back";

    // After 15 ms the error left is a share e^-1 of the 0.2 cycles.
    playSong (rig, 720 - 32, song);
    EXPECT_NEAR (cyclesApart (rig.value ("trPh"), song / 0.5), 0.2 * std::exp (-1.0), 0.005);

    playSong (rig, 4800, song);
    EXPECT_LT (cyclesApart (rig.value ("trPh"), song / 0.5), 1e-4);
}

// With the Octave in, the effects after it work on sound 20 ms late: their phase is the song's
// 20 ms earlier.
TEST (Sync, TheSongIsTakenBackByTheOctavesDelay)
{
    for (double const bpm : { 120.0, 97.0 })    // 1/8: 4 Hz, 3.2333 Hz
    {
        Rig rig ({ { fxp::ocOn, 1 }, { fxp::trOn, 1 }, { fxp::trRate, (float) (bpm / 30.0) }, { fxp::sync, 1.0f } });
        rig.host = playingAt (3.0, bpm);
        rig.play (silence (480), 480);
        double const song = 3.0 + bpm / 60.0 * (480 - OC_LAT) / FS;
        EXPECT_LT (cyclesApart (rig.value ("trPh"), song / 0.5), 1e-6) << bpm << " BPM";
    }
}

} // namespace
