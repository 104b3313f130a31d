// The Conductor's block with Scale Source on Manual and on Follow Playing, at the same
// load in the same run: chromatic key presses spread over the block, with the shortest
// memory, so that what is heard keeps changing. Listening is the same in both; what
// Follow Playing adds is the look for a destination on the scale map, at most 57 scales
// of 12 pitch classes a block. Neither case opens the machine-wide record, so nothing
// is published.

#include "BenchEvents.h"
#include "ConductorProcessor.h"
#include "MidiEventWriter.h"
#include "Vocabulary.h"

#include <benchmark/benchmark.h>

namespace
{
    struct ConductorFixture
    {
        explicit ConductorFixture (Vocabulary::ScaleSource source)
        {
            midi.ensureSize (64 * 1024);
            processor.setRateAndBufferSizeDetails (BenchEvents::sampleRate, BenchEvents::blockSize);

            auto* scaleSource = processor.parameters.getParameter (Vocabulary::ID::scaleSource);
            scaleSource->setValueNotifyingHost (scaleSource->convertTo0to1 ((float) Vocabulary::toIndex (source)));
            auto* memory = processor.parameters.getParameter (Vocabulary::ID::memory);
            memory->setValueNotifyingHost (memory->convertTo0to1 (Vocabulary::minMemoryBeats));
        }

        ConductorAudioProcessor processor;
        juce::AudioBuffer<float> audio { 2, BenchEvents::blockSize };
        juce::MidiBuffer midi;
    };

    void runConductor (benchmark::State& state, Vocabulary::ScaleSource source)
    {
        ConductorFixture f (source);
        const auto events = BenchEvents::make ((int) state.range (0));

        for (auto _ : state)
        {
            MidiEventWriter::replaceContents (f.midi, events);
            f.processor.processBlock (f.audio, f.midi);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
        }
    }

    void conductorManual (benchmark::State& state)      { runConductor (state, Vocabulary::ScaleSource::manual); }
    void conductorFollowing (benchmark::State& state)   { runConductor (state, Vocabulary::ScaleSource::followPlaying); }
}

BENCHMARK (conductorManual)->Arg (0)->Arg (64)->Arg (256);
BENCHMARK (conductorFollowing)->Arg (0)->Arg (64)->Arg (256);
