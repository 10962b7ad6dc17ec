// What a stretch of silence costs right after loud input, against the same silence after silence:
// the ringing tails (the flanger at -95 % feedback above all) decay towards the denormal range.
// Through the audio callback, which flushes denormals, the two must cost the same; the board alone
// with the hardware's flushing off shows what that flushing saves.

#include "Shared/vst3/KxShell.h"
#include "tandrel/Engine.h"
#include "tandrel/FxParams.h"

#include <benchmark/benchmark.h>

#if defined (__SSE2__)
  #include <xmmintrin.h>
#endif

namespace
{

constexpr double FS = 48000.0;
constexpr int BLOCK = 512;
constexpr double SILENCE_SECONDS = 6.0;

// The full board, every effect on and the loops at their longest-ringing settings.
std::vector<float> ringingSettings()
{
    std::vector<float> settings;
    for (auto const& param : fxp::list())
        settings.push_back (param.defaultValue);
    for (int on : { fxp::ocOn, fxp::phOn, fxp::flOn, fxp::chOn, fxp::vbOn, fxp::trOn, fxp::roOn })
        settings[(size_t) on] = 1.0f;
    settings[fxp::phFeedback] = 95.0f;
    settings[fxp::flFeedback] = -95.0f;
    return settings;
}

kx::Config ringingBoard()
{
    kx::Config c;
    c.params = fxp::list();
    auto const settings = ringingSettings();
    for (size_t i = 0; i < c.params.size(); ++i)
        c.params[i].defaultValue = settings[i];
    c.engineBypass = true;
    c.engineFactory = [] { return std::unique_ptr<kx::Engine> (std::make_unique<tandrel::Engine>()); };
    return c;
}

// Loud noise (state.range(0) == 1) or silence for two seconds, untimed; then the timed silence.
template <typename Play>
void afterLeadIn (benchmark::State& state, Play&& play)
{
    juce::AudioBuffer<float> buffer (2, BLOCK);
    juce::Random noise (1);
    auto const loud = state.range (0) == 1;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int block = 0; block < (int) (2.0 * FS) / BLOCK; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < BLOCK; ++i)
                    buffer.setSample (c, i, loud ? noise.nextFloat() * 2.0f - 1.0f : 0.0f);
            play (buffer);
        }
        state.ResumeTiming();

        for (int block = 0; block < (int) (SILENCE_SECONDS * FS) / BLOCK; ++block)
        {
            buffer.clear();
            play (buffer);
        }
    }
    state.SetLabel (loud ? "after loud input" : "after silence");
}

// The product's path: the audio callback of a processor with the ringing board.
void silenceThroughTheCallback (benchmark::State& state)
{
    kx::ShellProcessor processor (ringingBoard());
    processor.setRateAndBufferSizeDetails (FS, BLOCK);
    processor.prepareToPlay (FS, BLOCK);
    juce::MidiBuffer midi;
    afterLeadIn (state, [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

#if defined (__SSE2__)
// The board alone, called with the hardware's flushing off.
void silenceBoardUnflushed (benchmark::State& state)
{
    auto const settings = ringingSettings();
    tandrel::Engine board;
    board.prepare (FS, BLOCK, 2);
    board.latencyHint (settings.data());
    kx::HostInfo const host;

    auto const saved = _mm_getcsr();
    _mm_setcsr (saved & ~((1u << 15) | (1u << 6)));
    afterLeadIn (state, [&] (juce::AudioBuffer<float>& buffer) { board.process (buffer, settings.data(), host); });
    _mm_setcsr (saved);
}
BENCHMARK (silenceBoardUnflushed)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK (silenceThroughTheCallback)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
