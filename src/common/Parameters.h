#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Vocabulary.h"

#include <memory>

/** The parameters of both plug-ins as the framework holds them, made from the one
    vocabulary (Vocabulary.h): their factories, the readers that turn a parameter's
    value into a choice or an index, the writer that sets the scale, and the saved
    state of a parameter tree.

    Threads: the factories run where a processor is constructed; the readers on any
    thread (parameter values are atomic); setScale() where the framework allows a
    parameter change (the message thread here); restoreState() on whichever thread the
    host restores state from (the tree takes its own lock).
*/
namespace Parameters
{
    std::unique_ptr<juce::AudioParameterChoice> makeSource();
    std::unique_ptr<juce::AudioParameterChoice> makeCorrection();
    std::unique_ptr<juce::AudioParameterBool> makeInterrupt();
    std::unique_ptr<juce::AudioParameterChoice> makeRoot();
    std::unique_ptr<juce::AudioParameterChoice> makeScaleClass();
    std::unique_ptr<juce::AudioParameterChoice> makeChordMode();
    std::unique_ptr<juce::AudioParameterBool> makePublish();
    std::unique_ptr<juce::AudioParameterChoice> makeScaleSource();
    std::unique_ptr<juce::AudioParameterFloat> makeMemory();

    /** Aurelin's per-track settings: Snap and Channel are lists, the two keys whole
        steps shown as key names, Follow Publisher a switch. */
    std::unique_ptr<juce::AudioParameterChoice> makeSnap();
    std::unique_ptr<juce::AudioParameterInt> makeLowestKey();
    std::unique_ptr<juce::AudioParameterInt> makeHighestKey();
    std::unique_ptr<juce::AudioParameterChoice> makeChannel();
    std::unique_ptr<juce::AudioParameterBool> makeFollowPublisher();

    //==============================================================================
    /** The choice's index; 0 when the parameter is missing or not a choice. */
    int readChoiceIndex (const juce::AudioProcessorValueTreeState&, const char* id);

    /** ROOT and SCALE_CLASS as their normalised values say: the nearest index. */
    int readRoot (const juce::AudioProcessorValueTreeState&);
    int readScaleClass (const juce::AudioProcessorValueTreeState&);

    Vocabulary::Source readSource (const juce::AudioProcessorValueTreeState&);
    Vocabulary::Correction readCorrection (const juce::AudioProcessorValueTreeState&);

    /** A whole-number parameter's value; `fallback` when it is missing. */
    int readInteger (const juce::AudioProcessorValueTreeState&, const char* id, int fallback);

    /** An on/off parameter: on above one half. */
    bool readSwitch (const juce::AudioProcessorValueTreeState&, const char* id);

    /** Sets ROOT and SCALE_CLASS as plain value changes, without a gesture: the host
        hears of the new scale at once. */
    void setScale (juce::AudioProcessorValueTreeState&, int root, int scaleClass);

    /** The names of a choice parameter's choices, for a list bound to it. */
    juce::StringArray choiceNames (const juce::AudioProcessorValueTreeState&, const char* id);

    //==============================================================================
    /** Replaces the tree's state with a saved one if it is ours: the framework's XML
        in a memory block, valid UTF-8, a root tag equal to the tree's type apart from
        letter case, and a usable number for every parameter it names (children for
        unknown parameters are dropped). Anything else leaves every value as it was.
        A parameter that the state does not name (one saved before the parameter
        existed) takes its default, and a value out of its parameter's range is brought
        into it, so the same bytes always give the same state. True when the state was taken. */
    bool restoreState (juce::AudioProcessorValueTreeState& tree, const void* data, int sizeInBytes);

    /** The tree's state as the framework writes XML into a memory block, with the
        parameters of `laterIds` after all the others, in that order. */
    void saveState (juce::AudioProcessorValueTreeState& tree, juce::MemoryBlock& destData,
                    const juce::StringArray& laterIds = {});
}
