#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** What Aurelin and the Conductor share about their parameters and saved state: the
    Root and Scale Class parameters with the same IDs, choices and defaults, and the
    reading of a saved state into a parameter tree.

    Threads: the factories run where a processor is constructed; restoreState() on
    whichever thread the host restores state from (the tree takes its own lock).
*/
namespace ScaleParameters
{
    inline const juce::String rootID { "ROOT" };
    inline const juce::String scaleClassID { "SCALE_CLASS" };

    /** Every parameter ID of ours carries this version hint. */
    constexpr int versionHint = 0;

    std::unique_ptr<juce::AudioParameterChoice> makeRoot();
    std::unique_ptr<juce::AudioParameterChoice> makeScaleClass();

    /** Replaces the tree's state with a saved one if it is ours: the framework's XML
        in a memory block, valid UTF-8, a root tag equal to the tree's type apart from
        letter case, and a usable number for every parameter it names (children for
        unknown parameters are dropped). Anything else leaves every value as it was.
        True when the state was taken. */
    bool restoreState (juce::AudioProcessorValueTreeState& tree, const void* data, int sizeInBytes);

    /** The tree's state as the framework writes XML into a memory block. */
    void saveState (juce::AudioProcessorValueTreeState& tree, juce::MemoryBlock& destData);
}
