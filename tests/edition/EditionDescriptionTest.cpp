// The edition as the host and the shell see it: its eight parameters, its flags and its engine.

#include "Shared/vst3/KxLiteEngine.h"
#include "Shared/vst3/KxShell.h"
#include "tandrel/Engine.h"
#include "tandrel/FxParams.h"

#include <gtest/gtest.h>

namespace
{

using Param = kx::ParamSpec;

// Checks each parameter twice: against the literal values in the table and against the board's own
// list. A change on one side that the other does not follow fails here.
TEST (EditionDescription, EightParametersInHostOrder)
{
    // The row gives the place in host order, while position is the index in fxp::list(): chOn
    // comes first for the host but is entry 37 on the board.
    struct Expected { int position; char const* id; char const* name; int kind; float min, max, def; char const* unit; };
    Expected const table[] {
        { 37, "chOn", "Chorus", Param::toggle, 0, 1, 1, "" },
        { 17, "chMix", "Chorus mix", Param::continuous, 0, 100, 45, "%" },
        { 35, "phOn", "Phaser", Param::toggle, 0, 1, 0, "" },
        { 8, "phMix", "Phaser mix", Param::continuous, 0, 100, 50, "%" },
        { 39, "trOn", "Tremolo", Param::toggle, 0, 1, 0, "" },
        { 22, "trDepth", "Tremolo depth", Param::continuous, 0, 100, 60, "%" },
        { 28, "mix", "Mix", Param::continuous, 0, 100, 100, "%" },
        { 42, "bypass", "Bypass", Param::toggle, 0, 1, 0, "" },
    };

    auto const c = kx::describePlugin();
    auto const board = fxp::list();
    // Stops the test on a wrong count, because the loop indexes eight entries.
    ASSERT_EQ (c.params.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        auto const& e = table[i];
        auto const& p = c.params[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p.id, e.id);
        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.kind, e.kind);
        EXPECT_EQ (p.min, e.min);
        EXPECT_EQ (p.max, e.max);
        EXPECT_EQ (p.defaultValue, e.def);
        EXPECT_EQ (p.unit, e.unit);
        // Only the continuous parameters are held to a linear mapping; for toggles the mapping
        // code is merely compared with the board's.
        if (p.kind == Param::continuous)
        {
            EXPECT_EQ (p.mapping(), Param::linear);
        }

        // Apart from its name, a copy of the board's entry.
        auto const& b = board[(size_t) e.position];
        // A wrong position in the table shows up here as two different ids, which explains any
        // mismatch in the two lines that follow.
        EXPECT_EQ (p.id, b.id);
        EXPECT_EQ (p.mappingCode, b.mappingCode);
        EXPECT_EQ (p.choices, b.choices);
    }

    EXPECT_EQ (c.editorWidth, 900);
    EXPECT_EQ (c.editorHeight, 560);
    EXPECT_EQ (c.bypassId, "bypass");
    EXPECT_TRUE (c.engineBypass);
    // A single set flag makes the whole expression true, so one check covers all four.
    EXPECT_FALSE (c.sidechain || c.wantsMidi || c.instrument || c.midiEffect);
    EXPECT_TRUE (c.engineFactory != nullptr);
}

TEST (EditionDescription, FreshProcessorShowsTheDefaultsWithBypassLast)
{
    kx::ShellProcessor processor;
    auto const& params = processor.getParameters();
    // Has to stop the test on failure, as params[7] is read next.
    ASSERT_EQ (params.size(), 8);
    EXPECT_EQ (processor.getBypassParameter(), params[7]);

    char const* const ids[] { "chOn", "chMix", "phOn", "phMix", "trOn", "trDepth", "mix", "bypass" };
    float const defaults[] { 1, 45, 0, 50, 0, 60, 100, 0 };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, ids[i]);
        // The raw value is in plain units rather than 0 to 1: chMix reads 45, not 0.45.
        EXPECT_FLOAT_EQ (processor.parameters().getRawParameterValue (ids[i])->load(), defaults[i]);
    }
}

TEST (EditionDescription, EngineIsTheBoardBehindTheAdapterWithoutDelay)
{
    auto engine = kx::describePlugin().engineFactory();
    auto* lite = dynamic_cast<kx::LiteEngine*> (engine.get());
    ASSERT_NE (lite, nullptr);
    // Shows that the adapter wraps the real engine and not some other kx::Engine.
    EXPECT_NE (dynamic_cast<tandrel::Engine*> (&lite->board()), nullptr);

    // The three sets follow the host order of the parameters. The second also has bypass on, so
    // the tail expected for it shows that bypass does not shorten the tail.
    float const defaults[] { 1, 45, 0, 50, 0, 60, 100, 0 };
    float const everything[] { 1, 100, 1, 100, 1, 100, 100, 1 };
    float const nothing[] { 0, 0, 0, 0, 0, 0, 0, 0 };
    // The tail is the chorus's line, or with the phaser on its short loop (30 % at 4 stages), or none.
    EXPECT_DOUBLE_EQ (engine->tailSeconds (defaults), 0.032);
    EXPECT_NEAR (engine->tailSeconds (everything), 0.0456, 1e-4);
    EXPECT_EQ (engine->tailSeconds (nothing), 0.0);

    engine->prepare (48000.0, 512, 2);
    EXPECT_EQ (engine->latencyHint (defaults), 0);

    // Whatever the edition's parameters do, no delay appears: the octave is held off.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The same buffer with its one note goes through all 200 rounds, so an event added or removed
    // in any of them would change the count at the end.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 3);
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            // The sample number runs on across blocks, so the sine has no jump at a block's start.
            float const x = 0.5f * std::sin ((float) (block * 512 + i) * 0.05f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }
        engine->setSidechain (nullptr, nullptr);
        // Alternating the sets switches the phaser, tremolo and bypass in each block while the
        // chorus stays on, so the latency is checked right after each change.
        engine->process (buffer, block % 2 == 0 ? everything : defaults, {});
        engine->processMidi (midi, 512, defaults, {});
        ASSERT_EQ (engine->latencySamples(), 0) << block;
    }
    EXPECT_EQ (midi.getNumEvents(), 1);   // the board takes no MIDI and passes it on untouched
}

} // namespace
