#include "../KxShellProcessor.h"

// The framework's plug-in creation function: the stand-alone wrapper calls it for its processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kx::ShellProcessor();
}
