#pragma once

#include "PluginHost.h"

namespace hosts
{

// Each format wraps the plug-in's own state block in a state of its own (a VST3 host keeps the
// component's stream, an LV2 host a Turtle text with the block as a property). These reach the
// block inside, as the plug-in's wrapper gave it or will be given it. Message thread.
juce::MemoryBlock ownState (Format format, juce::AudioPluginInstance& instance);
void loadOwnState (Format format, juce::AudioPluginInstance& instance, juce::MemoryBlock const& own);

} // namespace hosts
