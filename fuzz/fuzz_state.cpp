// Saved state from any project, any version and any damage, into both plug-ins, as a
// host restores it (no host here: the processors themselves): nothing crashes, every
// parameter stays in its range, the same bytes loaded twice give the same state, and
// a block of notes afterwards comes out well formed.

#include "ConductorProcessor.h"
#include "FuzzSupport.h"
#include "PluginProcessor.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numSamples = 256;

    void requireParametersInRange (juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            FuzzSupport::require (std::isfinite (value) && value >= 0.0f && value <= 1.0f,
                                  "a parameter's value left 0 to 1 after a state was loaded");

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
                FuzzSupport::require (juce::isPositiveAndBelow (choice->getIndex(), choice->choices.size()),
                                      "a choice's index left its choices after a state was loaded");
        }
    }

    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** Loads the bytes into a new instance, and again into the same one and into
        another new one: all three must save the same state. */
    template <typename Processor>
    std::unique_ptr<Processor> loadTwice (const std::uint8_t* data, std::size_t size)
    {
        auto processor = std::make_unique<Processor>();
        processor->setStateInformation (data, (int) size);
        requireParametersInRange (*processor);
        const auto first = stateOf (*processor);

        processor->setStateInformation (data, (int) size);
        FuzzSupport::require (stateOf (*processor) == first, "the same state loaded twice into one instance differs");

        Processor other;
        other.setStateInformation (data, (int) size);
        FuzzSupport::require (stateOf (other) == first, "the same state loaded into two instances differs");
        return processor;
    }

    /** A chord struck and released within one block, and a note held over into the
        next, whose release ends it. */
    template <typename Processor>
    void playSomeNotes (Processor& processor, FuzzSupport::NoteStreamCheck& check)
    {
        processor.prepareToPlay (sampleRate, numSamples);
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::MidiBuffer midi;

        for (const auto note : { 60, 61, 64, 66, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 60);

        for (const auto note : { 60, 61, 64, 66 })
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 100 + note);

        processor.processBlock (audio, midi);
        check.checkBlock (midi.data.begin(), (std::size_t) midi.data.size(), numSamples);

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 67), 0);
        processor.processBlock (audio, midi);
        check.checkBlock (midi.data.begin(), (std::size_t) midi.data.size(), numSamples);
        processor.releaseResources();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::usePrivateRecord();
    FuzzSupport::startFramework ([] { CorvaneAudioProcessor aurelin; ConductorAudioProcessor conductor; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    {
        auto aurelin = loadTwice<CorvaneAudioProcessor> (data, size);
        FuzzSupport::NoteStreamCheck check;
        playSomeNotes (*aurelin, check);
        FuzzSupport::require (check.isSilent(), "a note still sounds after every key was released");
    }

    {
        // The Conductor passes its MIDI on as it came.
        auto conductor = loadTwice<ConductorAudioProcessor> (data, size);
        FuzzSupport::NoteStreamCheck check;
        playSomeNotes (*conductor, check);
    }

    return 0;
}
