#include "BoardRig.h"

#include "tandrel/Tremolo.h"

#include <gtest/gtest.h>

namespace
{

using namespace boardtest;
using std::numbers::pi;

double const ROOT2 = std::sqrt (2.0);

// The tremolo held still at LFO phase `ph` (rate 0): its first block takes the wave and the gains
// there at once.
struct StillTremolo : StageRig<tandrel::Tremolo>
{
    StillTremolo (double ph, std::initializer_list<std::pair<int, float>> changes) : StageRig (changes)
    {
        s[fxp::trOn] = 1;
        stage.ph = ph;
    }

    void blocks (int n, double left = 0.0, double right = 0.0)
    {
        for (int k = 0; k < n; ++k)
        {
            std::fill (std::begin (L), std::end (L), left);
            std::fill (std::begin (R), std::end (R), right);
            block (0.0);
        }
    }
};

// Phases 0.25, 0.5 and 0.75 put the sine wave at +1, 0 and -1.
TEST (Tremolo, AmpPanAndHarmonicGainsAtTheWavesPeaksAndZero)
{
    struct Case { float type, depth; double ph, llo, lhi, rlo, rhi; };
    Case const cases[] = {
        { 0, 100, 0.25, 1, 1, 1, 1 },                 // Amp: (1 + u) / 2
        { 0, 100, 0.5, 0.5, 0.5, 0.5, 0.5 },
        { 0, 100, 0.75, 0, 0, 0, 0 },
        { 0, 60, 0.75, 0.4, 0.4, 0.4, 0.4 },          // 1 down to 1 - depth
        { 1, 100, 0.25, 0, 0, ROOT2, ROOT2 },         // Pan: constant power, left 0 at the peak
        { 1, 100, 0.5, 1, 1, 1, 1 },
        { 1, 100, 0.75, ROOT2, ROOT2, 0, 0 },
        { 2, 100, 0.25, 1, 0, 1, 0 },                 // Harmonic: the bands move opposite ways
        { 2, 100, 0.5, 0.5, 0.5, 0.5, 0.5 },
        { 2, 100, 0.75, 0, 1, 0, 1 },
    };
    for (auto const& c : cases)
    {
        StillTremolo rig (c.ph, { { fxp::trType, c.type }, { fxp::trDepth, c.depth }, { fxp::trShape, 0 } });
        rig.blocks (1);
        auto const& t = rig.stage;
        EXPECT_NEAR (t.llo, c.llo, 1e-12) << c.type << " " << c.depth << " " << c.ph;
        EXPECT_NEAR (t.lhi, c.lhi, 1e-12) << c.type << " " << c.depth << " " << c.ph;
        EXPECT_NEAR (t.rlo, c.rlo, 1e-12) << c.type << " " << c.depth << " " << c.ph;
        EXPECT_NEAR (t.rhi, c.rhi, 1e-12) << c.type << " " << c.depth << " " << c.ph;
    }
}

// Harmonic at the wave's peaks: the output is the 800 Hz one-pole's low band alone, or what is left
// above it. At 800 Hz: |LP| = 0.70743 and |1 - LP| = 0.67073.
TEST (Tremolo, HarmonicSplitsTheBandsAt800Hz)
{
    struct Case { double ph, gain; };
    for (auto const& c : { Case { 0.25, 0.70743 }, Case { 0.75, 0.67073 } })
    {
        StillTremolo rig (c.ph, { { fxp::trType, 2 }, { fxp::trDepth, 100 } });
        auto const in = tone (800, 9600);
        auto const out = rig.play (in, 0.0);
        EXPECT_NEAR (toneGain (in.L, out.L, 800, 4800), c.gain, 1e-4) << c.ph;
        EXPECT_NEAR (toneGain (in.R, out.R, 800, 4800), c.gain, 1e-4) << c.ph;
    }
}

// Pan through the sound: once faded in, at the wave's peak the left side is silent and the right
// carries its own input at sqrt 2; at the trough the other way round; at the zero both pass.
TEST (Tremolo, PanMovesEachSideByItsOwnGain)
{
    struct Case { double ph, left, right; };
    for (auto const& c : { Case { 0.25, 0.0, ROOT2 }, Case { 0.75, ROOT2, 0.0 }, Case { 0.5, 1.0, 1.0 } })
    {
        StillTremolo rig (c.ph, { { fxp::trType, 1 }, { fxp::trDepth, 100 }, { fxp::trShape, 0 } });
        Stereo const in { sine (300, 1920), noise (1920, 0.3) };
        auto const out = rig.play (in, 0.0);
        for (size_t i = 960; i < in.L.size(); ++i)
        {
            ASSERT_NEAR (out.L[i], c.left * in.L[i], 1e-6) << c.ph << " " << i;
            ASSERT_NEAR (out.R[i], c.right * in.R[i], 1e-6) << c.ph << " " << i;
        }
    }
}

TEST (Tremolo, AtDepth0EveryTypePassesTheInputUnchanged)
{
    for (float type : { 0.0f, 1.0f, 2.0f })
    {
        Rig rig ({ { fxp::trOn, 1 }, { fxp::trType, type }, { fxp::trDepth, 0 }, { fxp::trShape, 50 } });
        Signal L = sine (300, 4096), R = sine (5000, 4096, 0.25);
        Signal const inL = L, inR = R;
        rig.play (L, R);
        EXPECT_EQ (L, inL) << type;
        EXPECT_EQ (R, inR) << type;
    }
}

TEST (Tremolo, TheWaveIsASineAtShape0AndFlattensTowardsASquare)
{
    struct Case { float shape; double ph, u; };
    Case const cases[] = {
        { 0, 0.1, 0.587785 },       // sin(0.2 pi)
        { 50, 0.05, 0.913054 },     // tanh(5 sin(0.1 pi)) / tanh(5)
        { 100, 0.01, 0.849905 },    // tanh(20 sin(0.02 pi)) / tanh(20)
        { 100, 0.25, 1.0 },         // always +-1 at the peaks
        { 100, 0.75, -1.0 },
    };
    for (auto const& c : cases)
    {
        StillTremolo rig (c.ph, { { fxp::trShape, c.shape } });
        rig.blocks (1);
        EXPECT_NEAR (rig.stage.us, c.u, 1e-6) << c.shape << " " << c.ph;
    }
}

// The wave jumps from -1 to +1 between two blocks (a square's edge): it reaches the gains through
// the 1 ms smoother, u = 1 - 2 e^(-t / 1 ms) at the ends of the 32-sample blocks, so a DC input
// rises by at most (1 - e^(-2/3)) / 32 of its level per sample on Amp at DEPTH 100.
TEST (Tremolo, ASuddenChangeOfTheWaveReachesTheGainsThroughTheMillisecondSmoother)
{
    double const c = 0.5, d = -0.2;
    StillTremolo rig (0.75, { { fxp::trDepth, 100 }, { fxp::trShape, 100 } });
    rig.blocks (60, c, d);
    ASSERT_EQ (rig.stage.us, -1.0);

    rig.stage.ph = 0.25;
    double prev = rig.L[31], step = 0.0;
    for (int n = 1; n <= 6; ++n)
    {
        rig.blocks (1, c, d);
        EXPECT_NEAR (rig.stage.us, 1.0 - 2.0 * std::exp (-2.0 * n / 3.0), 1e-12) << n;
        EXPECT_NEAR (rig.L[31], c * (1.0 + rig.stage.us) / 2.0, 1e-9) << n;
        EXPECT_NEAR (rig.R[31], d * (1.0 + rig.stage.us) / 2.0, 1e-9) << n;
        for (double y : rig.L)
        {
            step = std::max (step, y - prev);
            prev = y;
        }
    }
    EXPECT_NEAR (step, c * (1.0 - std::exp (-2.0 / 3.0)) / 32.0, 1e-9);
}

// Amp to Pan with the wave at +1: the left low-band gain goes from Amp's 1 to Pan's 0 and the right
// from 1 to sqrt 2, each weight heading for its new value with 20 ms.
TEST (Tremolo, AChangeOfTypeBlendsTheGainSetsOver20Ms)
{
    StillTremolo rig (0.25, { { fxp::trType, 0 }, { fxp::trDepth, 100 } });
    rig.blocks (40);
    rig.s[fxp::trType] = 1;
    for (int n = 1; n <= 400; ++n)
    {
        rig.blocks (1);
        if (n != 1 && n != 30 && n != 400)
            continue;
        double const amp = n == 400 ? 0.0 : std::exp (-n * 32.0 / 960.0);
        EXPECT_NEAR (rig.stage.llo, amp, 1e-12) << n;
        EXPECT_NEAR (rig.stage.rlo, amp + (1.0 - amp) * ROOT2, 1e-12) << n;
    }
}

// The page's values through the board: Pan at 0.1 Hz, whose peak comes after 2.5 s, and its zero
// after 5 s (where the 1 ms smoother's lag still shows in the third decimal).
TEST (Tremolo, TheReportCarriesThePhaseTheWaveAndTheLowBandGains)
{
    Rig rig ({ { fxp::trOn, 1 }, { fxp::trType, 1 }, { fxp::trDepth, 100 }, { fxp::trRate, 0.1f } });
    rig.play (silence (120000));
    EXPECT_NEAR (rig.value ("trPh"), 0.25, 1e-6);
    EXPECT_NEAR (rig.value ("trU"), 1.0, 1e-6);
    EXPECT_NEAR (rig.value ("trL"), 0.0, 1e-5);
    EXPECT_NEAR (rig.value ("trR"), ROOT2, 1e-6);

    rig.play (silence (120000));
    EXPECT_NEAR (rig.value ("trPh"), 0.5, 1e-6);
    EXPECT_NEAR (rig.value ("trU"), 0.0, 1e-3);
    EXPECT_NEAR (rig.value ("trL"), 1.0, 1e-3);
    EXPECT_NEAR (rig.value ("trR"), 1.0, 1e-3);
}

} // namespace
