// A block through the built bundles, as a host runs it: the plug-in's process call
// with the block's events in the host's own event list or atom sequence, through the
// framework's VST3 or LV2 wrapper into our processor and back into the host's list. Beside
// processBlock (our processor alone) and the linear floor of ProcessBlockBench.cpp,
// in the same run, what is left over is the wrapper's share of a block.
// AURELIN_BENCH_VST3 and AURELIN_BENCH_LV2 name other bundles of Aurelin to measure
// instead of the ones this build made.

#include "BenchEvents.h"
#include "BundleFolder.h"
#include "RawLv2Instance.h"
#include "RawVst3Module.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    /** The bundle this build made, or another one of the same plug-in named by an
        environment variable (to set an older build beside this one). */
    juce::File chooseBundle (const char* variable, const char* built, const char* extension)
    {
        const auto other = juce::SystemStats::getEnvironmentVariable (variable, {});
        return findBundleFolder (juce::File (other.isNotEmpty() ? other : juce::String (built)), extension);
    }

    /** Each bundle opened once for the whole run: a host keeps its plug-ins loaded. */
    struct Bundles
    {
        RawVst3Module vst3Module;
        std::unique_ptr<RawVst3Processor> vst3;
        std::unique_ptr<RawLv2Instance> lv2;
        juce::String vst3Error, lv2Error;

        Bundles()
        {
            const auto opened = vst3Module.open (chooseBundle ("AURELIN_BENCH_VST3", AURELIN_VST3_BUNDLE_PATH, ".vst3"));

            if (opened.wasOk())
                vst3 = vst3Module.createProcessor (BenchEvents::sampleRate, BenchEvents::blockSize, vst3Error);
            else
                vst3Error = opened.getErrorMessage();

            lv2 = RawLv2Instance::open (chooseBundle ("AURELIN_BENCH_LV2", AURELIN_LV2_BUNDLE_PATH, ".lv2"), AURELIN_LV2_URI,
                                        BenchEvents::sampleRate, BenchEvents::blockSize, lv2Error);

            if (lv2 != nullptr)
                lv2->activate();
        }

        ~Bundles()
        {
            vst3.reset();
            vst3Module.close();
            lv2.reset();
        }
    };

    std::unique_ptr<Bundles> bundles;

    Bundles& getBundles()
    {
        if (bundles == nullptr)
            bundles = std::make_unique<Bundles>();

        return *bundles;
    }

    template <typename Plugin>
    void runBlocks (benchmark::State& state, Plugin* plugin, const juce::String& error)
    {
        if (plugin == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        // The host's list of the block's events is written once: every block carries
        // the same notes, and what a host spends filling its own list is not the
        // plug-in's. Each block then is the plug-in's process call, with the host's
        // list taking the events it sends back.
        plugin->setInputEvents (BenchEvents::make ((int) state.range (0)));

        for (auto _ : state)
            benchmark::DoNotOptimize (plugin->process());
    }

    void vst3Block (benchmark::State& state)
    {
        auto& b = getBundles();
        runBlocks (state, b.vst3.get(), b.vst3Error);
    }

    void lv2Block (benchmark::State& state)
    {
        auto& b = getBundles();
        runBlocks (state, b.lv2.get(), b.lv2Error);
    }
}

void BenchEvents::closeBundles()
{
    bundles.reset();
}

BENCHMARK (vst3Block)->Arg (0)->Arg (8)->Arg (64)->Arg (256);
BENCHMARK (lv2Block)->Arg (0)->Arg (8)->Arg (64)->Arg (256);
