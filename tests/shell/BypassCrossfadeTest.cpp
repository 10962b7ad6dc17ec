#include "Descriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace descriptions;

namespace
{

// At 1 kHz the 20 ms crossfade moves by 0.05 per sample. The engine delays by 3 samples and
// answers every sample with 100, so the untouched input shows wherever the fade lets it through.
struct CrossfadeFixture : ::testing::Test
{
    static constexpr int delay = 3;

    std::unique_ptr<kx::ShellProcessor> processor;
    juce::MidiBuffer midi;
    int nextSample = 0;   // the input's sample k is k + 1

    void build (bool engineBypass, bool bypassOn)
    {
        auto description = effect ({ toggle ("bypass") });
        description.engineBypass = engineBypass;
        processor = std::make_unique<kx::ShellProcessor> (description);

        auto& engine = engineOf (*processor);
        engine.hint = delay;
        engine.latency = delay;
        engine.sound = [] (juce::AudioBuffer<float>& b)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), 100.0f, b.getNumSamples());
        };

        setBypass (bypassOn);
        processor->prepareToPlay (1000.0, 40);
    }

    void setBypass (bool on) { setPlain (*processor, "bypass", on ? 1.0f : 0.0f); }

    std::vector<float> run (int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);

        for (int i = 0; i < samples; ++i, ++nextSample)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) (nextSample + 1));

        processor->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getSample (0, samples - 1), buffer.getSample (1, samples - 1));
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + samples };
    }
};

} // namespace

TEST_F (CrossfadeFixture, ShellFadesToTheDelayedInputAndBack)
{
    build (false, false);
    EXPECT_EQ (run (40), std::vector<float> (40, 100.0f));

    setBypass (true);
    auto const on = run (40);   // samples 40..79; the untouched input there is k - 2

    for (int i = 0; i < 40; ++i)
    {
        auto const g = std::min (0.05 * (i + 1), 1.0);
        EXPECT_NEAR (on[(size_t) i], (1 - g) * 100 + g * (38 + i), 1e-3) << i;
    }

    EXPECT_NEAR (on[9], 73.5f, 1e-3f);   // halfway: 50 + 0.5 × 47
    EXPECT_EQ (on[39], 77.0f);

    setBypass (false);
    auto const off = run (40);

    for (int i = 0; i < 40; ++i)
    {
        auto const g = std::max (1 - 0.05 * (i + 1), 0.0);
        EXPECT_NEAR (off[(size_t) i], (1 - g) * 100 + g * (78 + i), 1e-3) << i;
    }

    EXPECT_EQ (off[21], 100.0f);
}

TEST_F (CrossfadeFixture, FullBypassPlaysTheCleanedInputLateByTheDelay)
{
    build (false, true);

    // Longer than the prepared block: the untouched copy grows to fit.
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, i == 5 ? std::numeric_limits<float>::quiet_NaN() : (float) (i + 1));

    processor->processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
    {
        auto const expected = i < delay || i == 5 + delay ? 0.0f : (float) (i - delay + 1);
        EXPECT_EQ (buffer.getSample (0, i), expected) << i;
        EXPECT_EQ (buffer.getSample (1, i), expected) << i;
    }
}

TEST_F (CrossfadeFixture, EngineBypassLeavesTheShellFadeAtZero)
{
    build (true, false);
    setBypass (true);
    EXPECT_EQ (run (40), std::vector<float> (40, 100.0f));
}

TEST_F (CrossfadeFixture, EngineBypassStillUndoesAFadeStartedByPrepare)
{
    build (true, true);   // prepare while on starts the fade at 1
    auto const out = run (40);

    for (int i = 0; i < 40; ++i)
    {
        auto const g = std::max (1 - 0.05 * (i + 1), 0.0);
        auto const untouched = i < delay ? 0.0 : i - 2.0;
        EXPECT_NEAR (out[(size_t) i], (1 - g) * 100 + g * untouched, 1e-3) << i;
    }

    EXPECT_NEAR (out[4], 26.5f, 1e-3f);   // 0.25 × 100 + 0.75 × 2
    EXPECT_EQ (out[21], 100.0f);
}
