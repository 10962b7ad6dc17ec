/*
 * Checks which bus layouts kx::ShellProcessor accepts for an effect, an instrument and a MIDI
 * effect, and which buses it creates from its description. Each Case holds a layout and the
 * expected answer; check builds the layout and asks isBusesLayoutSupported about it. A bus can be
 * absent, with no entry in the layout, or disabled, with an entry that has no channels, and the
 * tables treat these as separate cases.
 */
#include "Descriptions.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

using Set = juce::AudioChannelSet;
using Bus = std::optional<Set>;   // nullopt: the layout has no such bus

struct Case
{
    Bus input, output, sidechain;
    bool accepted;
};

// Buses are told apart by position, so the side-chain must be added after the main input. A case
// with a side-chain therefore needs an input too, if only a disabled one.
juce::AudioProcessor::BusesLayout layoutOf (Case const& c)
{
    juce::AudioProcessor::BusesLayout l;

    if (c.input)
        l.inputBuses.add (*c.input);

    if (c.sidechain)
        l.inputBuses.add (*c.sidechain);

    if (c.output)
        l.outputBuses.add (*c.output);

    return l;
}

juce::String describe (Case const& c)
{
    auto const name = [] (Bus const& b) { return b ? (b->isDisabled() ? juce::String ("disabled") : b->getDescription()) : juce::String ("absent"); };
    return name (c.input) + " -> " + name (c.output) + ", side " + name (c.sidechain);
}

void check (kx::Config description, std::initializer_list<Case> cases)
{
    // One processor serves all cases, because the question does not apply the layout.
    kx::ShellProcessor processor (std::move (description));

    for (auto const& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layoutOf (c)), c.accepted) << describe (c);
}

Set const mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();

} // namespace

TEST (BusLayouts, EffectTakesMonoOrStereoAndMonoToStereo)
{
    // The same table holds for both values: a side-chain in the layout is judged alike whether or
    // not the description asks for one.
    for (bool sidechain : { false, true })
    {
        auto description = descriptions::effect();
        description.sidechain = sidechain;

        // The kind of channel set counts, not just its size: one discrete channel is refused where
        // mono is accepted. Mono may widen to stereo, but stereo may not fold down to mono.
        check (description, {
            { stereo, stereo, {}, true },
            { mono, mono, {}, true },
            { mono, stereo, {}, true },
            { stereo, mono, {}, false },
            { stereo, Set::create5point1(), {}, false },
            { Set::create5point1(), Set::create5point1(), {}, false },
            { Set::createLCR(), Set::createLCR(), {}, false },
            { Set::discreteChannels (1), Set::discreteChannels (1), {}, false },
            { mono, Set::discreteChannels (1), {}, false },
            { stereo, off, {}, false },
            { off, stereo, {}, false },
            { {}, stereo, {}, false },
            { stereo, {}, {}, false },
            { stereo, stereo, stereo, true },
            { stereo, stereo, mono, true },
            { mono, stereo, off, true },
            { stereo, stereo, Set::createLCR(), false },
            { stereo, stereo, Set::discreteChannels (2), false },
        });
    }
}

TEST (BusLayouts, InstrumentHasOnlyAnOutput)
{
    auto description = descriptions::effect();
    description.instrument = true;

    // A disabled input is as good as none, but the output must be there and enabled.
    check (description, {
        { {}, stereo, {}, true },
        { {}, mono, {}, true },
        { off, stereo, {}, true },
        { stereo, stereo, {}, false },
        { mono, mono, {}, false },
        { {}, Set::create5point1(), {}, false },
        { {}, off, {}, false },
        { {}, {}, {}, false },
    });
}

TEST (BusLayouts, MidiEffectHasNoAudio)
{
    auto description = descriptions::effect();
    description.midiEffect = true;
    description.instrument = true;   // the MIDI effect flag decides

    // The first row shows which flag wins: a layout without buses is refused for an instrument and
    // accepted here.
    check (description, {
        { {}, {}, {}, true },
        { off, off, {}, true },
        { {}, stereo, {}, false },
        { mono, {}, {}, false },
        { stereo, stereo, {}, false },
    });
}

TEST (BusLayouts, BusesFollowTheDescription)
{
    struct Expected { bool instrument, midiEffect, sidechain; int inputs, outputs; };

    // The third entry sets the side-chain flag on an instrument and still expects no inputs.
    for (auto const& e : { Expected { false, false, false, 1, 1 }, Expected { false, false, true, 2, 1 },
                           Expected { true, false, true, 0, 1 }, Expected { false, true, false, 0, 0 } })
    {
        auto description = descriptions::effect();
        description.instrument = e.instrument;
        description.midiEffect = e.midiEffect;
        description.sidechain = e.sidechain;
        kx::ShellProcessor processor (description);
        auto const context = ::testing::Message() << "instrument " << e.instrument << " midi " << e.midiEffect
                                                  << " side " << e.sidechain;

        // Fatal checks, because getBus gives null for a bus that does not exist and the lines
        // below dereference it.
        ASSERT_EQ (processor.getBusCount (true), e.inputs) << context;
        ASSERT_EQ (processor.getBusCount (false), e.outputs) << context;
        // The layout a processor starts with has to pass its own test, disabled side-chain
        // included.
        EXPECT_TRUE (processor.isBusesLayoutSupported (processor.getBusesLayout())) << context;

        if (e.inputs > 0)
        {
            EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
            EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), stereo);
        }

        if (e.inputs > 1)
        {
            auto* side = processor.getBus (true, 1);
            EXPECT_EQ (side->getName(), "Sidechain");
            // The side-chain starts switched off, with stereo as the layout meant for when a host
            // enables it.
            EXPECT_FALSE (side->isEnabled());
            EXPECT_EQ (side->getDefaultLayout(), stereo);
        }

        if (e.outputs > 0)
        {
            EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
            EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), stereo);
        }
    }
}
