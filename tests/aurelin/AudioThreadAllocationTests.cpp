// Replaces the global allocation functions and the mutex lock of this test binary so
// a guard can count every heap allocation and every lock taken on its own thread
// while the audio path runs.

#include "ConductorHarness.h"
#include "EditorTestAccess.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
    thread_local bool countingAllocations = false;
    thread_local int allocationsCounted = 0;

    void* allocate (std::size_t size)
    {
        if (countingAllocations)
            ++allocationsCounted;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (countingAllocations)
            ++allocationsCounted;

        const auto align = static_cast<std::size_t> (alignment);

        if (auto* p = std::aligned_alloc (align, (size + align - 1) / align * align))
            return p;

        throw std::bad_alloc();
    }

    /** Counts the allocations made on this thread while it lives. */
    struct ScopedAllocationCounter
    {
        ScopedAllocationCounter()   { allocationsCounted = 0; countingAllocations = true; }
        ~ScopedAllocationCounter()  { countingAllocations = false; }
        int count() const           { return allocationsCounted; }
    };
}

namespace
{
    thread_local bool countingLocks = false;
    thread_local int locksCounted = 0;

    /** Counts the mutexes locked on this thread while it lives. */
    struct ScopedLockCounter
    {
        ScopedLockCounter()   { locksCounted = 0; countingLocks = true; }
        ~ScopedLockCounter()  { countingLocks = false; }
        int count() const     { return locksCounted; }
    };

    using MutexFunction = int (*) (pthread_mutex_t*);

    // Looked up once before main, while nothing else runs; the library's own lock is
    // what every lock of the framework and the standard library ends in.
    const MutexFunction realMutexLock = reinterpret_cast<MutexFunction> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (countingLocks)
        ++locksCounted;

    static MutexFunction lock = nullptr;

    if (lock == nullptr)
        lock = realMutexLock != nullptr ? realMutexLock
                                        : reinterpret_cast<MutexFunction> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    return lock (mutex);
}

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)               { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)             { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept               { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept             { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
    /** A block's worth of MIDI prepared before the count starts, as a host does. */
    struct AudioPath
    {
        AudioPath()
        {
            // A host's buffer that has already grown to the heaviest load it carries.
            midi.ensureSize (256 * 1024);
            processor.prepareToPlay (48000.0, blockSize);
            block ({});
        }

        int block (const std::vector<Event>& events)
        {
            midi.clear();

            for (const auto& e : events)
                midi.addEvent (e.toMessage(), e.position);

            const ScopedAllocationCounter counter;
            processor.processBlock (audio, midi);
            return counter.count();
        }

        void setChoice (const char* id, int index)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        }

        static constexpr int blockSize = 512;
        ScopedFreshSharedRecord fresh;
        CorvaneAudioProcessor processor;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
    };

    std::vector<Event> everyKeyOnEveryChannel (Event::Kind kind)
    {
        std::vector<Event> events;

        for (int channel = 1; channel <= 16; ++channel)
            for (int note = 0; note < 128; ++note)
                events.push_back ({ kind, note, 0, channel, kind == Event::on ? 100 : 0 });

        return events;
    }
}

TEST (AudioThreadAllocations, NoneInSteadyStateOrOnChanges)
{
    AudioPath path;
    std::vector<Event> burst;

    for (int i = 0; i < 256; ++i)
        burst.push_back ({ Event::on, 20 + i % 90, i, 1 + i % 16 });

    EXPECT_EQ (path.block ({}), 0) << "an empty block";
    EXPECT_EQ (path.block ({ { Event::on, 61, 3 }, { Event::controller, 1, 4, 1, 9 } }), 0) << "a note and a controller";
    EXPECT_EQ (path.block ({ { Event::off, 61, 3, 1, 0 } }), 0) << "a release";
    EXPECT_EQ (path.block (burst), 0) << "256 note-ons in one block";

    path.setChoice (Vocabulary::ID::root, 2);
    EXPECT_EQ (path.block ({}), 0) << "a scale change re-sounding held notes";

    path.setChoice (Vocabulary::ID::source, Vocabulary::toIndex (Vocabulary::Source::chord));
    ScopedFreshSharedRecord::publishChord (0x091);
    EXPECT_EQ (path.block ({}), 0) << "a chord change";

    ScopedFreshSharedRecord::publishScale (5, 3);
    EXPECT_EQ (path.block ({}), 0) << "a published scale";

    juce::MemoryBlock state;
    CorvaneAudioProcessor other;
    other.parameters.getParameter (Vocabulary::ID::root)->setValueNotifyingHost (1.0f);
    other.getStateInformation (state);
    path.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (path.block ({}), 0) << "the block after a state restore";

    EXPECT_EQ (path.block ({ { Event::controller, 123, 0, 1, 0 } }), 0) << "all notes off";
}

TEST (AudioThreadAllocations, EveryKeyOnEveryChannelHeldAndResounded)
{
    AudioPath path;
    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::on)), 0);

    for (int root : { 2, 7, 0 })
    {
        path.setChoice (Vocabulary::ID::root, root);
        EXPECT_EQ (path.block ({}), 0) << "re-sounding 2048 held notes in root " << root;
    }

    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::off)), 0);
    EXPECT_TRUE (path.processor.getActiveNotes().empty());
}

TEST (AudioThreadAllocations, ASmallHostBufferGrowsOnceOnly)
{
    AudioPath path;
    path.midi = juce::MidiBuffer();
    path.midi.ensureSize (2048);    // the size a VST3 host's buffer starts at

    path.block (everyKeyOnEveryChannel (Event::on));
    path.setChoice (Vocabulary::ID::root, 2);
    path.block ({});                // may grow the host's buffer, once
    path.setChoice (Vocabulary::ID::root, 0);
    EXPECT_EQ (path.block ({}), 0) << "a second block of the same load";
}

TEST (AudioThreadAllocations, BypassedBlocks)
{
    AudioPath path;
    path.block ({ { Event::on, 61 } });
    path.midi.clear();
    path.midi.addEvent (juce::MidiMessage::noteOff (1, 61), 0);
    path.midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1);

    const ScopedAllocationCounter counter;
    path.processor.processBlockBypassed (path.audio, path.midi);
    EXPECT_EQ (counter.count(), 0);
}

TEST (AudioThreadAllocations, OneKeyPressedThousandsOfTimesWhileHeld)
{
    AudioPath path;
    std::vector<Event> presses;

    for (int i = 0; i < 3000; ++i)
        presses.push_back ({ Event::on, 61, i % 512, 1, 1 + i % 127 });

    EXPECT_EQ (path.block (presses), 0);
    EXPECT_EQ (path.processor.getHeldNotes().size(), 1);
    EXPECT_EQ (path.block (presses), 0) << "the same again, with the key still held";
}

TEST (AudioThreadAllocations, AThousandEventsInOneBlockGrowTheHostsBufferOnlyOnce)
{
    AudioPath path;
    path.midi = juce::MidiBuffer();
    path.midi.ensureSize (2048);    // the size a VST3 host's buffer starts at

    std::vector<Event> busy;

    for (int i = 0; i < 1024; ++i)
        busy.push_back ({ i % 2 == 0 ? Event::on : Event::off, 36 + (i / 2) % 60, i / 2, 1 + (i / 120) % 16, i % 2 == 0 ? 90 : 0 });

    path.block (busy);              // may grow the host's buffer, once
    EXPECT_EQ (path.block (busy), 0) << "a second block of 1,024 events";
}

namespace
{
    /** The heap calls of one Conductor block with these events. */
    int allocationsInBlock (ConductorHarness& conductor, const std::vector<Event>& events)
    {
        conductor.midi.clear();

        for (const auto& e : events)
            conductor.midi.addEvent (e.toMessage(), e.position);

        const ScopedAllocationCounter counter;
        conductor.processor.processBlock (conductor.audio, conductor.midi);
        return counter.count();
    }
}

TEST (AudioThreadAllocations, TheConductorPublishesWithoutAllocating)
{
    ScopedFreshSharedRecord fresh;
    ConductorHarness conductor;
    conductor.start();

    const auto block = [&] (const std::vector<Event>& events) { return allocationsInBlock (conductor, events); };

    EXPECT_EQ (block ({}), 0) << "the first block publishes the scale";
    EXPECT_EQ (block ({ { Event::on, 64 }, { Event::on, 67 }, { Event::on, 71 }, { Event::on, 72 } }), 0) << "a catalogue chord";
    EXPECT_EQ (block ({ { Event::off, 71 }, { Event::off, 64 } }), 0) << "a dyad of our own table";
    EXPECT_EQ (block (everyKeyOnEveryChannel (Event::on)), 0) << "every key";
    EXPECT_EQ (block ({ { Event::controller, 123, 0, 1, 0 } }), 0) << "all notes off";

    // A SysEx message passes the Conductor as it is; longer than a MidiMessage keeps
    // inline, it must not be copied into one on the way.
    const juce::uint8 sysex[] { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    conductor.midi.clear();
    conductor.midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 0);
    {
        const ScopedAllocationCounter counter;
        conductor.processor.processBlock (conductor.audio, conductor.midi);
        EXPECT_EQ (counter.count(), 0) << "a long SysEx message";
    }

    conductor.set (Vocabulary::ID::root, 9);
    EXPECT_EQ (block ({}), 0) << "a scale change";
    conductor.set (Vocabulary::ID::publish, 0);
    EXPECT_EQ (block ({}), 0) << "a release";
}

TEST (AudioThreadAllocations, TheConductorFollowsThePlayingWithoutAllocatingOrLocking)
{
    ScopedFreshSharedRecord fresh;
    ConductorHarness conductor;
    conductor.set (Vocabulary::ID::scaleSource, Vocabulary::toIndex (Vocabulary::ScaleSource::followPlaying));
    conductor.start();

    auto allocations = 0, locks = 0;
    const auto block = [&] (const std::vector<Event>& events)
    {
        const ScopedLockCounter lockCounter;
        allocations += allocationsInBlock (conductor, events);
        locks += lockCounter.count();
    };

    // F sharp and B held for a beat and more: the scale moves from C to G diatonic.
    block ({ { Event::on, 66 }, { Event::on, 71 } });

    for (int i = 0; i < 100; ++i)
        block ({});

    EXPECT_EQ (ScopedFreshSharedRecord::record()->root, 7) << "the scale moved";
    block (everyKeyOnEveryChannel (Event::on));
    block ({ { Event::controller, 123, 0, 1, 0 } });
    conductor.set (Vocabulary::ID::memory, 16);
    block ({});
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// The record moves the scale while the window is open: the block that sees it plays
// the new scale at once, on a thread of its own as a host's audio thread, without a
// lock or an allocation; the parameters, the window's lists and saved state hear of
// it on the message thread.
TEST (AudioThreadAllocations, TheRecordIsFollowedWithTheWindowOpenWithoutLocks)
{
    EditorFixture window;
    auto& h = window.harness;
    h.processor.prepareToPlay (48000.0, 512);
    h.run ({ { Event::on, 65 } });      // F, held in C diatonic
    EditorTestAccess::tick (*window.editor);

    ScopedFreshSharedRecord::publishScale (2, 1);   // D diatonic: F leaves the scale

    h.midi.clear();
    int allocations = -1, locks = -1;

    std::thread audioThread ([&]
    {
        const ScopedAllocationCounter allocationCounter;
        const ScopedLockCounter lockCounter;
        h.processor.processBlock (h.audio, h.midi);
        allocations = allocationCounter.count();
        locks = lockCounter.count();
    });

    audioThread.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);

    std::vector<Event> played;

    for (const auto metadata : h.midi)
        played.push_back (Event::from (metadata.getMessage(), metadata.samplePosition));

    EXPECT_EQ (played, (std::vector<Event> { { Event::off, 65, 0, 1, 0 }, { Event::on, 64, 1, 1, 99 } }));

    EXPECT_EQ (Parameters::readRoot (h.processor.parameters), 0) << "not yet told";
    h.processor.tellParametersOfFollowedScale();     // the processor's timer, on the message thread
    EXPECT_EQ (Parameters::readRoot (h.processor.parameters), 2);
    EXPECT_EQ (Parameters::readScaleClass (h.processor.parameters), 1);
    EXPECT_EQ (EditorTestAccess::rootCombo (*window.editor).getSelectedId(), 3);

    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    CorvaneAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (Parameters::readRoot (restored.parameters), 2);

    // Nothing moves again: the followed scale and the parameters agree.
    EXPECT_TRUE (h.run ({}).empty());
}

// Whatever changed the scale last wins: a host's change after the record's, even
// before the parameters heard of the record, and the record's after the host's.
TEST (AudioThreadAllocations, TheLastChangeOfTheScaleWins)
{
    ScopedFreshSharedRecord fresh;
    ProcessorHarness h;
    h.run ({});

    ScopedFreshSharedRecord::publishScale (2, 1);
    runBlock (h.processor, h.audio, h.midi, {}, false);             // D diatonic, not told yet
    h.setChoice (Vocabulary::ID::root, 7);                          // then the host: G
    h.run ({});
    EXPECT_EQ (Parameters::readRoot (h.processor.parameters), 7);
    EXPECT_EQ (h.run ({ { Event::on, 66 } }), (std::vector<Event> { { Event::on, 66 } })) << "F# is in G diatonic";

    h.run ({ { Event::off, 66, 0, 1, 0 } });

    ScopedFreshSharedRecord::publishScale (0, 1);                   // then the record: C
    EXPECT_EQ (h.run ({ { Event::on, 66 } }), (std::vector<Event> { { Event::on, 65 } }));
    EXPECT_EQ (Parameters::readRoot (h.processor.parameters), 0);
}

//==============================================================================
// What each track corrects (snap, key range, channel, following the publisher) and
// the pressure of its keys, on the audio path.

TEST (AudioThreadAllocations, TrackSettingsAndPolyPressureWithoutAllocatingOrLocking)
{
    AudioPath path;
    path.setChoice (Vocabulary::ID::snap, Vocabulary::toIndex (Vocabulary::Snap::up));
    path.setChoice (Vocabulary::ID::lowestKey, 48);
    path.setChoice (Vocabulary::ID::channel, 2);
    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::on)), 0) << "every key held, some corrected, some passed";

    // Pressure on every held key, each sent to the note its key sounds.
    path.midi.clear();

    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            path.midi.addEvent (juce::MidiMessage::aftertouchChange (channel, note, 64), 0);

    {
        const ScopedAllocationCounter allocations;
        const ScopedLockCounter locks;
        path.processor.processBlock (path.audio, path.midi);
        EXPECT_EQ (allocations.count(), 0) << "2048 poly pressures";
        EXPECT_EQ (locks.count(), 0) << "2048 poly pressures";
    }

    path.setChoice (Vocabulary::ID::followPublisher, 0);
    ScopedFreshSharedRecord::publishScale (2, 1);
    EXPECT_EQ (path.block ({}), 0) << "a published scale not followed";

    path.setChoice (Vocabulary::ID::followPublisher, 1);
    EXPECT_EQ (path.block ({}), 0) << "following again: the held keys re-sounded";

    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::off)), 0);
    EXPECT_TRUE (path.processor.getActiveNotes().empty());
}
