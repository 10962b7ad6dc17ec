// The edition's recipe and the adapter that applies it: what the board receives for the
// edition's eight parameter values.

#include "Shared/vst3/KxLiteEngine.h"
#include "tandrel/lite/Edition.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

// A board that keeps what reaches it.
struct RecordingBoard : kx::Engine
{
    // One list for each call that receives settings, so that a path which passes on something else
    // shows up by itself.
    std::vector<float> processed, idled, hinted;
    // Mutable because tailSeconds is const and still has to record what it was given.
    mutable std::vector<float> tailed;
    double preparedRate = 0.0;
    juce::var lastMessage;
    juce::String restored;
    // Only the address is kept, to compare it with the one sent. The samples are not read through
    // it.
    float const* sideLeft = nullptr;

    // The settings arrive as a bare pointer without a length. 43 is the size of boardDefaults
    // below, and the two must change together; a shorter list would be read past its end.
    static std::vector<float> copy (float const* s) { return { s, s + 43 }; }

    void prepare (double sampleRate, int, int) override { preparedRate = sampleRate; }
    void process (juce::AudioBuffer<float>&, float const* s, kx::HostInfo const&) override { processed = copy (s); }
    // The fixed answers 0.5, 42 and 17 differ from each other, so a test can tell that the adapter
    // returns the board's own answer to the right call.
    double tailSeconds (float const* s) const override { tailed = copy (s); return 0.5; }
    int latencySamples() const override { return 42; }
    int latencyHint (float const* s) override { hinted = copy (s); return 17; }
    void idle (float const* s) override { idled = copy (s); }
    void report (juce::DynamicObject& out) override { out.setProperty ("board", true); }
    void setSidechain (float const* left, float const*) override { sideLeft = left; }
    void message (juce::var const& msg) override { lastMessage = msg; }
    juce::String saveState() override { return "board state"; }
    void restoreState (juce::String const& text) override { restored = text; }
};

// The edition's parameters at their defaults: chorus on at 45 %, phaser (50 %) and tremolo (60 %)
// off, mix 100 %, bypass off.
constexpr std::array<float, 8> editionDefaults { 1, 45, 0, 50, 0, 60, 100, 0 };

// The board's own defaults with the octave, flanger, vibrato, rotary and sync off.
std::vector<float> const boardDefaults {
    70, 0, 0, 100,                   // octave
    0.5f, 60, 700, 30, 50,           // phaser
    0.25f, 70, 2, 50, 50,            // flanger
    0.5f, 45, 9000, 45,              // chorus
    5.5f, 30, 0,                     // vibrato
    5, 60, 0,                        // tremolo
    20, 0, 40,                       // rotary
    120, 100, 0,                     // tempo, mix, out
    0, 0, 0, 0,                      // stages, voices, type, speed
    0, 0, 0, 1, 0, 0, 0,             // the seven switches
    0, 0,                            // sync, bypass
};

// The engine owns the board, and the plain pointer only looks into it, so it must not be deleted
// here. The board has to stay declared before the engine: members are initialised in that order,
// and the engine takes the pointer over in its own initialiser.
struct Fixture
{
    RecordingBoard* board = new RecordingBoard;
    kx::LiteEngine engine { tandrel::lite::recipe(), std::unique_ptr<kx::Engine> (board) };

    // Sends the same parameters through the four calls that take them. Each has to turn the
    // edition's values into board settings, not only process.
    void everyPath (float const* params)
    {
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        engine.process (buffer, params, {});
        engine.idle (params);
        EXPECT_EQ (engine.tailSeconds (params), 0.5);
        EXPECT_EQ (engine.latencyHint (params), 17);
    }

    // Exact equality holds because the expected values are plain floats that pass through without
    // arithmetic.
    void expectBoardGot (std::vector<float> const& expected) const
    {
        EXPECT_EQ (board->processed, expected);
        EXPECT_EQ (board->idled, expected);
        EXPECT_EQ (board->tailed, expected);
        EXPECT_EQ (board->hinted, expected);
    }
};

// The eight values must come out as all 43 settings. The chorus amount of 45, for example, is
// parameter 1 and lands at position 17, and the chorus switch is parameter 0 and lands at position
// 37.
TEST (LiteRecipe, DefaultsGiveTheBoardDefaultsWithTheUnofferedEffectsOff)
{
    Fixture f;
    f.everyPath (editionDefaults.data());
    f.expectBoardGot (boardDefaults);
}

TEST (LiteRecipe, EachParameterChangesOnlyItsLinkedSetting)
{
    // Each value differs from the parameter's default, or a missing link would go unnoticed. Case
    // { 5, 22, 3 } sets the tremolo's amount to 3 instead of 60 and expects only position 22 to
    // change.
    struct Case { int index; int position; float value; };
    for (auto const c : { Case { 0, 37, 0 }, Case { 1, 17, 12.5f }, Case { 2, 35, 1 }, Case { 3, 8, 77 },
                          Case { 4, 39, 1 }, Case { 5, 22, 3 }, Case { 6, 28, 40 }, Case { 7, 42, 1 } })
    {
        SCOPED_TRACE (c.index);
        auto params = editionDefaults;
        params[(size_t) c.index] = c.value;
        auto expected = boardDefaults;
        expected[(size_t) c.position] = c.value;

        // A new board for each case, so no list recorded by an earlier one can satisfy the
        // comparison.
        Fixture f;
        f.everyPath (params.data());
        f.expectBoardGot (expected);
    }
}

TEST (LiteRecipe, OtherCallsReachTheBoardUnchanged)
{
    Fixture f;
    f.engine.prepare (44100.0, 256, 2);
    EXPECT_EQ (f.board->preparedRate, 44100.0);
    EXPECT_EQ (f.engine.latencySamples(), 42);

    // The address itself is compared, so the adapter must hand on the caller's pointer and not one
    // to a copy.
    float const side[4] {};
    f.engine.setSidechain (side, nullptr);
    EXPECT_EQ (f.board->sideLeft, side);

    // This object lives on the stack, so it must not be wrapped in a juce::var: the var's
    // reference count would try to delete it.
    juce::DynamicObject report;
    f.engine.report (report);
    EXPECT_TRUE (report.hasProperty ("board"));

    f.engine.message (juce::var ("hello"));
    EXPECT_EQ (f.board->lastMessage.toString(), "hello");
    EXPECT_EQ (f.engine.saveState(), "board state");
    f.engine.restoreState ("again");
    EXPECT_EQ (f.board->restored, "again");
    EXPECT_EQ (&f.engine.board(), f.board);
}

TEST (LiteRecipe, HoldsWithinTheListAndAppliesLinksInOrder)
{
    // Traced through: the fixed values 1, 2, 3 become 1, 9, 3 by the one hold inside the list.
    // Then the first link writes 5 * 2 = 10 to setting 2, and the second overwrites it with 7.
    kx::Lite recipe;
    recipe.fixed = { 1, 2, 3 };
    recipe.hold (1, 9);
    recipe.hold (3, 9);    // beyond the list
    recipe.hold (-1, 9);
    recipe.link (0, [] (float v, float* s) { s[2] = v * 2; });
    recipe.link (1, 2);    // added later, so it has the last word on setting 2

    float const params[] { 5, 7 };
    float settings[3] {};
    recipe.build (params, settings);
    EXPECT_EQ (std::vector<float> (settings, settings + 3), (std::vector<float> { 1, 9, 7 }));

    recipe.build (nullptr, settings);   // an edition without parameters: fixed values only
    EXPECT_EQ (std::vector<float> (settings, settings + 3), (std::vector<float> { 1, 9, 3 }));
}

} // namespace
