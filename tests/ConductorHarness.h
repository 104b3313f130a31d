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
        return runBlock (processor, audio, midi, input, bypassed);
    }

    ConductorAudioProcessor processor;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
};

inline std::string chordNameOf (const SharedScaleData& record)
{
    return std::string (record.chordName, chordNameLength (record));
}
