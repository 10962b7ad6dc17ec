#include "KxFxFrame.h"

#include <algorithm>
#include <cstring>

namespace kx::fx
{
namespace
{

constexpr double GLIDE_SECONDS = 0.020;   // mix, output level and bypass
constexpr double GATE_SECONDS = 0.010;    // fade around a change of delay
constexpr double SNAP = 1e-5;             // a glide this close to its target lands on it
constexpr double BAD_OUTPUT = 1e9;        // no sound of ours reaches this

inline double glide (double from, double to, double k) noexcept
{
    double const next = from + (to - from) * k;
    return std::abs (to - next) < SNAP ? to : next;
}

inline double ease (double x) noexcept { return x * x * (3.0 - 2.0 * x); }

// Cleans n incoming samples into `out`, two at a time, and returns the loudest of them.
double clean (float const* in, double* out, int n) noexcept
{
    SamplePair loudest {};
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        SamplePair const x = cleanSamples (in[i], in[i + 1]);
        out[i] = x[0];
        out[i + 1] = x[1];
        loudest = atLeast (magnitude (x), loudest);
    }
    double peak = std::max (loudest[0], loudest[1]);
    for (; i < n; ++i)
    {
        out[i] = cleanSample (in[i]);
        peak = std::max (peak, std::abs (out[i]));
    }
    return peak;
}

// Copies n samples into a line of floats at `at`, wrapping at most once.
void toLine (std::vector<float>& line, int at, double const* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        line[(size_t) ((at + i) & DMASK)] = static_cast<float> (in[i]);
}

void fromLine (std::vector<float> const& line, int at, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = line[(size_t) ((at + i) & DMASK)];
}

inline void raise (std::atomic<float>& peak, double value) noexcept
{
    auto const v = static_cast<float> (value);
    if (v > peak.load (std::memory_order_relaxed))
        peak.store (v, std::memory_order_relaxed);
}

} // namespace

Frame::Frame (Layout l)
    : layout (l),
      settingsCopy ((size_t) std::max (0, l.count), 0.0f),
      previousSettings ((size_t) std::max (0, l.count), 0.0f)
{
    p = settingsCopy.data();
}

void Frame::prepare (double sampleRate)
{
    fs = sampleRate;
    ready = started = false;
    mix = gain = 1.0;
    byp = 0.0;
    gate = 1.0;
    lat = wait = dpos = 0;
    inAcc = outAcc = 0.0;

    dryLineL.assign ((size_t) DLEN, 0.0f);
    dryLineR.assign ((size_t) DLEN, 0.0f);
    std::fill (settingsCopy.begin(), settingsCopy.end(), 0.0f);
    p = settingsCopy.data();

    start();
    reset();

    latency.exchange (0);
    busyTime = audioTime = 0.0;
}

void Frame::process (float* L, float* R, int total, float const* settings, HostInfo const& info)
{
    if (total <= 0 || L == nullptr || dryLineL.empty())
        return;

    double const began = clock != nullptr ? clock() : 0.0;
    host = info;

    takeSettings (settings);

    if (! ready)
    {
        auto const t = targets();
        mix = t.mix;
        gain = t.gain;
        byp = t.byp;
        ready = true;
        previousSettings = settingsCopy;   // same size: copies, never allocates
        changed();
    }
    else if (! settingsCopy.empty()
             && std::memcmp (settingsCopy.data(), previousSettings.data(), settingsCopy.size() * sizeof (float)) != 0)
    {
        previousSettings = settingsCopy;
        changed();
    }

    for (int offset = 0; offset < total; offset += BLOCK)
    {
        int const m = std::min (BLOCK, total - offset);
        render (L + offset, R != nullptr ? R + offset : nullptr, m, offset);
        if (host.playing && host.hasPosition)
            host.ppq += m / fs * host.bpm / 60.0;
    }

    sideSrcL = sideSrcR = nullptr;

    busyTime += clock != nullptr ? clock() - began : 0.0;
    audioTime += total / fs;
    if (audioTime >= 1.0)
    {
        load.store (static_cast<float> (busyTime / audioTime), std::memory_order_relaxed);
        busyTime = audioTime = 0.0;
    }
}

Frame::Targets Frame::targets() const noexcept
{
    double const mixPercent = layout.fixedMix >= 0.0 ? layout.fixedMix
                            : layout.mixIndex >= 0   ? (double) p[layout.mixIndex]
                                                     : 100.0;
    double const outDb = layout.outIndex >= 0 ? (double) p[layout.outIndex] : 0.0;
    bool const bypassed = layout.bypassIndex >= 0 && p[layout.bypassIndex] > 0.5f;
    return { mixPercent / 100.0, std::pow (10.0, outDb / 20.0), bypassed ? 1.0 : 0.0 };
}

void Frame::render (float* L, float* R, int n, int offset)
{
    hasSide = sideSrcL != nullptr;
    if (hasSide)
    {
        float const* srcR = sideSrcR != nullptr ? sideSrcR : sideSrcL;
        clean (sideSrcL + offset, sideL, n);
        clean (srcR + offset, sideR, n);
    }
    else
    {
        std::fill_n (sideL, n, 0.0);
        std::fill_n (sideR, n, 0.0);
    }

    inAcc = std::max (inAcc, clean (L, workL, n));
    if (R != nullptr)
        inAcc = std::max (inAcc, clean (R, workR, n));
    else
        std::copy_n (workL, n, workR);

    double const gate0 = gate;
    stepGate (n);
    double const gate1 = gate;

    // The untouched signal, late by exactly the engine's delay. With no delay it is the block
    // itself (cleaned samples are floats, so the line would give them back unchanged), and the
    // lines can rest: every change of delay clears them before they are read again.
    if (lat == 0)
    {
        std::copy_n (workL, n, dryL);
        std::copy_n (workR, n, dryR);
    }
    else
    {
        toLine (dryLineL, dpos, workL, n);
        toLine (dryLineR, dpos, workR, n);
        fromLine (dryLineL, dpos - lat, dryL, n);
        fromLine (dryLineR, dpos - lat, dryR, n);
    }
    dpos = (dpos + n) & DMASK;

    run (workL, workR, n);

    auto const t = targets();
    double const k = 1.0 - std::exp (-n / (fs * GLIDE_SECONDS));
    double const m0 = mix, g0 = gain, b0 = byp;
    double const m1 = mix = glide (m0, t.mix, k);
    double const g1 = gain = glide (g0, t.gain, k);
    double const b1 = byp = glide (b0, t.byp, k);

    // Once the glides and the gate have settled, every sample gets the same gains: worked out once.
    bool const settled = m1 == m0 && g1 == g0 && b1 == b0 && gate1 == gate0;
    double const settledWet = m0 * (1.0 - b0);
    double const settledGain = (g0 + b0 * (1.0 - g0)) * ease (gate0);

    // Both sides of a sample in one vector, each side the same arithmetic as alone.
    bool bad = false;
    SamplePair loudest {};
    for (int i = 0; i < n; ++i)
    {
        double wet = settledWet, g = settledGain;
        if (! settled)
        {
            double const f = (i + 1) / (double) n;
            double const b = b0 + (b1 - b0) * f;
            double const level = g0 + (g1 - g0) * f;
            wet = (m0 + (m1 - m0) * f) * (1.0 - b);
            g = (level + b * (1.0 - level)) * ease (gate0 + (gate1 - gate0) * f);
        }

        SamplePair const dry { dryL[i], dryR[i] }, work { workL[i], workR[i] };
        SamplePair y = (dry + wet * (work - dry)) * g;
        SamplePair const size = magnitude (y);
        bool const ok = (size[0] < BAD_OUTPUT) & (size[1] < BAD_OUTPUT);   // NaN fails
        bad |= ! ok;
        y = ok ? y : SamplePair {};
        workL[i] = y[0];
        workR[i] = y[1];
        loudest = atLeast (magnitude (y), loudest);
    }
    outAcc = std::max ({ outAcc, loudest[0], loudest[1] });

    for (int i = 0; i < n; ++i)
        L[i] = static_cast<float> (workL[i]);
    if (R != nullptr)
        for (int i = 0; i < n; ++i)
            R[i] = static_cast<float> (workR[i]);

    if (bad)
    {
        badCount.fetch_add (1, std::memory_order_relaxed);
        recover();
    }

    raise (inPk, inAcc);
    raise (outPk, outAcc);
    after (L, R != nullptr ? R : L, n);
    inAcc = outAcc = 0.0;
    liveCount.fetch_add (1, std::memory_order_relaxed);
    spanCount.fetch_add (n, std::memory_order_relaxed);
}

// A change of delay is made only behind a closed gate: fade down, switch and clear, hold while the
// emptied dry lines fill again, fade up. The very first sub-block simply starts with the delay.
void Frame::stepGate (int n)
{
    double const step = n / (fs * GATE_SECONDS);
    int const want = std::clamp (latencyFor(), 0, MAX_LATENCY);
    if (wait > 0)
        wait = std::max (0, wait - n);

    if (want == lat)
    {
        gate = wait > 0 ? std::max (0.0, gate - step) : std::min (1.0, gate + step);
    }
    else if (gate != 0.0 && started)
    {
        gate = std::max (0.0, gate - step);
    }
    else
    {
        lat = want;
        latency.store (want);
        wait = started ? want : 0;
        reset();
        clearDryLines();
        gate = started ? 0.0 : 1.0;
    }
    started = true;
}

// The frame works on its own copy: the caller's array is valid only during the call. No array
// at all counts as every setting at 0.
void Frame::takeSettings (float const* settings) noexcept
{
    if (settings != nullptr && ! settingsCopy.empty())
        std::memcpy (settingsCopy.data(), settings, settingsCopy.size() * sizeof (float));
    else
        std::fill (settingsCopy.begin(), settingsCopy.end(), 0.0f);
    p = settingsCopy.data();
}

void Frame::recover() noexcept
{
    reset();
    clearDryLines();
    if (! std::isfinite (mix)) mix = 1.0;
    if (! std::isfinite (gain)) gain = 1.0;
    if (! std::isfinite (byp)) byp = 0.0;
}

void Frame::clearDryLines() noexcept
{
    std::fill (dryLineL.begin(), dryLineL.end(), 0.0f);
    std::fill (dryLineR.begin(), dryLineR.end(), 0.0f);
}

int Frame::latencySamples() const
{
    return latency.load();
}

int Frame::latencyHint (float const* settings)
{
    takeSettings (settings);
    changed();
    int const want = latencyOf();
    std::fill (settingsCopy.begin(), settingsCopy.end(), 0.0f);

    int const limited = std::clamp (want, 0, MAX_LATENCY);
    latency.store (limited);
    return limited;
}

Meter Frame::meter()
{
    Meter m;
    m.inPk = inPk.exchange (0.0f);
    m.outPk = outPk.exchange (0.0f);
    m.latency = latency.load();
    m.load = load.load (std::memory_order_relaxed);
    m.sampleRate = fs;
    m.live = liveCount.exchange (0);
    m.span = spanCount.exchange (0);
    m.bad = badCount.exchange (0);
    return m;
}

void Frame::setSidechain (float const* left, float const* right)
{
    sideSrcL = left;
    sideSrcR = right;
}

} // namespace kx::fx
