#include "ConductorProcessor.h"

// The framework's plug-in wrapper creates every Conductor instance through this; it
// lives apart from the processor for the same reason as Aurelin's.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ConductorAudioProcessor();
}
