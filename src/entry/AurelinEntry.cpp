#include "PluginProcessor.h"

// The framework's plug-in wrapper creates every Aurelin instance through this. It
// lives apart from the processor so that the tests, which link both plug-ins'
// processors, do not meet two of them.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneAudioProcessor();
}
