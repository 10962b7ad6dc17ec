#include "BoardRig.h"

#include <gtest/gtest.h>

namespace
{

using namespace boardtest;

double swingMs (double cents, double hz)
{
    return (std::exp2 (cents / 1200.0) - 1.0) / (2.0 * std::numbers::pi * hz) * 1000.0;
}

TEST (Vibrato, AtDepth0TheOutputIsTheInputSampleForSample)
{
    Rig rig ({ { fxp::vbOn, 1 }, { fxp::vbDepth, 0 } });
    Stereo const in { sine (440, 4096), noise (4096) };
    auto const out = rig.play (in);
    EXPECT_EQ (out.L, in.L);
    EXPECT_EQ (out.R, in.R);
    EXPECT_EQ (rig.value ("vbMs"), 0.0);
}

TEST (Vibrato, TheSwingGivesThePeakDeviationInCents)
{
    struct Case { float rate, depth; double ms; };
    Case const cases[] = {
        { 5.5f, 30, 0.5058 },   // (2^(30/1200) - 1) / (2 pi 5.5)
        { 0.5f, 100, 18.928 },  // (2^(100/1200) - 1) / pi, below the 20 ms limit
    };
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::vbOn, 1 }, { fxp::vbRate, c.rate }, { fxp::vbDepth, c.depth } });
        rig.play (tone (440, 24000));
        EXPECT_NEAR (rig.value ("vbMs"), c.ms, 5e-4) << c.rate;
        EXPECT_NEAR (rig.value ("vbMs"), swingMs (c.depth, c.rate), 1e-5) << c.rate;
        EXPECT_NEAR (rig.value ("vbCt"), c.depth, 1e-4) << c.rate;
    }
}

// RISE 500 ms at DEPTH 30: the depth aims at 30 t / 500 ms, and the swing follows it through its
// 20 ms glide, so about 30 (t - 20 ms) / 500 ms cents are heard.
TEST (Vibrato, RiseGrowsTheDepthLinearlyAndRestartsAfterMoreThan80MsOfSilence)
{
    auto const risesFromZero = [] (Rig& rig, int from)
    {
        for (int ms : { 125, 250, 375 })
        {
            rig.play (tone (440, 6000, from));
            from += 6000;
            EXPECT_NEAR (rig.value ("vbCt"), 30.0 * (ms - 20) / 500.0, 0.3) << ms << " ms";
        }
        rig.play (tone (440, 18000, from));
        EXPECT_NEAR (rig.value ("vbCt"), 30.0, 1e-3);
    };

    Rig rig ({ { fxp::vbOn, 1 }, { fxp::vbRise, 500 } });
    risesFromZero (rig, 0);

    rig.play (silence (2880));   // 60 ms of silence: no restart
    rig.play (tone (440, 6000));
    EXPECT_NEAR (rig.value ("vbCt"), 30.0, 1e-3);

    rig.play (silence (4800));   // 100 ms: the next note rises again
    risesFromZero (rig, 0);
}

// A note after more than 80 ms of silence starts from no swing and rises: its pitch never goes
// sharper than the depth set. A straight ramp through the line comes out as the ramp read d samples
// back, exactly (the interpolation is exact on straight lines), so every sample's delay can be read
// off the output, and the pitch from how fast the delay moves.
TEST (Vibrato, ANoteAfterSilenceNeverGoesSharperThanTheDepth)
{
    constexpr float start = 0.02f, slope = 1.0e-4f;   // loud from its first sample
    constexpr int length = 9600, window = 16;          // the note's first 200 ms
    Signal ramp ((size_t) length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t) i] = start + slope * (float) i;

    for (float rise : { 100.0f, 500.0f, 2000.0f })
    {
        Rig rig ({ { fxp::vbOn, 1 }, { fxp::vbDepth, 100 }, { fxp::vbRise, rise } });
        rig.play (tone (440, 4 * 48000));   // a first note, risen to the full depth
        rig.play (silence (9600));          // 200 ms of silence
        auto const out = rig.play ({ ramp, ramp });

        auto const delay = [&] (int i) { return i - (out.L[(size_t) i] - start) / slope; };
        double sharpest = -1200.0;
        for (int i = 480; i + window < length; i += window / 2)   // from 10 ms on: the delay is inside the note
            sharpest = std::max (sharpest, 1200.0 * std::log2 (1.0 - (delay (i + window) - delay (i)) / window));
        EXPECT_LE (sharpest, 100.0) << "RISE " << rise << " ms";
        EXPECT_EQ (out.L, out.R);
    }
}

} // namespace
