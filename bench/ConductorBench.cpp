// The Conductor's block with Scale Source on Manual and on Follow Playing, in the same
// run, on the same phrase: major triads held in turn, each for about a second, each
// leaving the scale the one before it set (F sharp major after C, A flat major after
// D, ...). Listening and naming the held chord cost the same in both; what Follow
// Playing adds is the look across the scale map for the nearest scale that holds what
// was played, and the move. The case counts the moves it made, and fails when
// Following made none (then it would time Manual's path twice) or Manual made any.

#include "BenchEvents.h"
#include "ConductorProcessor.h"
#include "MidiEventWriter.h"
#include "Vocabulary.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr int blocksPerChord = 96;      // about a second: longer than the shortest memory

    /** Six triads, each a root and its major third and fifth, in turn. */
    std::vector<juce::MidiBuffer> phrase()
    {
        std::vector<juce::MidiBuffer> blocks;

        for (const auto root : { 6, 0, 8, 2, 10, 4 })
        {
            for (int block = 0; block < blocksPerChord; ++block)
            {
                juce::MidiBuffer midi;

                for (const auto interval : { 0, 4, 7 })
                {
                    const auto note = 60 + root + interval;

                    if (block == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                    else if (block == blocksPerChord - 1)
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), BenchEvents::blockSize - 1);
                }

                blocks.push_back (std::move (midi));
            }
        }

        return blocks;
    }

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

            // The record it publishes to: the benchmark's own (see main).
            processor.prepareToPlay (BenchEvents::sampleRate, BenchEvents::blockSize);
        }

        /** The scale the record holds, as one number. */
        int publishedScale() const
        {
            const auto* record = processor.getRecord();
            return record != nullptr ? record->root * Vocabulary::numScaleClasses + record->scaleClass : -1;
        }

        ConductorAudioProcessor processor;
        juce::AudioBuffer<float> audio { 2, BenchEvents::blockSize };
        juce::MidiBuffer midi;
    };

    void runConductor (benchmark::State& state, Vocabulary::ScaleSource source)
    {
        ConductorFixture f (source);
        const auto blocks = phrase();
        size_t next = 0;
        int moves = 0;

        // A Conductor publishes from its second block after it is prepared (a lone
        // block is a host's probe): that block publishes the scale set by hand, and
        // moves are counted after it.
        f.midi.clear();

        for (int block = 0; block < 2; ++block)
            f.processor.processBlock (f.audio, f.midi);

        auto scale = f.publishedScale();

        const auto playNext = [&]
        {
            MidiEventWriter::replaceContents (f.midi, blocks[next]);
            f.processor.processBlock (f.audio, f.midi);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
            next = (next + 1) % blocks.size();

            if (const auto now = f.publishedScale(); now != scale)
            {
                ++moves;
                scale = now;
            }
        };

        for (auto _ : state)
            playNext();

        // The rest of the phrase, untimed, so that every run has played it whole.
        while (next != 0)
            playNext();

        state.counters["moves"] = moves;

        if (f.processor.getRecord() == nullptr)
            state.SkipWithError ("the Conductor has no record to publish to");
        else if (source == Vocabulary::ScaleSource::followPlaying && moves == 0)
            state.SkipWithError ("Follow Playing never moved the scale: the scale map was never searched");
        else if (source == Vocabulary::ScaleSource::manual && moves != 0)
            state.SkipWithError ("Manual moved the scale");
    }

    void conductorManual (benchmark::State& state)      { runConductor (state, Vocabulary::ScaleSource::manual); }
    void conductorFollowing (benchmark::State& state)   { runConductor (state, Vocabulary::ScaleSource::followPlaying); }
}

BENCHMARK (conductorManual);
BENCHMARK (conductorFollowing);
