#include "PitchFinder.h"

#include "OnePole.h"

#include "../../Shared/vst3/KxFxFrame.h"

#include <algorithm>
#include <cmath>

namespace tandrel::dsp
{
namespace
{

// Where the top of a parabola through three neighbours lies, relative to the middle one.
double vertex (double a, double b, double c) noexcept
{
    double const den = a - 2.0 * b + c;
    return den < 0.0 ? 0.5 * (a - c) / den : 0.0;
}

// Four running sums rather than one, so the products need not wait for each other.
double dot (double const* a, double const* b, int n) noexcept
{
    double s[4] {};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        for (int j = 0; j < 4; ++j)
            s[j] += a[k + j] * b[k + j];
    for (; k < n; ++k)
        s[0] += a[k] * b[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

bool isPeak (double a, double b, double c) noexcept
{
    return b >= a && b > c;
}

} // namespace

void PitchFinder::start (double sampleRate)
{
    fs = sampleRate;
    D = std::max (1, (int) std::lround (fs / 8000.0));
    fd = fs / D;
    hpA = onePole (30.0, fs);
    d1 = Biquad::lowPass (1800.0, 0.5412, fs);
    d2 = Biquad::lowPass (1800.0, 1.3066, fs);

    hop = std::max (8, (int) std::lround (0.01 * fd));
    tmin = std::max (2, (int) std::floor (fd / 1300.0));
    tmax = (int) std::ceil (fd / OC_FMIN);
    nw = (int) std::lround (0.02 * fd);

    db.assign ((size_t) RING, 0.0f);
    lin.assign ((size_t) (tmax + nw + 8), 0.0);
    r.assign ((size_t) (tmax + 4), 0.0);
    dw = 0;
    clear();
}

void PitchFinder::clear() noexcept
{
    restart (0.0);
    lev = 0.0;
}

void PitchFinder::restart (double first) noexcept
{
    std::fill (db.begin(), db.end(), 0.0f);
    dz1 = dz2 = {};
    dn = hopN = 0;
    per = hz = clar = 0.0;
    hpz = first;
}

bool PitchFinder::decimate (double mono) noexcept
{
    hpz += hpA * (mono - hpz);
    double const v = d2 (d1 (mono - hpz, dz1), dz2);
    if (++dn < D)
        return false;
    dn = 0;
    dw = (dw + 1) & (RING - 1);
    db[(size_t) dw] = (float) v;
    return true;
}

// The normalised autocorrelation r[t] for the lags tmin - 1 ... tmax + 1 over the newest nw values;
// false when the signal is too quiet to tell.
bool PitchFinder::ocCorr() noexcept
{
    for (int k = 0; k <= nw + tmax + 1; ++k)
        lin[(size_t) k] = db[(size_t) ((dw - k) & (RING - 1))];

    double e0 = 0.0;
    for (int k = 0; k < nw; ++k)
        e0 += lin[(size_t) k] * lin[(size_t) k];
    lev = std::sqrt (e0 / nw) * 0.5;
    if (e0 < nw * 1e-9)
        return false;

    // et: the energy of the window t values back, slid along with the lag.
    auto const sq = [this] (int k) { return lin[(size_t) k] * lin[(size_t) k]; };
    double et = e0;
    for (int t = 0; t <= tmin - 2; ++t)
        et += sq (t + nw) - sq (t);
    for (int t = tmin - 1; t <= tmax + 1; ++t)
    {
        double const c = dot (lin.data(), lin.data() + t, nw);
        r[(size_t) t] = 2.0 * c / (e0 + et + 1e-30);
        et += sq (t + nw) - sq (t);
    }
    return true;
}

void PitchFinder::ocFind() noexcept
{
    if (! ocCorr())
    {
        noPitch();      // too quiet: the last period stays in use
        return;
    }
    auto const at = [this] (int t) { return r[(size_t) t]; };

    // The first lag after the correlation has come down from lag 0.
    int t0 = tmin;
    while (t0 <= tmax && at (t0) > 0.3)
        ++t0;
    t0 = std::max (t0, tmin + 1);

    // The strongest peak.
    int best = -1;
    double bestV = -2.0;
    for (int t = t0; t < tmax; ++t)
    {
        if (at (t) > bestV && isPeak (at (t - 1), at (t), at (t + 1)))
        {
            bestV = at (t);
            best = t;
        }
    }
    if (best < 0)
    {
        noPitch();
        return;
    }

    // The first peak nearly as strong: a multiple of the period can match as well as the period.
    double pv = bestV, p = best;
    for (int t = t0; t <= best; ++t)
    {
        double const a = at (t - 1), b = at (t), c = at (t + 1);
        if (! isPeak (a, b, c))
            continue;
        double const dx = vertex (a, b, c);
        double const top = b - 0.25 * (a - c) * dx;
        if (top >= 0.9 * bestV)
        {
            pv = top;
            p = t + dx;
            break;
        }
    }

    // The q-th peak lies q periods out: reading it divides its error by q.
    for (int q = 2; q <= 63; ++q)
    {
        int const t = (int) std::floor (q * p + 0.5);
        if (t >= tmax)
            break;
        int u = t;
        if (at (t - 1) > at (u))
            u = t - 1;
        if (at (t + 1) > at (u))
            u = t + 1;
        if (u <= tmin || u >= tmax)
            break;
        double const a = at (u - 1), b = at (u), c = at (u + 1);
        if (b < a || b < c || b < 0.85 * pv)
            break;
        p = (u + vertex (a, b, c)) / q;
    }

    // The period is kept either way, so the heads follow a chord's best-matching distance too.
    per = p * D;
    if (pv > 0.9)
    {
        hz = fs / per;
        clar = std::min (pv, 1.0);
    }
    else
    {
        hz = 0.0;
        clar = std::max (pv, 0.0);
    }
}

void PitchFinder::settle() noexcept
{
    kx::fx::flush (dz1);
    kx::fx::flush (dz2);
    dsp::settle (hpz);
}

} // namespace tandrel::dsp
