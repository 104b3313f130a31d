#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "KeyScope.h"
#include "Vocabulary.h"

//==============================================================================
/** Aurelin's per-track settings as its parameters hold them: which way Corrective
    snaps, which keys and which channel it corrects, and whether it follows the
    publisher. Added to the layout after the first five; found by ID, so that other
    parameters may follow them.

    Threads: addTo() where the layout is built; the readers on any thread, the audio
    thread included (they read the parameters' atomic values, nothing else).
*/
class TrackParameters final
{
public:
    /** Snap, Lowest Key, Highest Key, Channel and Follow Publisher, in that order. */
    static void addTo (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    /** Their IDs, in the same order. */
    static juce::StringArray ids();

    explicit TrackParameters (const juce::AudioProcessorValueTreeState& tree);

    Vocabulary::Snap snap() const noexcept;
    KeyScope scope() const noexcept;
    bool followsPublisher() const noexcept;

private:
    juce::AudioParameterChoice* snapParameter = nullptr;
    juce::AudioParameterInt* lowestKeyParameter = nullptr;
    juce::AudioParameterInt* highestKeyParameter = nullptr;
    juce::AudioParameterChoice* channelParameter = nullptr;
    juce::RangedAudioParameter* followPublisherParameter = nullptr;
};
