#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace BenchEvents
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    /** n events: key presses and releases in pairs, spread over the block in time
        order, so nothing piles up. */
    inline juce::MidiBuffer make (int n)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < n; ++i)
        {
            const auto note = 48 + (i / 2) % 40;
            midi.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                      : juce::MidiMessage::noteOff (1, note),
                           i * blockSize / juce::jmax (1, n));
        }

        return midi;
    }

    /** Lets go of the bundles that the benchmarks opened; before the framework shuts down. */
    void closeBundles();
}
