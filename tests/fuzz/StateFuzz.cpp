// Saved states from anywhere: whatever the bytes, loading them must leave a processor whose every
// parameter is a number in its range and whose state saves and loads back to the same bytes; a
// block that is refused must change nothing at all. (What any parameter values do to the sound is
// the audio target's concern.)
//
// The loader alone: one processor per description lives for the whole run (building one costs
// more than ten loads and saves), and each input starts from its fresh state.
//
// Input: one byte of choices, then the block. Bit 0 of the choices: 0 hands the rest over as the
// block itself, 1 wraps it as the XML text of a well-formed block (magic, exact length, zero byte),
// so that mutations of the XML reach the tree. Bit 1: the edition (0) or the full board (1).

#include "FuzzInput.h"
#include "Promises.h"
#include "support/StateBlock.h"

#include "support/HostRig.h"
#include "Shared/vst3/KxShell.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{

juce::MemoryBlock saved (kx::ShellProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::String textOf (juce::MemoryBlock const& block)
{
    return juce::String::fromUTF8 (static_cast<char const*> (block.getData()) + 8, (int) block.getSize() - 8);
}

void load (kx::ShellProcessor& processor, juce::MemoryBlock const& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

void requireSoundState (kx::ShellProcessor& processor)
{
    fuzz::requireParametersInRange (processor);
    fuzz::require (processor.faceStoredText().length() <= kx::ShellProcessor::maxFaceTextLength,
                   "the face's text within its limit");
    fuzz::require (std::isfinite (processor.editorScale.load()), "the editor's scale a number");
}

// Everything a save is made of: the parameter tree (the same object, as nothing replaced it), the
// parameters' values, the face's text and the editor's scale. Cheaper to compare than saves.
struct Held
{
    explicit Held (kx::ShellProcessor& processor)
        : tree (processor.parameters().state), face (processor.faceStoredText()), scale (processor.editorScale.load())
    {
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
    }

    bool operator== (Held const& other) const
    {
        return tree == other.tree && face == other.face && scale == other.scale && values == other.values;
    }

    juce::ValueTree tree;
    juce::String face;
    double scale;
    std::vector<float> values;
};

// A processor and the state it had when it was new, to which it goes back after every input that
// changed it: so each input starts from the same state, and frees what it allocated (else the
// fuzzer looks for a leak after each one).
struct Subject
{
    explicit Subject (hostRig::Board board) : processor (hostRig::makeProcessor (board)), fresh (saved (*processor))
    {
        load (*processor, fresh);
        fuzz::require (saved (*processor) == fresh, "a fresh state loads back to the same bytes");
    }

    void reset()
    {
        processor->editorScale = 0.0;   // as no editor was ever open: a fresh state holds no scale
        load (*processor, fresh);
    }

    std::unique_ptr<kx::ShellProcessor> processor;
    juce::MemoryBlock fresh;
};

Subject& subjectFor (hostRig::Board board)
{
    static Subject edition (hostRig::Board::edition), full (hostRig::Board::full);
    return board == hostRig::Board::full ? full : edition;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (std::uint8_t const* data, std::size_t size)
{
    fuzz::Input in (data, size);
    auto const choices = in.take<std::uint8_t>();
    auto const rest = in.bytes (size);
    auto const block = (choices & 1) != 0 ? stateBlock::around (rest.getData(), rest.getSize()) : rest;

    auto& subject = subjectFor ((choices & 2) != 0 ? hostRig::Board::full : hostRig::Board::edition);
    auto& processor = *subject.processor;

    auto const generation = processor.stateGeneration.load();
    Held const before (processor);
    load (processor, block);

    if (processor.stateGeneration.load() == generation)
    {
        fuzz::require (Held (processor) == before, "a refused block changes nothing");
        return 0;
    }

    requireSoundState (processor);
    auto const first = saved (processor);
    load (processor, first);
    requireSoundState (processor);
    if (auto const second = saved (processor); second != first)
    {
        std::fprintf (stderr, "saved:    %s\nreloaded: %s\n", textOf (first).toRawUTF8(), textOf (second).toRawUTF8());
        fuzz::require (false, "a saved state loads back to the same bytes");
    }

    subject.reset();
    return 0;
}
