#pragma once

#include "../Sync.h"
#include "Glide.h"

#include <cmath>

namespace tandrel::dsp
{

// A moving effect's oscillator: phase in cycles (0 <= ph < 1) and a rate that glides to its target.
struct Lfo
{
    double ph = 0.0;
    double rate = 0.0;
    SongPhase song;         // set by the board for each block
    bool held = false;      // the last block followed the song

    // Once per inner block of m samples: the rate glides, then the phase runs on to the block's end,
    // where the block's modulation targets are worked out.
    void advance (double target, double kc, int m, double fs) noexcept
    {
        rate = glide (rate, target, kc, 1e-6);
        ph += rate * m / fs;
        ph -= std::floor (ph);
        if (song.on)
            ph = song.follow (ph, ! held);
        held = song.on;
    }
};

} // namespace tandrel::dsp
