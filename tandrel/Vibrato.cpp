#include "Vibrato.h"

#include "FxSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandrel
{

using dsp::glide;
using std::numbers::pi;

void Vibrato::start (double fs)
{
    line.allocate (0.044 * fs + 16);
    top = VB_MAX * fs;
    rate = 5.5;
    clear();
}

void Vibrato::clear() noexcept
{
    line.clear();
    rest();
    ph = 0.0;
    A = d = 0.0;
    lvl = 1.0;
    quiet = 0.0;
}

void Vibrato::process (dsp::InnerBlock const& b, double targetRate) noexcept
{
    bool const on = b.on (fxp::vbOn);
    if (skipped (on))
    {
        if (! leftOut)
            line.push (b.L, b.R, b.m);
        return;
    }
    if (fade == 0.0)
    {
        primed = false;
        lvl = 0.0;
        quiet = 0.0;
    }
    auto fd = move (on, b.fstep, b.m);

    if (! primed)
    {
        rate = targetRate;
        A = d = 0.0;
        primed = true;
    }
    advance (targetRate, b.kc, b.m, b.fs);

    // Past 80 ms of silence the rise starts again while it is still quiet: the swing goes to
    // nothing there, where only silence is in the line, so the next note starts from a settled
    // zero depth and rises. (Gliding down from full under a sounding note would shrink the centre
    // delay too, and send the pitch far sharper than the depth.)
    double const rise = b.at (fxp::vbRise);
    if (rise >= 1.0 && quiet > 0.08 * b.fs)
        lvl = A = 0.0;
    else
        lvl = rise < 1.0 ? 1.0 : std::min (1.0, lvl + b.m * 1000.0 / (b.fs * rise));

    // The swing whose pitch deviation peaks at that many cents upwards.
    double const c = b.at (fxp::vbDepth) * lvl;
    double const seconds = std::min (VB_MAX, (std::exp2 (c / 1200.0) - 1.0) / (2.0 * pi * rate));
    A = std::min (glide (A, seconds * b.fs, b.kc, 1e-4), top);

    double const d1 = A * (1.0 + std::sin (2.0 * pi * ph));
    dsp::Ramp delay (d, d1, b.m);
    double pk = 0.0;

    for (int i = 0; i < b.m; ++i)
    {
        double const xl = b.L[i], xr = b.R[i];
        line.push (xl, xr);
        double const dl = delay.next(), f = fd.next();
        pk = std::max (pk, std::abs (xl));
        dsp::Stereo const x = dsp::stereo (xl, xr);
        dsp::Stereo const y = x + f * (dsp::rd (line.l, line.r, line.w, dl) - x);
        b.L[i] = y[0];
        b.R[i] = y[1];
    }

    d = d1;

    // Silence counted, for the rise above; a note ends it.
    if (pk < 0.003)
        quiet += b.m;
    else if (pk > 0.01)
        quiet = 0.0;
}

double Vibrato::cents (double fs) const noexcept
{
    return A > 0.0 ? 1200.0 * std::log2 (1.0 + 2.0 * pi * rate * A / fs) : 0.0;
}

} // namespace tandrel
