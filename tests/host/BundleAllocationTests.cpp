// The built bundles of both plug-ins, driven block by block on a thread of their own
// as a host's audio thread: once past the first blocks (run on another thread), no
// call of the heap at all there, in either format, up to blocks of 1,024 events, with
// every key held while a published scale re-sounds them. This binary replaces the C
// library's heap functions (HeapCallCounter), so whatever allocates or frees inside
// the plug-in (the framework's wrapper, its MIDI buffer, our processor, the standard
// library) is counted; the host's own side of each block (writing the events in,
// publishing) is left out of the count.

#include "HostTestSupport.h"
#include "RawLv2Instance.h"
#include "RawVst3Module.h"
#include "realtime/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr const char* aurelinUri = "https://corvane.example/plugins/aurelin";
    constexpr const char* conductorUri = "https://corvane.example/plugins/aurelin-conductor";

    /** n events across the block: key presses and releases in pairs, in time order. */
    juce::MidiBuffer notes (int n)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < n; ++i)
        {
            const auto note = 36 + (i / 2) % 60;
            midi.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + (i / 120) % 16, note, (juce::uint8) 90)
                                      : juce::MidiMessage::noteOff (1 + (i / 120) % 16, note),
                           i * blockSize / juce::jmax (1, n));
        }

        return midi;
    }

    /** Every key on channel 1 pressed (or released) at the start of a block. */
    juce::MidiBuffer everyKey (bool pressed)
    {
        juce::MidiBuffer midi;

        for (int note = 0; note < 128; ++note)
            midi.addEvent (pressed ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 90)
                                   : juce::MidiMessage::noteOff (1, note), 0);

        return midi;
    }

    struct Block
    {
        int numEvents;
        juce::MidiBuffer events;
        std::function<void()> beforeBlock = {};     // the host's or a publisher's side, not counted
        std::string heapCalls = "not run";
    };

    std::vector<Block> makeBlocks (std::initializer_list<int> loads)
    {
        std::vector<Block> blocks;

        for (const auto n : loads)
            blocks.push_back ({ n, notes (n) });

        return blocks;
    }

    /** Runs the blocks in order on a thread of its own, as a host's audio thread, and
        counts the heap calls of each block's processing. */
    template <typename Plugin>
    void runOnAudioThread (Plugin& plugin, std::vector<Block>& blocks)
    {
        std::thread audioThread ([&]
        {
            for (auto& block : blocks)
            {
                if (block.beforeBlock)
                    block.beforeBlock();

                plugin.setInputEvents (block.events);
                const HeapCallCounter heap;
                plugin.process();
                block.heapCalls = heap.describe();
            }
        });

        audioThread.join();
    }

    /** A first block of every load but the largest, then, on another thread, steady
        blocks of every load, 1,024 events among them, and every key held while the
        publisher moves the scale twice: only the first blocks may touch the heap. */
    template <typename Plugin>
    void expectSteadyBlocksWithoutHeapCalls (Plugin& plugin, HostTest::SharedRecordGuard& record)
    {
        auto firstBlocks = makeBlocks ({ 0, 8, 64, 256 });
        runOnAudioThread (plugin, firstBlocks);

        auto steadyBlocks = makeBlocks ({ 0, 8, 64, 256, 1024, 1024, 1024, 256, 64, 8, 0 });
        steadyBlocks.push_back ({ 128, everyKey (true) });
        steadyBlocks.push_back ({ 0, {}, [&] { record.publish (2, 1); } });
        steadyBlocks.push_back ({ 0, {}, [&] { record.publish (3, 0); } });
        steadyBlocks.push_back ({ 128, everyKey (false) });
        runOnAudioThread (plugin, steadyBlocks);

        for (size_t i = 0; i < steadyBlocks.size(); ++i)
            EXPECT_EQ (steadyBlocks[i].heapCalls, "none") << "steady block " << i << ", " << steadyBlocks[i].numEvents << " events";
    }

    class BundleAllocations : public ::testing::Test
    {
    protected:
        HostTest::SharedRecordGuard record;

        void expectVst3WithoutHeapCalls (const juce::File& bundle)
        {
            RawVst3Module module;
            const auto opened = module.open (bundle);
            ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();

            juce::String error;
            auto processor = module.createProcessor (sampleRate, blockSize, error);
            ASSERT_NE (processor, nullptr) << error;

            expectSteadyBlocksWithoutHeapCalls (*processor, record);

            // The notes went through: each block hands the host its notes back (every
            // release finds its press in the same block).
            processor->setInputEvents (notes (64));
            ASSERT_TRUE (processor->process());
            EXPECT_EQ (processor->getNumOutputEvents(), 64);
        }

        void expectLv2WithoutHeapCalls (const juce::File& bundle, const char* uri)
        {
            juce::String error;
            auto plugin = RawLv2Instance::open (bundle, uri, sampleRate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->activate();

            expectSteadyBlocksWithoutHeapCalls (*plugin, record);

            plugin->setInputEvents (notes (64));
            EXPECT_EQ (plugin->process(), 64);
        }
    };
}

TEST_F (BundleAllocations, Vst3SteadyBlocksDoNotTouchTheHeap)
{
    expectVst3WithoutHeapCalls (HostTest::getBundle());
}

TEST_F (BundleAllocations, Lv2SteadyBlocksDoNotTouchTheHeap)
{
    expectLv2WithoutHeapCalls (HostTest::getLv2Bundle(), aurelinUri);
}

// The Conductor names and publishes what is held in every one of these blocks.
TEST_F (BundleAllocations, ConductorVst3SteadyBlocksDoNotTouchTheHeap)
{
    expectVst3WithoutHeapCalls (HostTest::getConductorBundle());
}

TEST_F (BundleAllocations, ConductorLv2SteadyBlocksDoNotTouchTheHeap)
{
    expectLv2WithoutHeapCalls (HostTest::getConductorLv2Bundle(), conductorUri);
}

// A project saved with Scale Source on Follow Playing, reopened: F sharp and B held for
// two beats and more move the scale from C to G diatonic, and the search across the
// scale map and the publishing of the move call the heap no more than the rest.
TEST_F (BundleAllocations, ConductorLv2FollowsThePlayingWithoutTouchingTheHeap)
{
    juce::String error;
    auto plugin = RawLv2Instance::open (HostTest::getConductorLv2Bundle(), conductorUri, sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto xml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ConductorParams>"
                                   "<PARAM id=\"SCALE_SOURCE\" value=\"1\"/></ConductorParams>").toStdString();
    juce::MemoryBlock state;
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) xml.size();
    state.append (&magic, sizeof (magic));
    state.append (&length, sizeof (length));
    state.append (xml.c_str(), xml.size() + 1);
    const auto restored = plugin->restoreState (state);
    ASSERT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    plugin->activate();

    auto firstBlocks = makeBlocks ({ 0, 8, 64, 256 });
    runOnAudioThread (*plugin, firstBlocks);

    juce::MidiBuffer fSharpAndB;
    fSharpAndB.addEvent (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 90), 0);
    fSharpAndB.addEvent (juce::MidiMessage::noteOn (1, 71, (juce::uint8) 90), 0);

    std::vector<Block> blocks { { 2, fSharpAndB } };

    for (int i = 0; i < 200; ++i)
        blocks.push_back ({ 0, {} });

    runOnAudioThread (*plugin, blocks);

    const SharedScaleState published (SharedScaleState::objectName);
    ASSERT_NE (published.data, nullptr);
    // G's collection or D's (B minor's) both hold them; which one the notes before lean
    // to is the follower's business, not this test's.
    EXPECT_TRUE (published.data->root == 7 || published.data->root == 2) << "the playing moved the scale to one holding F sharp and B";
    EXPECT_EQ (published.data->scaleClass, 1) << "diatonic";

    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ (blocks[i].heapCalls, "none") << "block " << i << " of the held F sharp and B";
}
