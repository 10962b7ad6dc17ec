#pragma once

#include "KxCleanSample.h"
#include "KxHostInfo.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace kx::fx
{

constexpr int BLOCK = 128;              // longest sub-block an engine's run() sees
constexpr int DLEN = 131072;            // dry line length (a power of two)
constexpr int DMASK = DLEN - 1;
constexpr int MAX_LATENCY = DLEN - 4096;
constexpr double LIMIT = sampleLimit;   // cleaned input never exceeds this magnitude

// Puts to rest what has shrunk towards nothing and anything that is not a number.
template <std::size_t N>
inline void flush (std::array<double, N>& a) noexcept
{
    for (auto& v : a)
    {
        double const m = std::abs (v);   // NaN fails both comparisons
        bool const kept = (m >= sampleDust) & (m <= std::numeric_limits<double>::max());
        v = kept ? v : 0.0;
    }
}

// Where the frame finds the settings it handles itself.
struct Layout
{
    int count = 0;          // settings in the array an engine receives
    int mixIndex = -1;      // `mix` (0..100 %), -1 for none
    int outIndex = -1;      // `out` (dB), -1 for none
    int bypassIndex = -1;   // `bypass` (switch), -1 for none
    double fixedMix = -1.0; // replaces the mix setting when 0 or more
};

// What the frame measured since the last look.
struct Meter
{
    double inPk = 0.0;      // loudest cleaned input sample
    double outPk = 0.0;     // loudest output sample
    int latency = 0;        // the delay the host is told
    double load = 0.0;      // share of real time spent processing (0 without a clock)
    double sampleRate = 0.0;
    int live = 0;           // sub-blocks rendered
    int span = 0;           // samples rendered
    int bad = 0;            // sub-blocks whose output was not a number, silenced
};

// The effect frame: everything every in-place effect needs and must never get wrong (settings
// copy, input cleaning, sub-blocks, dry alignment, changes of delay behind a gate, mix, output
// level, bypass, bad-output recovery, metering). A derived engine supplies only its sound. It
// knows nothing of its host: plain channels in, plain values out.
class Frame
{
public:
    explicit Frame (Layout layout);
    virtual ~Frame() = default;

    void prepare (double sampleRate);

    // n samples of L and R in place (R null: mono, L alone is processed and written).
    void process (float* L, float* R, int n, float const* settings, HostInfo const& host);

    int latencySamples() const;
    int latencyHint (float const* settings);
    void setSidechain (float const* left, float const* right);

    // Peaks and counts since the last call (message thread).
    Meter meter();

    // After a fault outside the frame: the engine starts clean, as after bad output.
    void recover() noexcept;

    // The transport as the last call left it: while playing, the song moved on by its length.
    HostInfo const& transport() const noexcept { return host; }

    // The platform's monotonic clock in seconds, for the load measure; none: no measure.
    void useClock (double (*seconds)() noexcept) noexcept { clock = seconds; }

    double sampleRate() const noexcept { return fs; }

protected:
    // The derived engine's sound, called on the audio thread.
    virtual void start() {}
    virtual void reset() {}
    virtual int latencyFor() { return 0; }
    // The delay the settings in force want, asked outside a run: it must not take the place of
    // the run's own first question (an engine may ease in any delay but the first).
    virtual int latencyOf() { return latencyFor(); }
    virtual void changed() {}
    virtual void run (double* L, double* R, int n) = 0;
    virtual void after (float const* L, float const* R, int n) { (void) L; (void) R; (void) n; }

    double fs = 48000.0;
    float const* p = nullptr;           // the settings in force for this call
    HostInfo host;                      // this block's transport; ppq follows each sub-block
    double dryL[BLOCK] {}, dryR[BLOCK] {};   // untouched signal, late by `lat`; run() may overwrite
    double sideL[BLOCK] {}, sideR[BLOCK] {}; // cleaned side-chain, not delayed
    bool hasSide = false;
    int lat = 0;                        // delay currently applied to the dry lines
    double (*clock)() noexcept = nullptr;   // for the load measure; tests bring their own

private:
    struct Targets { double mix, gain, byp; };

    void render (float* L, float* R, int n, int offset);
    void stepGate (int n);
    Targets targets() const noexcept;
    void clearDryLines() noexcept;
    void takeSettings (float const* settings) noexcept;

    Layout const layout;
    std::vector<float> settingsCopy, previousSettings;
    bool ready = false, started = false;
    double mix = 1.0, gain = 1.0, byp = 0.0, gate = 1.0;
    int wait = 0;
    std::vector<float> dryLineL, dryLineR;
    int dpos = 0;
    double workL[BLOCK] {}, workR[BLOCK] {};
    double inAcc = 0.0, outAcc = 0.0;
    std::atomic<float> inPk { 0.0f }, outPk { 0.0f };
    double busyTime = 0.0, audioTime = 0.0;
    std::atomic<float> load { 0.0f };
    std::atomic<int> latency { 0 };
    std::atomic<int> liveCount { 0 }, spanCount { 0 }, badCount { 0 };
    float const* sideSrcL = nullptr;
    float const* sideSrcR = nullptr;
};

} // namespace kx::fx
