#pragma once

#include "PluginHost.h"

namespace hosts
{

// Each format wraps the plug-in's own state block in a state of its own (a VST3 host keeps the
// component's stream, an LV2 host a Turtle text with the block as a property). These reach the
// block inside, as the plug-in's wrapper gave it or will be given it. Message thread.
juce::MemoryBlock ownState (Plugin plugin, juce::AudioPluginInstance& instance);
void loadOwnState (Plugin plugin, juce::AudioPluginInstance& instance, juce::MemoryBlock const& own);

// The same, with the block given as the text that both formats' states hold for it (its size, a
// dot, the framework's base64), which a damaged or crafted file may hold in any form.
void loadOwnStateText (Plugin plugin, juce::AudioPluginInstance& instance, juce::String const& text);

} // namespace hosts
