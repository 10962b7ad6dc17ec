#pragma once

#include "tandrel/Engine.h"
#include "tandrel/FxParams.h"

#include <cmath>
#include <initializer_list>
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

inline double rms (Signal const& s, size_t from)
{
    double e = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        e += (double) s[i] * s[i];
    return std::sqrt (e / (double) (s.size() - from));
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
        for (auto const& spec : fxp::list())
            s.push_back (spec.defaultValue);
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

    // The same signal on both sides; returns the left output.
    Signal play (Signal in, int block = 512)
    {
        Signal R = in;
        play (in, R, block);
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

// The straight-line blend of a switch across its 32-sample inner blocks: the eased fade at each
// block's end, 20 ms (960 samples) from 0 to 1, joined by straight lines.
inline double switchShare (int i)
{
    auto const ease = [] (double f) { f = std::min (1.0, f); return f * f * (3.0 - 2.0 * f); };
    int const block = i / 32, k = i % 32;
    double const e0 = ease (block * 32 / 960.0), e1 = ease ((block + 1) * 32 / 960.0);
    return e0 + (e1 - e0) * (k + 1) / 32.0;
}

} // namespace boardtest
