#pragma once

#include "Biquad.h"

#include <vector>

namespace tandrel::dsp
{

inline constexpr double OC_FMIN = 40.0;    // lowest note looked for, Hz

// The period of the note being played, from the autocorrelation of a copy of the input that is
// freed of its lowest part, low-passed and thinned out to about 8 kHz, analysed about every 10 ms.
// A single note repeats almost exactly and is reported as a pitch; a chord repeats less well, so
// only its best-matching distance is kept, as the period.
struct PitchFinder
{
    static constexpr int RING = 2048;       // decimated values kept (a power of two)

    double fs = 48000.0;
    int D = 1;                  // decimation factor
    double fd = 48000.0;        // the finder's rate, fs / D
    double hpA = 0.0;           // one-pole coefficient of the 30 Hz part taken off
    double hpz = 0.0;           // and its memory
    Biquad d1, d2;              // 1800 Hz low-pass before thinning out
    BiquadMemory dz1 {}, dz2 {};
    int dn = 0;                 // samples since the last decimated value
    std::vector<float> db;      // ring of decimated values
    int dw = 0;                 // newest position in db
    int hop = 8, hopN = 0;      // decimated values between analyses, and the count since the last
    int tmin = 2, tmax = 2;     // lags looked at
    int nw = 1;                 // correlation window
    std::vector<double> lin;    // the newest decimated values, newest first
    std::vector<double> r;      // normalised autocorrelation by lag

    double per = 0.0;           // period in samples at fs (0 = none found yet)
    double hz = 0.0;            // pitch, Hz (0 = none)
    double clar = 0.0;          // clarity, 0 ... 1
    double lev = 0.0;           // level of the finder's signal

    void start (double sampleRate);
    void clear() noexcept;

    // Before refilling from a line whose oldest sample is `first`: history and period forgotten,
    // the high-pass starting at that value so that it does not hear a step.
    void restart (double first) noexcept;

    // One sample of the mono input while the Octave is in circuit.
    void listen (double mono) noexcept
    {
        if (decimate (mono) && ++hopN >= hop)
        {
            hopN = 0;
            ocFind();
        }
    }

    // One sample of what a line already holds: history only, no analysis.
    void take (double mono) noexcept { decimate (mono); }

    void ocFind() noexcept;

    void settle() noexcept;
    double sum() const noexcept { return dz1[0] + dz2[0] + hpz + per; }

private:
    bool decimate (double mono) noexcept;
    bool ocCorr() noexcept;
    void noPitch() noexcept { hz = clar = 0.0; }
};

} // namespace tandrel::dsp
