#include "BoardRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace boardtest;

// How long the output goes on after one second of noise: until its last sample above -90 dB of
// what it was sounding as the input stopped.
double measuredTail (Rig& rig, double seconds)
{
    int const input = (int) FS, total = input + (int) (seconds * FS);
    Stereo in { join (noise (input, 0.5, 3), constant (total - input, 0.0f)),
                join (noise (input, 0.5, 7), constant (total - input, 0.0f)) };
    auto const out = rig.play (in);

    float level = 0.0f;
    for (auto const* side : { &out.L, &out.R })
        level = std::max (level, peakOf (Signal (side->begin() + input - (int) (0.1 * FS), side->begin() + input)));
    double const gone = level * std::pow (10.0, -90.0 / 20.0);

    int last = input - 1;
    for (int i = input; i < total; ++i)
        if (std::abs (out.L[(size_t) i]) > gone || std::abs (out.R[(size_t) i]) > gone)
            last = i;
    return (last + 1 - input) / FS;
}

// The tail the board reports covers what it really sounds after the input, loops to -90 dB,
// without being far longer (a swept loop rings at its longest delay only part of the time); a loop
// that would ring past the limit is cut off at it.
TEST (Tail, TheReportedTailIsHowLongTheSettingsRing)
{
    using tandrel::Engine;
    struct Case { char const* what; std::initializer_list<std::pair<int, float>> settings; bool capped; };
    Case const cases[] = {
        { "every effect off", {}, false },
        { "chorus", { { fxp::chOn, 1 } }, false },
        { "phaser at its defaults", { { fxp::phOn, 1 } }, false },
        { "flanger at 95 % and 10 ms", { { fxp::flOn, 1 }, { fxp::flFeedback, 95 }, { fxp::flManual, 10 }, { fxp::flDepth, 0 } }, false },
        { "flanger at -95 % swept to 12 ms", { { fxp::flOn, 1 }, { fxp::flFeedback, -95 }, { fxp::flManual, 6 }, { fxp::flDepth, 100 } }, false },
        { "phaser, 12 stages at 95 % down to 25 Hz", { { fxp::phOn, 1 }, { fxp::phStages, 3 }, { fxp::phFeedback, 95 },
                                                       { fxp::phCentre, 100 }, { fxp::phDepth, 100 } }, true },
        { "vibrato and rotary", { { fxp::vbOn, 1 }, { fxp::roOn, 1 } }, false },
    };
    for (auto const& c : cases)
    {
        Rig rig (c.settings);
        double const reported = rig.engine->tailSeconds (rig.s.data());
        double const measured = measuredTail (rig, Engine::TAIL_MAX + 1.0);
        if (c.capped)
        {
            EXPECT_EQ (reported, Engine::TAIL_MAX) << c.what;
            EXPECT_GT (measured, 0.5 * Engine::TAIL_MAX) << c.what;
            continue;
        }
        EXPECT_GE (reported, measured) << c.what;
        EXPECT_LE (reported, 3.0 * measured + 0.05) << c.what;
    }
}

} // namespace
