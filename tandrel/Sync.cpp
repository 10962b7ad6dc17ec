/*
 * Snaps a knob rate to a note value of the tempo and pulls an LFO's phase towards the song's;
 * targetRate and cycleBeats share one search, so equal arguments give a matching rate and cycle
 * length.
 */
#include "Sync.h"

#include <cmath>

namespace tandrel
{

int divIndex (double bpm, double hz, double lo, double hi)
{
    int best = -1;
    double bestError = 1e9;
    for (int i = 0; i < (int) DIVS.size(); ++i)
    {
        double const f = bpm / 60.0 / DIVS[(size_t) i];
        if (f < lo * 0.999 || f > hi * 1.001)
            continue;
        // At 0 Hz every error is infinite, none beats bestError, and the result stays -1.
        double const error = std::abs (std::log (f / hz));
        if (error < bestError)
        {
            bestError = error;
            best = i;
        }
    }
    return best;
}

double targetRate (bool sync, double bpm, double knobHz, Band band)
{
    if (! sync)
        return knobHz;
    int const i = divIndex (bpm, knobHz, band.lo, band.hi);
    return i < 0 ? knobHz : bpm / 60.0 / DIVS[(size_t) i];
}

double cycleBeats (bool sync, double bpm, double knobHz, Band band)
{
    if (! sync)
        return 0.0;
    int const i = divIndex (bpm, knobHz, band.lo, band.hi);
    return i < 0 ? 0.0 : DIVS[(size_t) i];
}

double SongPhase::follow (double ph, bool first) const noexcept
{
    double const target = cycles - std::floor (cycles);
    if (first)
        return target;
    double d = target - ph;
    // Wraps the difference into -0.5 ... 0.5: from 0.9 to 0.1, -0.8 becomes 0.2, forwards through
    // the wrap.
    d -= std::floor (d + 0.5);
    double const v = ph + d * pull;
    return v - std::floor (v);
}

} // namespace tandrel
