#include "Shared/vst3/KxConfig.h"
#include "tandrel/Engine.h"
#include "tandrel/FxParams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace
{

constexpr double FS = 48000.0;

// Stereo sound through `engine` in host blocks of state.range(0) samples at 48 kHz. "realtime" is
// seconds of audio per second of processing.
void runEngine (benchmark::State& state, kx::Engine& engine, std::vector<float> const& settings)
{
    int const block = (int) state.range (0);
    engine.prepare (FS, block, 2);
    engine.latencyHint (settings.data());

    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    for (int i = 0; i < block; ++i)
    {
        source.setSample (0, i, (float) (0.5 * std::sin (2.0 * std::numbers::pi * 220.0 * i / FS)));
        source.setSample (1, i, (float) (0.5 * std::sin (2.0 * std::numbers::pi * 330.0 * i / FS)));
    }

    kx::HostInfo const host;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        engine.process (buffer, settings.data(), host);
        benchmark::ClobberMemory();
    }

    auto const samples = (double) state.iterations() * block;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["realtime"] = benchmark::Counter (samples / FS, benchmark::Counter::kIsRate);
}

// The edition's engine as the host runs it, chorus on.
void liteChorus (benchmark::State& state)
{
    auto const config = kx::describePlugin();
    auto engine = config.engineFactory();
    std::vector<float> params;
    for (auto const& param : config.params)
        params.push_back (param.id == "chOn" ? 1.0f : param.defaultValue);
    runEngine (state, *engine, params);
}

// The full board with chorus and vibrato on.
void boardChorusVibrato (benchmark::State& state)
{
    tandrel::Engine engine;
    std::vector<float> settings;
    for (auto const& param : fxp::list())
        settings.push_back (param.defaultValue);
    settings[fxp::chOn] = 1.0f;
    settings[fxp::vbOn] = 1.0f;
    runEngine (state, engine, settings);
}

// The edition's heaviest setting: chorus, phaser and tremolo all on.
void liteAllOn (benchmark::State& state)
{
    auto const config = kx::describePlugin();
    auto engine = config.engineFactory();
    std::vector<float> params;
    for (auto const& param : config.params)
        params.push_back (param.id == "chOn" || param.id == "phOn" || param.id == "trOn" ? 1.0f : param.defaultValue);
    runEngine (state, *engine, params);
}

// The full board's heaviest setting of the moving effects: phaser with 12 stages, flanger, chorus
// with three voices (Tri), vibrato and tremolo on Harmonic.
void boardModulationHeaviest (benchmark::State& state)
{
    tandrel::Engine engine;
    std::vector<float> settings;
    for (auto const& param : fxp::list())
        settings.push_back (param.defaultValue);
    for (int on : { fxp::phOn, fxp::flOn, fxp::chOn, fxp::vbOn, fxp::trOn })
        settings[(size_t) on] = 1.0f;
    settings[fxp::phStages] = 3;
    settings[fxp::chMode] = 1;
    settings[fxp::trType] = 2;
    runEngine (state, engine, settings);
}

// The whole board: all seven effects on, the Octave with all three of its voices sounding.
void boardAllSeven (benchmark::State& state)
{
    tandrel::Engine engine;
    std::vector<float> settings;
    for (auto const& param : fxp::list())
        settings.push_back (param.defaultValue);
    for (int on : { fxp::ocOn, fxp::phOn, fxp::flOn, fxp::chOn, fxp::vbOn, fxp::trOn, fxp::roOn })
        settings[(size_t) on] = 1.0f;
    settings[fxp::ocSub2] = 50.0f;
    settings[fxp::ocUp] = 50.0f;
    runEngine (state, engine, settings);
}

// The Rotary alone, its amplifier driven hardest.
void boardRotaryDriven (benchmark::State& state)
{
    tandrel::Engine engine;
    std::vector<float> settings;
    for (auto const& param : fxp::list())
        settings.push_back (param.defaultValue);
    settings[fxp::chOn] = 0.0f;
    settings[fxp::roOn] = 1.0f;
    settings[fxp::roDrive] = 100.0f;
    runEngine (state, engine, settings);
}

} // namespace

BENCHMARK (liteChorus)->Arg (64)->Arg (512);
BENCHMARK (liteAllOn)->Arg (64)->Arg (512);
BENCHMARK (boardChorusVibrato)->Arg (64)->Arg (512);
BENCHMARK (boardModulationHeaviest)->Arg (64)->Arg (512);
BENCHMARK (boardRotaryDriven)->Arg (64)->Arg (512);
BENCHMARK (boardAllSeven)->Arg (64)->Arg (512);

BENCHMARK_MAIN();
