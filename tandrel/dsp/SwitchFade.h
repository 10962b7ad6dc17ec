#pragma once

#include "Glide.h"
#include "Ramp.h"

#include <algorithm>

namespace tandrel::dsp
{

// How far an effect is switched in (before shaping), and whether its glides have been set to their
// targets since it last came in from silence.
struct SwitchFade
{
    double fade = 0.0;
    bool primed = false;
    bool leftOut = false;   // never switched on where this board runs: nothing to keep ready

    // Off and faded out: the effect is not run at all.
    bool skipped (bool on) const noexcept { return ! on && fade <= 0.0; }

    bool sounding() const noexcept { return fade > 0.0; }

    // Moves the fade one inner block (20 ms from end to end) and returns the effect's share for
    // each sample: a straight line from the eased old fade to the eased new one.
    Ramp move (bool on, double fstep, int m) noexcept
    {
        double const old = fade;
        fade = on ? std::min (1.0, fade + fstep) : std::max (0.0, fade - fstep);
        return { ease (old), ease (fade), m };
    }

    // What every effect's switch goes back to when the board clears.
    void rest() noexcept
    {
        fade = 0.0;
        primed = false;
    }
};

} // namespace tandrel::dsp
