#pragma once

#include "ConductorProcessor.h"
#include "ProcessorHarness.h"
#include "Vocabulary.h"

#include <string>

/** A host's transport at a steady tempo. */
struct SteadyTempo final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (beatsPerMinute);
        position.setIsPlaying (true);
        return position;
    }

    double beatsPerMinute = 120.0;
};

/** A Conductor driven block by block as a host drives it, on the machine-wide
    record (which the tests keep fresh with ScopedFreshSharedRecord). */
struct ConductorHarness
{
    ConductorHarness()
    {
        midi.ensureSize (4096);
        processor.setPlayHead (&tempo);
    }

    /** What a host does before the first block. */
    ConductorHarness& prepare()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        return *this;
    }

    /** A host that plays: prepared, with its first block behind it. The Conductor
        publishes from the second block on, so that a host's lone block (a latency
        measurement) moves nothing. */
    ConductorHarness& start()
    {
        prepare().run ({});
        return *this;
    }

    /** Restores the state of a Conductor set to this scale, as a host reopening a
        project does. */
    void restoreScale (int root, int scaleClass)
    {
        ConductorHarness saved;
        saved.set (Vocabulary::ID::root, root);
        saved.set (Vocabulary::ID::scaleClass, scaleClass);
        juce::MemoryBlock state;
        saved.processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    void set (const juce::String& id, int index)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    /** One block, then the message thread's turn, as a host gives it between blocks:
        the parameters hear of a scale the playing moved to. Returns the MIDI that
        left the block. */
    std::vector<Event> run (const std::vector<Event>& input, bool bypassed = false)
    {
        const auto output = runBlock (processor, audio, midi, input, bypassed);
        processor.tellParametersOfMovedScale();
        return output;
    }

    SteadyTempo tempo;
    ConductorAudioProcessor processor;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
};

inline std::string chordNameOf (const SharedScaleData& record)
{
    return std::string (record.chordName, chordNameLength (record));
}
