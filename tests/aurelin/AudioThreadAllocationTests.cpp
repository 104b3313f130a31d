// Counts every heap call (HeapCallCounter: the C library's allocator and operator
// new and delete, replaced for this binary) and every mutex lock taken on the thread
// that runs the audio path, block by block, for both plug-ins. The first block of a
// fixture runs before the count: it is where the plug-in sets itself up.

#include "ConductorHarness.h"
#include "EditorTestAccess.h"
#include "Parameters.h"
#include "ScaleLibrary.h"
#include "realtime/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <thread>

#include <dlfcn.h>
#include <pthread.h>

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

namespace
{
    /** What a HeapCallCounter describes when the heap was not called. */
    const std::string noHeapCalls = "none";

    /** Runs one block of the processor with the MIDI already in place, counting. */
    template <typename Processor>
    std::string heapCallsOfBlock (Processor& processor, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi,
                                  bool bypassed = false)
    {
        const HeapCallCounter heap;

        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        return heap.describe();
    }

    void fill (juce::MidiBuffer& midi, const std::vector<Event>& events)
    {
        midi.clear();

        for (const auto& e : events)
            midi.addEvent (e.toMessage(), e.position);
    }

    /** Aurelin with a block's worth of MIDI prepared before the count starts, as a
        host does. */
    struct AudioPath
    {
        AudioPath()
        {
            // A host's buffer that has already grown to the heaviest load it carries.
            midi.ensureSize (256 * 1024);
            processor.prepareToPlay (48000.0, blockSize);
            block ({});
        }

        /** The heap calls of one block with these events. */
        std::string block (const std::vector<Event>& events, bool bypassed = false)
        {
            fill (midi, events);
            return heapCallsOfBlock (processor, audio, midi, bypassed);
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

    EXPECT_EQ (path.block ({}), noHeapCalls) << "an empty block";
    EXPECT_EQ (path.block ({ { Event::on, 61, 3 }, { Event::controller, 1, 4, 1, 9 } }), noHeapCalls) << "a note and a controller";
    EXPECT_EQ (path.block ({ { Event::off, 61, 3, 1, 0 } }), noHeapCalls) << "a release";
    EXPECT_EQ (path.block (burst), noHeapCalls) << "256 note-ons in one block";

    path.setChoice (Vocabulary::ID::root, 2);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "a scale change re-sounding held notes";

    path.setChoice (Vocabulary::ID::source, Vocabulary::toIndex (Vocabulary::Source::chord));
    ScopedFreshSharedRecord::publishChord (0x091);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "a chord change";

    ScopedFreshSharedRecord::publishScale (5, 3);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "a published scale";

    juce::MemoryBlock state;
    CorvaneAudioProcessor other;
    other.parameters.getParameter (Vocabulary::ID::root)->setValueNotifyingHost (1.0f);
    other.getStateInformation (state);
    path.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (path.block ({}), noHeapCalls) << "the block after a state restore";

    EXPECT_EQ (path.block ({ { Event::controller, 123, 0, 1, 0 } }), noHeapCalls) << "all notes off";
}

// Every key of every channel held while the scale and the chord change under them,
// by the host's parameters and by a publisher: each change re-sounds 2,048 notes.
TEST (AudioThreadAllocations, EveryKeyOnEveryChannelHeldAndResounded)
{
    AudioPath path;
    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::on)), noHeapCalls);

    for (int root : { 2, 7, 0 })
    {
        path.setChoice (Vocabulary::ID::root, root);
        EXPECT_EQ (path.block ({}), noHeapCalls) << "re-sounding 2048 held notes in root " << root;
    }

    ScopedFreshSharedRecord::publishScale (3, 0);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "a published scale arriving while every key is held";

    path.setChoice (Vocabulary::ID::source, Vocabulary::toIndex (Vocabulary::Source::chord));
    EXPECT_EQ (path.block ({}), noHeapCalls) << "to the chord source, no chord yet";

    for (const juce::uint16 chord : { 0x091, 0x489, 0x0a4 })
    {
        ScopedFreshSharedRecord::publishChord (chord);
        EXPECT_EQ (path.block ({}), noHeapCalls) << "a published chord " << chord << " while every key is held";
    }

    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::off)), noHeapCalls);
    EXPECT_TRUE (path.processor.getActiveNotes().empty());
}

// A host's buffer that starts at the size a VST3 host's does: the first block that
// outgrows it may grow it (that is the host's buffer, grown once), the next block of
// the same load must find room.
TEST (AudioThreadAllocations, ASmallHostBufferGrowsOnceOnly)
{
    AudioPath path;
    path.midi = juce::MidiBuffer();
    path.midi.ensureSize (2048);

    path.block (everyKeyOnEveryChannel (Event::on));
    path.setChoice (Vocabulary::ID::root, 2);
    path.block ({});                // may grow the host's buffer, once
    path.setChoice (Vocabulary::ID::root, 0);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "a second block of the same load";
}

TEST (AudioThreadAllocations, BypassedBlocks)
{
    AudioPath path;
    path.block (everyKeyOnEveryChannel (Event::on));
    EXPECT_EQ (path.block ({ { Event::off, 61, 0, 1, 0 }, { Event::on, 64, 1, 1, 90 } }, true), noHeapCalls)
        << "bypassed with every key held";
    EXPECT_EQ (path.block ({ { Event::on, 65 } }, true), noHeapCalls) << "bypassed again";
    EXPECT_EQ (path.block ({ { Event::on, 66 } }), noHeapCalls) << "back from bypass";
}

TEST (AudioThreadAllocations, OneKeyPressedThousandsOfTimesWhileHeld)
{
    AudioPath path;
    std::vector<Event> presses;

    for (int i = 0; i < 3000; ++i)
        presses.push_back ({ Event::on, 61, i % 512, 1, 1 + i % 127 });

    EXPECT_EQ (path.block (presses), noHeapCalls);
    EXPECT_EQ (path.processor.getHeldNotes().size(), 1);
    EXPECT_EQ (path.block (presses), noHeapCalls) << "the same again, with the key still held";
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
    EXPECT_EQ (path.block (busy), noHeapCalls) << "a second block of 1,024 events";
}

namespace
{
    /** The heap calls of one Conductor block with these events. */
    std::string heapCallsOfBlock (ConductorHarness& conductor, const std::vector<Event>& events, bool bypassed = false)
    {
        fill (conductor.midi, events);
        return heapCallsOfBlock (conductor.processor, conductor.audio, conductor.midi, bypassed);
    }
}

TEST (AudioThreadAllocations, TheConductorPublishesWithoutAllocating)
{
    ScopedFreshSharedRecord fresh;
    ConductorHarness conductor;
    conductor.start();

    const auto block = [&] (const std::vector<Event>& events) { return heapCallsOfBlock (conductor, events); };

    EXPECT_EQ (block ({}), noHeapCalls) << "the first block publishes the scale";
    EXPECT_EQ (block ({ { Event::on, 64 }, { Event::on, 67 }, { Event::on, 71 }, { Event::on, 72 } }), noHeapCalls) << "a catalogue chord";
    EXPECT_EQ (block ({ { Event::off, 71 }, { Event::off, 64 } }), noHeapCalls) << "a dyad of our own table";
    EXPECT_EQ (block (everyKeyOnEveryChannel (Event::on)), noHeapCalls) << "every key";
    EXPECT_EQ (block ({ { Event::controller, 123, 0, 1, 0 } }), noHeapCalls) << "all notes off";

    // A SysEx message passes the Conductor as it is; longer than a MidiMessage keeps
    // inline, it must not be copied into one on the way.
    const juce::uint8 sysex[] { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    conductor.midi.clear();
    conductor.midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 0);
    EXPECT_EQ (heapCallsOfBlock (conductor.processor, conductor.audio, conductor.midi), noHeapCalls) << "a long SysEx message";

    conductor.set (Vocabulary::ID::root, 9);
    EXPECT_EQ (block ({}), noHeapCalls) << "a scale change";
    EXPECT_EQ (heapCallsOfBlock (conductor, { { Event::on, 60 }, { Event::on, 64 } }, true), noHeapCalls) << "bypassed";
    EXPECT_EQ (block ({ { Event::on, 67 } }), noHeapCalls) << "back from bypass";
    conductor.set (Vocabulary::ID::libraryScale, ScaleLibrary::find ("Minor Blues") + 1);
    conductor.set (Vocabulary::ID::tonic, 4);
    EXPECT_EQ (block ({}), noHeapCalls) << "a library scale";
    conductor.set (Vocabulary::ID::root, 2);
    EXPECT_EQ (block ({}), noHeapCalls) << "the library scale let go";
    conductor.set (Vocabulary::ID::publish, 0);
    EXPECT_EQ (block ({}), noHeapCalls) << "a release";
}

TEST (AudioThreadAllocations, TheConductorFollowsThePlayingWithoutAllocatingOrLocking)
{
    ScopedFreshSharedRecord fresh;
    ConductorHarness conductor;
    conductor.set (Vocabulary::ID::scaleSource, Vocabulary::toIndex (Vocabulary::ScaleSource::followPlaying));
    conductor.start();

    std::string heapCalls;
    auto locks = 0;
    const auto block = [&] (const std::vector<Event>& events)
    {
        const ScopedLockCounter lockCounter;
        const auto calls = heapCallsOfBlock (conductor, events);

        if (calls != noHeapCalls)
            heapCalls += calls + "; ";

        locks += lockCounter.count();
    };

    // F sharp and B held for a beat and more, from nothing: heard as B minor's tonic
    // and fifth, the scale moves from C to D diatonic, B minor's natural form.
    block ({ { Event::on, 66 }, { Event::on, 71 } });

    for (int i = 0; i < 100; ++i)
        block ({});

    EXPECT_EQ (ScopedFreshSharedRecord::record()->root, 2) << "the scale moved";
    block (everyKeyOnEveryChannel (Event::on));
    block ({ { Event::controller, 123, 0, 1, 0 } });
    conductor.set (Vocabulary::ID::memory, 16);
    block ({});
    EXPECT_EQ (heapCalls, "");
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
    std::string heapCalls;
    int locks = -1;

    std::thread audioThread ([&]
    {
        const ScopedLockCounter lockCounter;
        heapCalls = heapCallsOfBlock (h.processor, h.audio, h.midi);
        locks = lockCounter.count();
    });

    audioThread.join();
    EXPECT_EQ (heapCalls, noHeapCalls);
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
    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::on)), noHeapCalls) << "every key held, some corrected, some passed";

    // Pressure on every held key, each sent to the note its key sounds.
    path.midi.clear();

    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            path.midi.addEvent (juce::MidiMessage::aftertouchChange (channel, note, 64), 0);

    {
        const ScopedLockCounter locks;
        EXPECT_EQ (heapCallsOfBlock (path.processor, path.audio, path.midi), noHeapCalls) << "2048 poly pressures";
        EXPECT_EQ (locks.count(), 0) << "2048 poly pressures";
    }

    path.setChoice (Vocabulary::ID::followPublisher, 0);
    ScopedFreshSharedRecord::publishScale (2, 1);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "a published scale not followed";

    path.setChoice (Vocabulary::ID::followPublisher, 1);
    EXPECT_EQ (path.block ({}), noHeapCalls) << "following again: the held keys re-sounded";

    EXPECT_EQ (path.block (everyKeyOnEveryChannel (Event::off)), noHeapCalls);
    EXPECT_TRUE (path.processor.getActiveNotes().empty());
}
