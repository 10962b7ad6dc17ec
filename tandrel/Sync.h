#pragma once

#include <array>

namespace tandrel
{

// The note values a synced rate can take: one LFO cycle in quarter notes, longest first
// (4 bars, 2 bars, 1 bar, 1/2, 1/4, 1/8, 1/8 triplet, 1/16, 1/16 triplet, 1/32).
inline constexpr std::array<double, 10> DIVS { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };

// The band, in Hz, in which an effect's synced rate may fall.
struct Band
{
    double lo;
    double hi;
};

struct Bands
{
    Band chorus, flanger, phaser, tremolo, vibrato;
};

inline constexpr Bands RANGE { { 0.05, 10.0 }, { 0.02, 10.0 }, { 0.02, 10.0 }, { 0.1, 20.0 }, { 0.5, 12.0 } };

// The entry of DIVS whose rate at `bpm` lies in lo ... hi and is nearest to `hz` on a log scale
// (the longer note on a tie), or -1 when none lies in the band.
int divIndex (double bpm, double hz, double lo, double hi);

// The rate an effect heads for: the knob rate, or with sync the nearest note value of the tempo.
double targetRate (bool sync, double bpm, double knobHz, Band band);

// Quarter notes per LFO cycle when the rate is a note value of the tempo, else 0 (free).
double cycleBeats (bool sync, double bpm, double knobHz, Band band);

// A synced LFO locked to the song: while the host plays with a position, the phase is where the
// song says, so a note value lands on the beat on every play of the same song.
struct SongPhase
{
    static constexpr double SECONDS = 0.015;   // how quickly a phase that strayed is pulled back

    double beats = 0.0;     // quarter notes per cycle; 0: the rate is free and nothing is locked
    bool on = false;        // this block follows the song
    double cycles = 0.0;    // the song position at the block's end, in cycles
    double pull = 1.0;      // the share of the way to the song's phase taken in this block

    // The phase after a block that ran on to `ph`: the song's own at the first block of a lock,
    // else pulled towards it the shorter way round (a jump of the song is followed smoothly).
    double follow (double ph, bool first) const noexcept;
};

} // namespace tandrel
