#pragma once

#include "ConductorProcessor.h"
#include "ProcessorHarness.h"

#include <string>

/** A Conductor driven block by block as a host drives it, on the machine-wide
    record (which the tests keep fresh with ScopedFreshSharedRecord). */
struct ConductorHarness
{
    ConductorHarness()
    {
        midi.ensureSize (4096);
    }

    /** What a host does before the first block. */
    ConductorHarness& start()
    {
        processor.prepareToPlay (48000.0, 512);
        return *this;
    }

    void set (const juce::String& id, int index)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    /** One block; returns the MIDI that left it. */
    std::vector<Event> run (const std::vector<Event>& input, bool bypassed = false)
    {
        midi.clear();

        for (const auto& e : input)
            midi.addEvent (e.toMessage(), e.position);

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        std::vector<Event> output;

        for (const auto metadata : midi)
            output.push_back (Event::from (metadata.getMessage(), metadata.samplePosition));

        return output;
    }

    ConductorAudioProcessor processor;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
};

inline std::string chordNameOf (const SharedScaleData& record)
{
    return std::string (record.chordName, chordNameLength (record));
}
