// The built bundles, driven block by block on a thread of their own as a host's
// audio thread: once past the first blocks, no call of the heap at all there, in
// either format, up to blocks of 1,024 events. This binary replaces the C library's
// heap functions, so whatever allocates or frees inside the plug-in (the framework's
// wrapper, its MIDI buffer, our processor, the standard library) is counted; the
// host's own side of each block (writing the events in) is left out of the count.

#include "HostTestSupport.h"
#include "RawLv2Instance.h"
#include "RawVst3Module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    thread_local bool countingHeapCalls = false;
    thread_local int heapCallsCounted = 0;

    inline void noteHeapCall() noexcept
    {
        if (countingHeapCalls)
            ++heapCallsCounted;
    }

    /** Counts the heap calls made on this thread while it lives. */
    struct ScopedHeapCallCounter
    {
        ScopedHeapCallCounter()   { heapCallsCounted = 0; countingHeapCalls = true; }
        ~ScopedHeapCallCounter()  { countingHeapCalls = false; }
        int count() const         { return heapCallsCounted; }
    };
}

extern "C" void* malloc (size_t size) noexcept                          { noteHeapCall(); return __libc_malloc (size); }
extern "C" void* calloc (size_t count, size_t size) noexcept            { noteHeapCall(); return __libc_calloc (count, size); }
extern "C" void* realloc (void* p, size_t size) noexcept                { noteHeapCall(); return __libc_realloc (p, size); }
extern "C" void* memalign (size_t alignment, size_t size) noexcept      { noteHeapCall(); return __libc_memalign (alignment, size); }
extern "C" void* aligned_alloc (size_t alignment, size_t size) noexcept { noteHeapCall(); return __libc_memalign (alignment, size); }

extern "C" int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    noteHeapCall();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

extern "C" void free (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();

    __libc_free (p);
}

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr const char* aurelinUri = "https://corvane.example/plugins/aurelin";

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

    struct Block
    {
        int numEvents;
        juce::MidiBuffer events;
        int heapCalls = -1;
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
                plugin.setInputEvents (block.events);
                const ScopedHeapCallCounter counter;
                plugin.process();
                block.heapCalls = counter.count();
            }
        });

        audioThread.join();
    }

    /** A first block of every load but the largest, then steady blocks of every load,
        1,024 events among them: only the first blocks may touch the heap. */
    template <typename Plugin>
    void expectSteadyBlocksWithoutHeapCalls (Plugin& plugin)
    {
        auto firstBlocks = makeBlocks ({ 0, 8, 64, 256 });
        runOnAudioThread (plugin, firstBlocks);

        auto steadyBlocks = makeBlocks ({ 0, 8, 64, 256, 1024, 1024, 1024, 256, 64, 8, 0 });
        runOnAudioThread (plugin, steadyBlocks);

        for (size_t i = 0; i < steadyBlocks.size(); ++i)
            EXPECT_EQ (steadyBlocks[i].heapCalls, 0) << "steady block " << i << ", " << steadyBlocks[i].numEvents << " events";
    }

    class BundleAllocations : public ::testing::Test
    {
    protected:
        HostTest::SharedRecordGuard record;
    };
}

TEST_F (BundleAllocations, Vst3SteadyBlocksDoNotTouchTheHeap)
{
    RawVst3Module module;
    const auto opened = module.open (HostTest::getBundle());
    ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();

    juce::String error;
    auto processor = module.createProcessor (sampleRate, blockSize, error);
    ASSERT_NE (processor, nullptr) << error;

    expectSteadyBlocksWithoutHeapCalls (*processor);

    // The notes went through: each block hands the host its notes back (every
    // release finds its press in the same block).
    processor->setInputEvents (notes (64));
    ASSERT_TRUE (processor->process());
    EXPECT_EQ (processor->getNumOutputEvents(), 64);
}

TEST_F (BundleAllocations, Lv2SteadyBlocksDoNotTouchTheHeap)
{
    juce::String error;
    auto plugin = RawLv2Instance::open (HostTest::getLv2Bundle(), aurelinUri, sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->activate();

    expectSteadyBlocksWithoutHeapCalls (*plugin);

    plugin->setInputEvents (notes (64));
    EXPECT_EQ (plugin->process(), 64);
}
