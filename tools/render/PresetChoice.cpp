/*
 * Resolves the --preset text to a preset, trying factory names before the disk, and lists the
 * factory presets as text.
 */
#include "PresetChoice.h"

#include "Options.h"

#include "Shared/vst3/KxUserPresets.h"

namespace render
{

PresetChoice choosePreset (kx::Config const& edition, juce::String const& nameOrFile)
{
    PresetChoice choice;

    for (auto const& preset : edition.factoryPresets)
    {
        // The match is exact, including case, and beats a file of the same name; "./NAME" still
        // reaches the file.
        if (preset.name == nameOrFile)
        {
            choice.preset = preset;
            return choice;
        }
    }

    auto const file = commandLineFile (nameOrFile);
    // A link whose target is gone goes on to read(), so it counts as a file error, not a usage
    // error.
    if (! file.exists() && ! file.isSymbolicLink())
    {
        choice.usage = true;
        choice.error = "--preset: no preset is named \"" + nameOrFile + "\" and there is no such file (--list-presets lists them)";
        return choice;
    }

    kx::Preset preset;
    if (auto const problem = kx::UserPresets::read (file, edition.params, edition.bypassId, preset); problem.isNotEmpty())
    {
        choice.error = nameOrFile + ": " + problem;
        return choice;
    }

    choice.preset = preset;
    return choice;
}

juce::String presetListing (kx::Config const& edition)
{
    juce::String text;
    for (auto const& preset : edition.factoryPresets)
        text << preset.name << "\t" << preset.group << "\n";
    return text;
}

} // namespace render
