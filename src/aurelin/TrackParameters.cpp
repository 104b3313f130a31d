/*
 * Adds the five per-track parameters to a layout and reads them back through pointers found once
 * by ID when the object is built. ids() names the same parameters as addTo() adds, in the same
 * order. Each reader falls back on a default when its parameter is missing or has another type.
 */
#include "TrackParameters.h"

#include "Parameters.h"

void TrackParameters::addTo (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (Parameters::makeSnap());
    layout.add (Parameters::makeLowestKey());
    layout.add (Parameters::makeHighestKey());
    layout.add (Parameters::makeChannel());
    layout.add (Parameters::makeFollowPublisher());
}

juce::StringArray TrackParameters::ids()
{
    namespace ID = Vocabulary::ID;
    return { ID::snap, ID::lowestKey, ID::highestKey, ID::channel, ID::followPublisher };
}

// dynamic_cast leaves a pointer null if the parameter has a different type, and each reader checks
// for that.
TrackParameters::TrackParameters (const juce::AudioProcessorValueTreeState& tree)
    : snapParameter (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (Vocabulary::ID::snap))),
      lowestKeyParameter (dynamic_cast<juce::AudioParameterInt*> (tree.getParameter (Vocabulary::ID::lowestKey))),
      highestKeyParameter (dynamic_cast<juce::AudioParameterInt*> (tree.getParameter (Vocabulary::ID::highestKey))),
      channelParameter (dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (Vocabulary::ID::channel))),
      followPublisherParameter (tree.getParameter (Vocabulary::ID::followPublisher))
{
}

Vocabulary::Snap TrackParameters::snap() const noexcept
{
    return Vocabulary::toSnap (snapParameter != nullptr ? snapParameter->getIndex() : 0);
}

// Any missing parameter leaves KeyScope's own default in place; the channel is stored as the
// choice's index.
KeyScope TrackParameters::scope() const noexcept
{
    KeyScope scope;

    if (lowestKeyParameter != nullptr)
        scope.lowestKey = lowestKeyParameter->get();

    if (highestKeyParameter != nullptr)
        scope.highestKey = highestKeyParameter->get();

    if (channelParameter != nullptr)
        scope.channel = channelParameter->getIndex();

    return scope;
}

// With no such parameter, the instance counts as following the publisher.
bool TrackParameters::followsPublisher() const noexcept
{
    // The normalised value, as for Interrupt: exactly one half is off.
    return followPublisherParameter == nullptr || Vocabulary::isOn (followPublisherParameter->getValue());
}
