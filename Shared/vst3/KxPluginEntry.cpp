#include "KxShellProcessor.h"

// The framework's plug-in creation function: every wrapper (the stand-alone application, VST3,
// LV2) calls it for its processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kx::ShellProcessor();
}
