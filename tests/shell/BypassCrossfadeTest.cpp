#include "Descriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

using namespace descriptions;

namespace
{

// At 1 kHz the 20 ms crossfade moves by 0.05 per sample. The engine delays by 3 samples and
// answers every sample with 100 on the left and -30 on the right; the input's sample k is (k + 1) / 2
// on the left and -(k + 1) / 4 on the right. Every value differs between the sides, so a crossfade
// that mixed up its channels would show.
struct CrossfadeFixture : ::testing::Test
{
    static constexpr int delay = 3;
    static constexpr std::array<float, 2> engineOut { 100.0f, -30.0f };

    std::unique_ptr<kx::ShellProcessor> processor;
    juce::MidiBuffer midi;
    int nextSample = 0;

    static double input (int ch, int k) { return ch == 0 ? (k + 1.0) / 2.0 : -(k + 1.0) / 4.0; }

    // The untouched input at sample k of the stream, late by the engine's delay.
    static double untouched (int ch, int k) { return k < delay ? 0.0 : input (ch, k - delay); }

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
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), engineOut[(size_t) ch], b.getNumSamples());
        };

        setBypass (bypassOn);
        processor->prepareToPlay (1000.0, 40);
    }

    void setBypass (bool on) { setPlain (*processor, "bypass", on ? 1.0f : 0.0f); }

    // Plays the next `samples` of the input; returns both output channels.
    std::array<std::vector<float>, 2> run (int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);

        for (int i = 0; i < samples; ++i, ++nextSample)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) input (ch, nextSample));

        processor->processBlock (buffer, midi);
        return { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + samples),
                 std::vector<float> (buffer.getReadPointer (1), buffer.getReadPointer (1) + samples) };
    }

    // Checks a block that started at stream sample `first` against the blend with gain g(i).
    template <typename Gain>
    static void expectBlend (std::array<std::vector<float>, 2> const& out, int first, Gain g)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) out[(size_t) ch].size(); ++i)
                EXPECT_NEAR (out[(size_t) ch][(size_t) i], (1 - g (i)) * engineOut[(size_t) ch] + g (i) * untouched (ch, first + i), 1e-3)
                    << "channel " << ch << ", sample " << i;
    }
};

} // namespace

TEST_F (CrossfadeFixture, ShellFadesToTheDelayedInputAndBack)
{
    build (false, false);
    expectBlend (run (40), 0, [] (int) { return 0.0; });

    setBypass (true);
    auto const on = run (40);
    expectBlend (on, 40, [] (int i) { return std::min (0.05 * (i + 1), 1.0); });
    EXPECT_NEAR (on[0][9], 61.75f, 1e-3f);    // halfway: 0.5 × 100 + 0.5 × 23.5
    EXPECT_NEAR (on[1][9], -20.875f, 1e-3f);  // 0.5 × -30 + 0.5 × -11.75
    EXPECT_EQ (on[0][39], 38.5f);
    EXPECT_EQ (on[1][39], -19.25f);

    setBypass (false);
    auto const off = run (40);
    expectBlend (off, 80, [] (int i) { return std::max (1 - 0.05 * (i + 1), 0.0); });
    EXPECT_EQ (off[0][21], 100.0f);
    EXPECT_EQ (off[1][21], -30.0f);
}

TEST_F (CrossfadeFixture, FullBypassPlaysTheCleanedInputLateByTheDelay)
{
    build (false, true);

    // Longer than the prepared block: the untouched copy grows to fit. Cleaned as the engine's own
    // input is: not a number gives 0, anything beyond ±64 is held there.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::map<int, std::array<float, 2>> const odd { { 5, { nan, -nan } }, { 9, { inf, -inf } }, { 12, { 1e30f, -70.0f } } };
    std::map<int, std::array<float, 2>> const cleaned { { 5, { 0.0f, 0.0f } }, { 9, { 64.0f, -64.0f } }, { 12, { 64.0f, -64.0f } } };

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, odd.count (i) ? odd.at (i)[(size_t) ch] : (float) input (ch, i));

    processor->processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            auto const k = i - delay;
            auto const expected = k < 0 ? 0.0f : cleaned.count (k) ? cleaned.at (k)[(size_t) ch] : (float) input (ch, k);
            EXPECT_EQ (buffer.getSample (ch, i), expected) << "channel " << ch << ", sample " << i;
        }
}

TEST_F (CrossfadeFixture, EngineBypassLeavesTheShellFadeAtZero)
{
    build (true, false);
    setBypass (true);
    expectBlend (run (40), 0, [] (int) { return 0.0; });
}

TEST_F (CrossfadeFixture, EngineBypassStillUndoesAFadeStartedByPrepare)
{
    build (true, true);   // prepare while on starts the fade at 1
    auto const out = run (40);
    expectBlend (out, 0, [] (int i) { return std::max (1 - 0.05 * (i + 1), 0.0); });
    EXPECT_NEAR (out[0][4], 25.75f, 1e-3f);   // 0.25 × 100 + 0.75 × 1
    EXPECT_NEAR (out[1][4], -7.875f, 1e-3f);  // 0.25 × -30 + 0.75 × -0.5
    EXPECT_EQ (out[0][21], 100.0f);
}

// Whatever the bypass and whatever comes in, the output is finite and no louder than the engine's
// path allows (its output here, or the cleaned input's limit) - above all in the fade that a
// prepare with the bypass on starts.
TEST_F (CrossfadeFixture, OutputStaysCleanInEveryBypassState)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::array<float, 6> const hostile { nan, inf, -inf, 1e30f, -1e38f, 3.0e-39f };

    for (auto const engineBypass : { false, true })
        for (auto const bypassOn : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "engineBypass " << engineBypass << ", bypass " << bypassOn);
            build (engineBypass, bypassOn);

            for (int block = 0; block < 3; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 40);
                for (int i = 0; i < 40; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, hostile[(size_t) (i + ch) % hostile.size()]);

                processor->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 40; ++i)
                    {
                        auto const y = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (y)) << "block " << block << ", channel " << ch << ", sample " << i;
                        ASSERT_LE (std::abs (y), 100.0f) << "block " << block << ", channel " << ch << ", sample " << i;
                    }
            }
        }
}
