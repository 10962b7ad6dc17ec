// The processor's presets: the edition's factory set as the host's programs, the user's own in
// their folder, and which one is loaded.
#include "KxShellProcessor.h"

#include "KxPresetFormat.h"

#include <algorithm>
#include <cmath>

namespace kx
{
namespace
{

bool nearlyEqual (float a, float b) noexcept
{
    return std::abs (a - b) <= 1.0e-6f;
}

} // namespace

// The bypass is the host's switch: presets neither set it nor count it as a move.
bool ShellProcessor::presetsLeaveAlone (size_t index) const noexcept
{
    return (int) index == bypassIndex;
}

void ShellProcessor::PresetWatch::parameterValueChanged (int index, float normalised)
{
    if (index < 0 || index >= (int) owner.config.params.size() || owner.presetsLeaveAlone ((size_t) index))
        return;

    if (! nearlyEqual (normalised, owner.presetTargets[(size_t) index].load (std::memory_order_relaxed)))
        owner.presetMoved.store (true, std::memory_order_relaxed);
}

int ShellProcessor::getNumPrograms()
{
    return juce::jmax (1, (int) config.factoryPresets.size());
}

int ShellProcessor::getCurrentProgram()
{
    auto const name = loadedPresetName();
    auto const& factory = config.factoryPresets;
    auto const found = std::find_if (factory.begin(), factory.end(), [&] (auto const& p) { return p.name == name; });
    return found == factory.end() ? 0 : (int) (found - factory.begin());
}

void ShellProcessor::setCurrentProgram (int index)
{
    if (index >= 0 && index < (int) config.factoryPresets.size())
        applyPreset (config.factoryPresets[(size_t) index]);
}

juce::String const ShellProcessor::getProgramName (int index)
{
    if (index >= 0 && index < (int) config.factoryPresets.size())
        return config.factoryPresets[(size_t) index].name;
    return {};
}

std::vector<Preset> ShellProcessor::allPresets() const
{
    auto all = config.factoryPresets;
    auto const& user = userPresetFolder.presets();
    all.insert (all.end(), user.begin(), user.end());
    return all;
}

juce::String ShellProcessor::loadedPresetName() const
{
    juce::ScopedLock const lock (presetLock);
    return presetName;
}

// What the preset gives each parameter becomes the mark a move is measured from, before any
// parameter moves to it.
void ShellProcessor::markLoaded (juce::String const& name, std::vector<float> const& values)
{
    for (size_t i = 0; i < config.params.size(); ++i)
    {
        auto* parameter = apvts.getParameter (config.params[i].id);
        if (parameter != nullptr && i < values.size())
            presetTargets[i].store (parameter->convertTo0to1 (values[i]));
    }

    presetMoved.store (false);
    juce::ScopedLock const lock (presetLock);
    presetName = name;
}

void ShellProcessor::applyPreset (Preset const& preset)
{
    markLoaded (preset.name, preset.values);

    for (size_t i = 0; i < config.params.size() && i < preset.values.size(); ++i)
    {
        auto* parameter = apvts.getParameter (config.params[i].id);
        if (parameter == nullptr || presetsLeaveAlone (i))
            continue;

        // Each change framed as a host records one: an automation lane gets a step, not a drag.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (presetTargets[i].load());
        parameter->endChangeGesture();
    }
}

bool ShellProcessor::loadPreset (juce::String const& name)
{
    for (auto const& preset : allPresets())
    {
        if (preset.name == name)
        {
            applyPreset (preset);
            return true;
        }
    }

    return false;
}

void ShellProcessor::reloadUserPresets()
{
    auto names = [] (std::vector<Preset> const& list)
    {
        juce::StringArray out;
        for (auto const& p : list)
            out.add (p.name + "\n" + p.group);
        return out;
    };

    auto const before = names (userPresetFolder.presets());
    userPresetFolder.reload();

    if (names (userPresetFolder.presets()) != before)
        ++presetListGeneration;
}

juce::String ShellProcessor::saveUserPreset (juce::String const& name)
{
    if (auto const problem = presetFormat::nameProblem (name); problem.isNotEmpty())
        return problem.substring (0, 1).toUpperCase() + problem.substring (1);

    auto const trimmed = name.trim();
    for (auto const& factory : config.factoryPresets)
        if (factory.name.equalsIgnoreCase (trimmed))
            return "A preset of that name comes with the plug-in";

    Preset preset { trimmed, "User", freshSnapshot(), true };

    if (auto const problem = userPresetFolder.save (preset); problem.isNotEmpty())
        return problem;

    markLoaded (preset.name, preset.values);
    ++presetListGeneration;
    return {};
}

juce::String ShellProcessor::deleteUserPreset (juce::String const& name)
{
    for (auto const& factory : config.factoryPresets)
        if (factory.name == name)
            return "A preset that comes with the plug-in cannot be deleted";

    if (auto const problem = userPresetFolder.remove (name); problem.isNotEmpty())
        return problem;

    ++presetListGeneration;
    return {};
}

// A loaded state names the preset it came from; whether it still sounds as that preset is
// measured against the preset as it is now (or, when it is gone, against the state itself).
void ShellProcessor::presetsAfterStateLoad (juce::String const& name)
{
    auto const all = allPresets();
    auto const found = std::find_if (all.begin(), all.end(), [&] (auto const& p) { return p.name == name; });
    auto const current = freshSnapshot();
    markLoaded (name, found != all.end() ? found->values : current);

    for (size_t i = 0; i < config.params.size(); ++i)
        if (auto* parameter = apvts.getParameter (config.params[i].id); parameter != nullptr && ! presetsLeaveAlone (i))
            if (! nearlyEqual (parameter->convertTo0to1 (current[i]), presetTargets[i].load()))
                presetMoved.store (true);
}

} // namespace kx
