#include "BoardRig.h"

#include "tandrel/Chorus.h"

#include <gtest/gtest.h>

namespace
{

using namespace boardtest;

// The chorus on its own, driven one inner block of 32 silent samples at a time.
struct ChorusAlone
{
    tandrel::Chorus chorus;
    std::vector<float> s;
    double L[32] {}, R[32] {};

    explicit ChorusAlone (std::initializer_list<std::pair<int, float>> changes)
    {
        for (auto const& param : fxp::list())
            s.push_back (param.defaultValue);
        for (auto [pos, value] : changes)
            s[(size_t) pos] = value;
        chorus.start (FS);
    }

    void block()
    {
        double const kc = 1.0 - std::exp (-32.0 / 960.0), ks = 1.0 - std::exp (-32.0 / 2880.0);
        chorus.process ({ L, R, 32, kc, ks, 32.0 / 960.0, FS, s.data() }, s[fxp::chRate]);
    }

    double ms (double samples) const { return samples / 48.0; }
};

TEST (Chorus, SwitchedInItsShareRisesOver20MsOnTheSCurveFromALineAlreadyFilled)
{
    // DC held in each side's line while the chorus was off: every tap reads it at once, so at mix
    // 50 the output is c (1 + share (sqrt 2 - 1)). An empty line would pull the output towards 0.
    float const c = 0.5f, d = -0.3f;
    Rig rig ({ { fxp::chMix, 50 }, { fxp::chTone, 16000 } });
    rig.play ({ constant (4096, c), constant (4096, d) });
    rig.set (fxp::chOn, 1);
    auto const out = rig.play ({ constant (1200, c), constant (1200, d) });

    for (int i = 16; i < 1200; ++i)   // from when the tone smoother has settled on the level
    {
        ASSERT_NEAR (dcShare (out.L[(size_t) i], c), switchShare (i), 2e-6) << i;
        ASSERT_NEAR (dcShare (out.R[(size_t) i], d), switchShare (i), 2e-6) << i;
    }
    EXPECT_NEAR (switchShare (479), 0.5, 1e-12);   // half way at 10 ms
}

TEST (Chorus, StereoAtDepth100MovesTheLeftTapBetween7And15MsAndTheRightOpposite)
{
    ChorusAlone rig ({ { fxp::chOn, 1 }, { fxp::chDepth, 100 }, { fxp::chRate, 0.6f } });
    double lo = 1e9, hi = -1e9;
    for (int k = 0; k < 2600; ++k)   // one cycle at 0.6 Hz is 2500 blocks
    {
        rig.block();
        lo = std::min (lo, rig.chorus.d[0]);
        hi = std::max (hi, rig.chorus.d[0]);
        ASSERT_NEAR (rig.chorus.d[0] + rig.chorus.d[3], 2 * 11 * 48.0, 1e-9);
    }
    EXPECT_NEAR (rig.ms (lo), 7.0, 1e-3);
    EXPECT_NEAR (rig.ms (hi), 15.0, 1e-3);
}

TEST (Chorus, SwingIsTheModesSwingScaledByDepthAndShrinkingAbove1Hz)
{
    struct Case { float rate, depth, mode; double ms; };
    Case const cases[] = {
        { 2.0f, 100, 0, 2.0 },      // Stereo: 4 / 2
        { 0.5f, 100, 0, 4.0 },      // never more than the mode's swing
        { 2.0f, 50, 1, 0.875 },     // Tri: 0.5 x 3.5 / 2
        { 10.0f, 100, 2, 0.16 },    // Dimension: 1.6 / 10
    };
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::chOn, 1 }, { fxp::chRate, c.rate }, { fxp::chDepth, c.depth }, { fxp::chMode, c.mode } });
        rig.play (tone (440, 512));
        EXPECT_NEAR (rig.value ("chSw"), c.ms, 1e-6) << c.rate << " Hz, depth " << c.depth << ", mode " << c.mode;
    }
}

TEST (Chorus, AtMix0TheOutputIsTheInput)
{
    Rig rig ({ { fxp::chOn, 1 }, { fxp::chMix, 0 } });
    Stereo const in { sine (440, 4096), noise (4096) };
    auto const out = rig.play (in);
    EXPECT_EQ (out.L, in.L);
    EXPECT_EQ (out.R, in.R);
}

TEST (Chorus, ToneAtItsTopBarelyDarkensAndAt1KHzDulls)
{
    // A 5 kHz tone through the delayed path alone (mix 100): the one-pole at 16 kHz passes about
    // 0.97 of it, at 1 kHz about 0.2.
    struct Case { float tone; double lo, hi; };
    for (auto const& c : { Case { 16000, 0.93, 1.0 }, Case { 1000, 0.0, 0.25 } })
    {
        Rig rig ({ { fxp::chOn, 1 }, { fxp::chMix, 100 }, { fxp::chTone, c.tone } });
        auto const in = tone (5000, 9600);
        auto const out = rig.play (in);
        for (double gain : { rms (out.L, 4800) / rms (in.L, 4800), rms (out.R, 4800) / rms (in.R, 4800) })
        {
            EXPECT_GT (gain, c.lo) << c.tone;
            EXPECT_LT (gain, c.hi) << c.tone;
        }
    }
}

TEST (Chorus, AChangeOfModeGlidesEveryTapAndASilencedTapEndsAtExactlyZero)
{
    ChorusAlone rig ({ { fxp::chOn, 1 } });
    for (int k = 0; k < 10; ++k)
        rig.block();
    ASSERT_EQ (rig.chorus.g[1], 0.0);

    rig.s[fxp::chMode] = 1;   // Tri: taps at 9, 14 and 20 ms, all at 0.6
    rig.block();
    double const kc = 1.0 - std::exp (-32.0 / 960.0);
    EXPECT_NEAR (rig.ms (rig.chorus.cen[0]), 11.0 + (9.0 - 11.0) * kc, 1e-9);
    EXPECT_NEAR (rig.chorus.g[1], 0.6 * kc, 1e-9);

    for (int k = 0; k < 300; ++k)   // 200 ms
        rig.block();
    EXPECT_NEAR (rig.ms (rig.chorus.cen[2]), 20.0, 1e-3);
    EXPECT_NEAR (rig.chorus.g[2], 0.6, 1e-4);

    rig.s[fxp::chMode] = 0;
    for (int k = 0; k < 300; ++k)
        rig.block();
    EXPECT_EQ (rig.chorus.g[1], 0.0);
    EXPECT_EQ (rig.chorus.g[2], 0.0);
}

// While a change of mode blends, the taps' levels move a sample at a time: no step at the
// inner-block rate (from Stereo's one tap a side to Tri's three, two taps rise from nothing).
TEST (Chorus, AChangeOfModeHasNoStepAtTheBlockRate)
{
    Rig rig ({ { fxp::chOn, 1 }, { fxp::chMix, 100 } });
    rig.play (tone (440, 48000));
    rig.set (fxp::chMode, 1);
    auto const out = rig.play (tone (440, 960, 48000));
    EXPECT_LT (blockRateRecurrence (out.L, 0, 960), 1.5);
    EXPECT_LT (blockRateRecurrence (out.R, 0, 960), 1.5);
}

// The taps' fast reads against the line's plain one: every write position of a small line (so that
// windows cross its end), delays on and across whole samples, one side crossing while the other
// does not. A pair of reads must be exactly two single ones, and those the plain read's cubic.
TEST (Chorus, TheTapsFastReadsGiveThePlainReadsEverywhereOnTheLine)
{
    tandrel::dsp::LinePair line;
    line.allocate (200);    // 256 samples
    ASSERT_EQ (line.l.mask, 255);
    auto const l = noise (256, 0.5, 3), r = noise (256, 0.5, 4);
    for (int k = 0; k < 256; ++k)
        line.push (l[(size_t) k], r[(size_t) k]);

    using tandrel::dsp::stereo;
    struct Case { double l0, r0, l1, r1; };
    Case const cases[] = {
        { 2.0, 2.0, 2.0, 2.0 },             // on whole samples
        { 7.25, 9.5, 7.3, 9.45 },           // both inside one sample
        { 7.99, 9.5, 8.01, 9.45 },          // the left crosses a whole sample
        { 7.25, 10.02, 7.3, 9.98 },         // the right crosses, downwards
        { 3.0, 250.5, 2.999, 250.0 },       // the line's ends
    };
    for (auto const& c : cases)
        for (int w = 0; w < 256; ++w)
        {
            auto const d0 = stereo (c.l0, c.r0), d1 = stereo (c.l1, c.r1);
            auto const pair = tandrel::dsp::rdInside (line.l, line.r, w, d0, d1);
            auto const first = tandrel::dsp::rdInside (line.l, line.r, w, d0);
            auto const second = tandrel::dsp::rdInside (line.l, line.r, w + 1, d1);
            for (int side : { 0, 1 })
            {
                ASSERT_EQ (pair.first[side], first[side]) << c.l0 << " w " << w << " side " << side;
                ASSERT_EQ (pair.second[side], second[side]) << c.l0 << " w " << w << " side " << side;
            }
            auto const plain = tandrel::dsp::rd (line.l, line.r, w, d0);
            ASSERT_NEAR (first[0], plain[0], 1e-15) << c.l0 << " w " << w;
            ASSERT_NEAR (first[1], plain[1], 1e-15) << c.r0 << " w " << w;
        }
}

} // namespace
