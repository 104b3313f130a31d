// processBlock against two references of the same load, measured in the same run:
// the linear floor, which does only what any MIDI plug-in must (clear the audio, copy
// the block's events once, event by event, into storage that is already there, and
// hand them back), and two copies of the events with MidiBuffer::addEvents, as a
// plug-in that copies its block out and back does. The second is no naive plug-in's
// cost: our MidiBuffer appends an in-order event in one step (the framework's own
// searched from the start of the buffer for every event, n²/2 steps a block), so it
// is simply twice the copy. Each case prints its ratio to both (in CPU time, which
// other work on the machine disturbs least), and processBlock's cost per event at
// 1,024 events against its cost per event at 64. Where the bundles are built, a
// whole block through each of them (BundleBlockBench.cpp) is set beside processBlock
// and the floor.
//
// The run keeps to a /dev/shm of its own (PrivateSharedMemory.h), and fails when a
// case reports an error: a bundle that would not load, a Conductor that never moved.

#include "BenchEvents.h"
#include "MidiEventWriter.h"
#include "PluginProcessor.h"
#include "PrivateSharedMemory.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    constexpr int blockSize = BenchEvents::blockSize;

    juce::MidiBuffer makeEvents (int n)    { return BenchEvents::make (n); }

    struct Fixture
    {
        Fixture()
        {
            midi.ensureSize (64 * 1024);
            scratch.ensureSize (64 * 1024);
            processor.prepareToPlay (BenchEvents::sampleRate, blockSize);
            processor.processBlock (audio, midi);
        }

        /** What a host does before every block: fresh input audio and the block's
            events, copied in one go so the delivery costs the same for every case. */
        void deliver (const juce::MidiBuffer& events)
        {
            audio.setSample (0, 0, 1.0f);
            MidiEventWriter::replaceContents (midi, events);
        }

        void setRoot (int root)
        {
            processor.parameters.getParameter (Vocabulary::ID::root)->setValueNotifyingHost ((float) root / 11.0f);
        }

        CorvaneAudioProcessor processor;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi, scratch;
    };

    void copiedTwice (benchmark::State& state)
    {
        Fixture f;
        const auto events = makeEvents ((int) state.range (0));

        for (auto _ : state)
        {
            f.deliver (events);
            f.audio.clear();
            f.scratch.clear();
            f.scratch.addEvents (f.midi, 0, -1, 0);
            f.midi.clear();
            f.midi.addEvents (f.scratch, 0, -1, 0);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
        }
    }

    void linearFloor (benchmark::State& state)
    {
        Fixture f;
        const auto events = makeEvents ((int) state.range (0));

        MidiEventWriter copy (f.scratch);

        // Every event read once and written once, as any plug-in that looks at its
        // events must; then the block handed back in one go.
        for (auto _ : state)
        {
            f.deliver (events);
            f.audio.clear();
            copy.restart();

            for (const auto metadata : f.midi)
                copy.add (metadata.data, metadata.numBytes, metadata.samplePosition);

            MidiEventWriter::replaceContents (f.midi, f.scratch);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
        }
    }

    void processBlock (benchmark::State& state)
    {
        Fixture f;
        const auto events = makeEvents ((int) state.range (0));

        for (auto _ : state)
        {
            f.deliver (events);
            f.processor.processBlock (f.audio, f.midi);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
        }
    }

    /** processBlock with what a split keyboard sets: notes snapped up, only C4 and
        above on channel 1 corrected (the events' keys lie on both sides of C4).
        Against processBlock with the defaults, per event. */
    void processBlockSplitKeyboard (benchmark::State& state)
    {
        Fixture f;
        auto& parameters = f.processor.parameters;

        for (const auto& [id, text] : { std::pair { Vocabulary::ID::snap, "Up" }, { Vocabulary::ID::lowestKey, "C4" },
                                        { Vocabulary::ID::channel, "1" } })
            parameters.getParameter (id)->setValueNotifyingHost (parameters.getParameter (id)->getValueForText (text));

        const auto events = makeEvents ((int) state.range (0));

        for (auto _ : state)
        {
            f.deliver (events);
            f.processor.processBlock (f.audio, f.midi);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
        }
    }

    /** 16 held keys re-sounded on every block: the scale flips between C and D
        diatonic, which moves every F and C each time. Its references are those of
        the 32 events a re-sounding of 16 notes sends. */
    void processBlockScaleChange (benchmark::State& state)
    {
        Fixture f;
        f.midi.clear();

        for (int i = 0; i < 16; ++i)
            f.midi.addEvent (juce::MidiMessage::noteOn (1, (i % 2 == 0 ? 0 : 5) + 12 * (1 + i / 2), (juce::uint8) 100), 0);

        f.processor.processBlock (f.audio, f.midi);
        int root = 0;
        const juce::MidiBuffer none;

        for (auto _ : state)
        {
            root = root == 0 ? 2 : 0;
            f.setRoot (root);
            f.deliver (none);
            f.processor.processBlock (f.audio, f.midi);
            benchmark::DoNotOptimize (f.midi.data.getRawDataPointer());
        }
    }

    /** Prints each case's time as a multiple of its references'. */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.error_occurred)
                    errors.push_back (run.benchmark_name() + ": " + run.error_message);
                else if (run.run_type == Run::RT_Iteration)
                    timings[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }

        /** The cases that failed, each with what it reported. */
        std::vector<std::string> errors;

        void Finalize() override
        {
            ConsoleReporter::Finalize();

            std::printf ("\n%-26s %12s %12s\n", "ratio (same load, same run)", "linear floor", "copied twice");

            for (const auto* load : { "0", "8", "64", "256", "1024" })
                printRatios ("processBlock/" + std::string (load), "linearFloor/" + std::string (load), "copiedTwice/" + std::string (load));

            printRatios ("processBlockScaleChange", "linearFloor/32", "copiedTwice/32");

            std::printf ("\n%-26s %12s\n", "split keyboard (same run)", "defaults");

            for (const auto* load : { "0", "64", "256" })
                printRatios ("processBlockSplitKeyboard/" + std::string (load), "processBlock/" + std::string (load), {});

            if (timings.count ("processBlock/64") != 0 && timings.count ("processBlock/1024") != 0)
                std::printf ("\nprocessBlock cost per event, 1,024 events against 64: %.2fx\n",
                             (timings["processBlock/1024"] / 1024.0) / (timings["processBlock/64"] / 64.0));

            printWrapperView();

            std::printf ("\n%-26s %12s\n", "Conductor (same run)", "Manual");
            printRatios ("conductorFollowing", "conductorManual", {});

            std::printf ("\n%-26s %12s\n", "aurelin-live (same run)", "plain copy");

            for (const auto* load : { "8", "64", "256" })
                printRatios ("liveCycle/" + std::string (load), "liveCopy/" + std::string (load), {});
        }

    private:
        /** A whole block through each bundle against our processor alone and the floor,
            and the goals: at 64 events within 1.5 times the processor alone, and the
            cost of each further event at 256 within 1.2 times that at 64 (the empty
            block's cost taken off, so that a search per event would show). */
        void printWrapperView()
        {
            if (timings.count ("vst3Block/0") == 0 && timings.count ("lv2Block/0") == 0)
                return;

            std::printf ("\n%-26s %12s %12s\n", "whole block (same run)", "processor", "linear floor");

            for (const auto* format : { "vst3Block/", "lv2Block/" })
                for (const auto* load : { "0", "8", "64", "256" })
                    printRatios (format + std::string (load), "processBlock/" + std::string (load), "linearFloor/" + std::string (load));

            std::printf ("\n%-26s %12s %12s\n", "per further event", "256 vs 64", "goal");

            for (const auto* name : { "vst3Block", "lv2Block", "processBlock" })
            {
                const auto perEvent = [&] (int load)
                {
                    return (timings[std::string (name) + "/" + std::to_string (load)] - timings[std::string (name) + "/0"]) / load;
                };

                if (timings.count (std::string (name) + "/256") != 0)
                    std::printf ("%-26s %11.2fx %12s\n", name, perEvent (256) / perEvent (64), "<= 1.20x");
            }

            for (const auto* format : { "vst3Block", "lv2Block" })
                if (timings.count (std::string (format) + "/64") != 0)
                    std::printf ("%-26s %11.2fx %12s\n", (std::string (format) + "/64 vs alone").c_str(),
                                 timings[std::string (format) + "/64"] / timings["processBlock/64"], "<= 1.50x");
        }

        void printRatios (const std::string& name, const std::string& floor, const std::string& base)
        {
            if (timings.count (name) == 0)
                return;

            const auto ratio = [&] (const std::string& reference)
            {
                return timings.count (reference) != 0 ? juce::String (timings[name] / timings[reference], 2) + "x"
                                                      : juce::String ("-");
            };

            std::printf ("%-26s %12s %12s\n", name.c_str(), ratio (floor).toRawUTF8(), ratio (base).toRawUTF8());
        }

        std::map<std::string, double> timings;
    };
}

BENCHMARK (linearFloor)->Arg (0)->Arg (8)->Arg (32)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (copiedTwice)->Arg (0)->Arg (8)->Arg (32)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (processBlock)->Arg (0)->Arg (8)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (processBlockScaleChange);
BENCHMARK (processBlockSplitKeyboard)->Arg (0)->Arg (64)->Arg (256);

int main (int argc, char** argv)
{
    if (const auto failure = usePrivateSharedMemory(); ! failure.empty())
    {
        std::fprintf (stderr, "aurelin_bench: %s; it would write the machine's shared scale record\n", failure.c_str());
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

   #if AURELIN_BENCH_BUNDLES
    BenchEvents::closeBundles();
   #endif

    for (const auto& error : reporter.errors)
        std::fprintf (stderr, "aurelin_bench: failed: %s\n", error.c_str());

    return reporter.errors.empty() ? 0 : 1;
}
