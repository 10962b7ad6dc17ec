#pragma once

#include "tandrel/Engine.h"
#include "tandrel/FxParams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace boardtest
{

constexpr double FS = 48000.0;
constexpr int OC_LAT = 960;     // 20 ms at 48 kHz

using Signal = std::vector<float>;

inline Signal sine (double hz, int n, double amp = 0.5, int from = 0)
{
    Signal s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (float) (amp * std::sin (2.0 * std::numbers::pi * hz * (from + i) / FS));
    return s;
}

inline Signal constant (int n, float c) { return Signal ((size_t) n, c); }

inline Signal join (Signal a, Signal const& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The two sides of a sound. The board keeps them apart, so the fixtures give each its own signal
// and read both: a side swapped or crossed somewhere would otherwise go unseen.
struct Stereo
{
    Signal L, R;
};

inline Stereo silence (int n) { return { constant (n, 0.0f), constant (n, 0.0f) }; }

// A tone whose right side is quieter and a little later in its cycle than its left.
inline Stereo tone (double hz, int n, int from = 0)
{
    return { sine (hz, n, 0.5, from), sine (hz, n, 0.3, from + 11) };
}

inline Stereo join (Stereo a, Stereo const& b) { return { join (std::move (a.L), b.L), join (std::move (a.R), b.R) }; }

// Samples [from, from + n) of both sides.
inline Stereo part (Stereo const& s, int from, int n)
{
    auto const cut = [&] (Signal const& x) { return Signal (x.begin() + from, x.begin() + from + n); };
    return { cut (s.L), cut (s.R) };
}

// The amplitude of the component at `hz` in s[from ... from + n) at `rate`, by projection onto a
// sine and a cosine (n spans whole periods of hz, so nothing else leaks in).
template <typename Samples>
double amplitudeAt (Samples const& s, double hz, size_t from, size_t n, double rate = FS)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        double const a = 2.0 * std::numbers::pi * hz * (double) i / rate;
        re += s[from + i] * std::cos (a);
        im += s[from + i] * std::sin (a);
    }
    return 2.0 * std::hypot (re, im) / (double) n;
}

// Uniform noise in -amp ... amp, the same every run.
inline Signal noise (int n, double amp = 0.5, unsigned seed = 1)
{
    Signal s ((size_t) n);
    for (auto& v : s)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (float) (amp * ((seed >> 8) / 8388608.0 - 1.0));
    }
    return s;
}

// The largest magnitude in a signal; infinite when a sample is not finite, so no bound holds.
inline float peakOf (Signal const& s)
{
    float peak = 0.0f;
    for (float y : s)
        peak = std::isfinite (y) ? std::max (peak, std::abs (y)) : std::numeric_limits<float>::infinity();
    return peak;
}

inline double rms (Signal const& s, size_t from)
{
    double e = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        e += (double) s[i] * s[i];
    return std::sqrt (e / (double) (s.size() - from));
}

// How much a signal's second difference over [from, from + n) recurs once an inner block of 32
// samples: its mean size at each of the 32 positions in a block, the largest over the median. A value
// that steps once a block stands out at the position of the step (a buzz at fs / 32); one moving a
// sample at a time leaves all positions alike (about 1).
inline double blockRateRecurrence (Signal const& y, size_t from, size_t n)
{
    std::array<double, 32> size {};
    for (size_t i = std::max<size_t> (from, 2); i < from + n; ++i)
        size[i % 32] += std::abs ((double) y[i] - 2.0 * y[i - 1] + y[i - 2]);
    auto sorted = size;
    std::sort (sorted.begin(), sorted.end());
    return sorted.back() / (0.5 * (sorted[15] + sorted[16]));
}

// The board as the shell drives it through kx::Engine: settings from the list's defaults with every
// effect switched off unless a change says otherwise, prepared at 48 kHz, delay asked once.
struct Rig
{
    std::unique_ptr<kx::Engine> engine = std::make_unique<tandrel::Engine>();
    std::vector<float> s;
    kx::HostInfo host;

    explicit Rig (std::initializer_list<std::pair<int, float>> changes = {})
    {
        for (auto const& param : fxp::list())
            s.push_back (param.defaultValue);
        s[fxp::chOn] = 0.0f;
        for (auto [pos, value] : changes)
            s[(size_t) pos] = value;
        engine->prepare (FS, 512, 2);
        engine->latencyHint (s.data());
    }

    void set (int pos, float value) { s[(size_t) pos] = value; }

    // Runs left and right in place, in host blocks of `block` samples.
    void play (Signal& L, Signal& R, int block = 512)
    {
        for (size_t o = 0; o < L.size(); o += (size_t) block)
        {
            int const n = (int) std::min ((size_t) block, L.size() - o);
            float* channels[] = { L.data() + o, R.data() + o };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            engine->process (buffer, s.data(), host);
        }
    }

    // Both sides in, both out.
    Stereo play (Stereo in, int block = 512)
    {
        play (in.L, in.R, block);
        return in;
    }

    juce::DynamicObject::Ptr report()
    {
        juce::DynamicObject::Ptr out (new juce::DynamicObject);
        engine->report (*out);
        return out;
    }

    double value (char const* key) { return report()->getProperty (key); }
};

// Two of the report's values after each of `reports` blocks of 32 silent samples: an LFO's sweep.
struct Sweep
{
    std::vector<double> left, right;
};

inline Sweep sweep (Rig& rig, char const* leftKey, char const* rightKey, int reports)
{
    Sweep s;
    for (int n = 0; n < reports; ++n)
    {
        rig.play (silence (32), 32);
        s.left.push_back (rig.value (leftKey));
        s.right.push_back (rig.value (rightKey));
    }
    return s;
}

// The straight-line blend of a switch across its 32-sample inner blocks: the eased fade at each
// block's end, 20 ms (960 samples) from 0 to 1, joined by straight lines.
inline double switchShare (int i)
{
    auto const ease = [] (double f) { f = std::min (1.0, f); return f * f * (3.0 - 2.0 * f); };
    int const block = i / 32, k = i % 32;
    double const e0 = ease (block * 32 / 960.0), e1 = ease ((block + 1) * 32 / 960.0);
    return e0 + (e1 - e0) * (k + 1) / 32.0;
}

// The share of a switched effect heard at an output y, when the effect adds (sqrt 2 - 1) c to a
// DC level c that its line already holds (a delay at MIX 50 with no feedback).
inline double dcShare (double y, double c)
{
    return (y - c) / (c * (std::sqrt (2.0) - 1.0));
}

// How much of a tone at hz gets from `in` to `out`, over the samples from `from` on: the ratio of
// their Hann-windowed projections on that frequency, so any window length gives the steady gain.
inline double toneGain (Signal const& in, Signal const& out, double hz, size_t from)
{
    std::complex<double> x, y;
    size_t const n = in.size() - from;
    for (size_t i = 0; i < n; ++i)
    {
        double const w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) n);
        auto const e = std::polar (w, -2.0 * std::numbers::pi * hz * (double) (from + i) / FS);
        x += (double) in[from + i] * e;
        y += (double) out[from + i] * e;
    }
    return std::abs (y) / std::abs (x);
}

// One stage of the board on its own, driven one inner block of 32 samples at a time with the
// board's coefficients at 48 kHz; settings from the list's defaults with the changes applied.
template <typename Stage>
struct StageRig
{
    Stage stage;
    std::vector<float> s;
    double L[32] {}, R[32] {};

    explicit StageRig (std::initializer_list<std::pair<int, float>> changes = {})
    {
        for (auto const& param : fxp::list())
            s.push_back (param.defaultValue);
        for (auto [pos, value] : changes)
            s[(size_t) pos] = value;
        stage.start (FS);
    }

    // L and R in place, the LFO heading for `rate` Hz.
    void block (double rate)
    {
        double const kc = 1.0 - std::exp (-32.0 / 960.0), ks = 1.0 - std::exp (-32.0 / 2880.0);
        stage.process ({ L, R, 32, kc, ks, 32.0 / 960.0, FS, s.data() }, rate);
    }

    // A whole sound (a multiple of 32 samples long) through the stage, block by block.
    Stereo play (Stereo in, double rate)
    {
        for (size_t o = 0; o < in.L.size(); o += 32)
        {
            std::copy_n (in.L.begin() + (long) o, 32, L);
            std::copy_n (in.R.begin() + (long) o, 32, R);
            block (rate);
            std::copy_n (L, 32, in.L.begin() + (long) o);
            std::copy_n (R, 32, in.R.begin() + (long) o);
        }
        return in;
    }
};

} // namespace boardtest
