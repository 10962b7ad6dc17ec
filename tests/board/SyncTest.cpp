#include "BoardRig.h"

#include "tandrel/Sync.h"

#include <gtest/gtest.h>

namespace
{

using namespace boardtest;

// At 120 BPM the note values give 0.125, 0.25, 0.5, 1, 2, 4, 6, 8, 12 and 16 Hz.
TEST (Sync, DivIndexPicksTheNearestNoteValueInsideTheBand)
{
    struct Case { double hz, lo, hi; int expected; };
    Case const cases[] = {
        { 0.5, 0.02, 10, 2 },       // exactly one bar
        { 0.7, 0.02, 10, 2 },       // 0.5 Hz (error 0.336) beats 1 Hz (error 0.357)
        { 5.0, 0.02, 10, 6 },       // 6 Hz (error 0.182) beats 4 Hz (0.223)
        { 11.0, 0.02, 10, 7 },      // 12 Hz is above the band: 8 Hz
        { 11.0, 0.1, 20, 8 },       // ... but inside the tremolo's: 12 Hz
        { 12.0, 0.5, 11.99, 8 },    // the band's top is taken with a tolerance of 0.1 %
        { 12.0, 0.5, 11.98, 7 },    // ... and no more
        { 50.0, 40, 60, -1 },       // no note value in the band
    };
    for (auto const& c : cases)
        EXPECT_EQ (tandrel::divIndex (120.0, c.hz, c.lo, c.hi), c.expected) << c.hz << " Hz in " << c.lo << "..." << c.hi;
}

// The chorus comes in with its rate set to its target, so after 0.1 s its phase is rate / 10.
TEST (Sync, RatesFollowTheHostTempoWithinTwentyTo999BpmOrTheTempoSetting)
{
    struct Case { bool sync, hasBpm; double bpm; float tempo, knob; double rate; char const* why; };
    Case const cases[] = {
        { false, true, 120, 120, 0.5f, 0.5, "free rate" },
        { true, true, 10, 120, 0.5f, 2.0 / 3.0, "10 BPM is taken as 20: 1/8 note" },
        { true, true, 2000, 120, 1.0f, 999.0 / 60.0 / 16.0, "2000 BPM is taken as 999: 4 bars" },
        { true, false, 120, 90, 0.5f, 0.375, "no host tempo: 90 BPM from the setting, 1 bar" },
    };
    for (auto const& c : cases)
    {
        Rig rig ({ { fxp::chOn, 1 }, { fxp::sync, c.sync ? 1.0f : 0.0f }, { fxp::tempo, c.tempo }, { fxp::chRate, c.knob } });
        rig.host.hasBpm = c.hasBpm;
        rig.host.bpm = c.bpm;
        rig.play (tone (440, 4800));
        EXPECT_NEAR (rig.value ("chPh"), c.rate * 0.1, 1e-6) << c.why;
    }
}

} // namespace
