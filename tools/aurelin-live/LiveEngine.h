#pragma once

#include "MidiBytes.h"
#include "NoteEngine.h"
#include "SharedRecordReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

//==============================================================================
/** The note engine as a live MIDI client's process callback runs it: each cycle takes
    the cycle's incoming events, follows the shared record as a plug-in instance does,
    remaps, and writes every outgoing event at the frame where its key came in. Asked
    to stop, it ends every sounding note in its next cycle and then stays silent.

    It knows nothing of the audio server: the callback hands it events and a writer.

    Threads: construction, follow(), getEngine() (to load the pitch maps) before the
    first cycle; the getters of Status from any thread; addEvent(), beginCycle() and
    processCycle() on the real-time thread only, where nothing allocates, locks or
    calls the system; requestStop() and hasStopped() from any thread.
*/
class LiveEngine final
{
public:
    /** Room for a cycle's incoming events in the engine's layout: far more than a
        server's MIDI port buffer carries, and small enough that the engine's output
        (every event moved, plus a re-sounding of every held note) never outgrows the
        room it reserves. */
    static constexpr std::size_t inputCapacity = 32768;

    /** What the main thread may show: the scale and chord in use, and what was lost. */
    struct Status
    {
        std::atomic<std::uint32_t> changes { 0 };     // counts changes of the fields below
        std::atomic<int> root { 0 };
        std::atomic<int> scaleClass { 0 };
        std::atomic<std::uint16_t> chordMask { 0 };
        std::atomic<std::uint64_t> droppedEvents { 0 };  // incoming or outgoing, for want of room
    };

    /** record: the shared record to follow, or null to keep the initial settings. */
    LiveEngine (const NoteEngine::Settings& initial, const SharedScaleData* record) noexcept;

    /** The record to follow from the first cycle on; only before the first cycle. */
    void follow (const SharedScaleData* recordToFollow) noexcept    { record = recordToFollow; }

    NoteEngine& getEngine() noexcept            { return engine; }
    const Status& getStatus() const noexcept    { return status; }

    //==============================================================================
    void beginCycle() noexcept;

    /** One incoming event of this cycle, in frame order; dropped (and counted) when the
        cycle's input is full. */
    void addEvent (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame) noexcept;

    /** Follows the record, remaps the cycle's events and hands each outgoing one to
        write (bytes, size, frame), which answers false when the output is full; such
        an event is dropped and counted. Once a stop was asked for, ends every sounding
        note at the cycle's first frame instead, and from then on writes nothing. */
    template <typename Write>
    void processCycle (int numFrames, Write&& write)
    {
        if (stopped.load (std::memory_order_relaxed))
            return;

        if (stopRequested.load (std::memory_order_acquire))
        {
            endSoundingNotes (write);
            stopped.store (true, std::memory_order_release);
            return;
        }

        followRecord();
        engine.processBlock (settings, numFrames, input.data(), inputSize);

        const auto lastFrame = std::max (0, numFrames - 1);
        const auto& output = engine.getOutput();

        EventLayout::forEach (output.data(), output.size(), [&] (const std::uint8_t* bytes, int size, int frame)
        {
            if (! write (bytes, (std::size_t) size, (std::uint32_t) std::clamp (frame, 0, lastFrame)))
                countDropped();
        });
    }

    //==============================================================================
    void requestStop() noexcept     { stopRequested.store (true, std::memory_order_release); }
    bool hasStopped() const noexcept { return stopped.load (std::memory_order_acquire); }

private:
    void followRecord() noexcept;
    void countDropped() noexcept;

    template <typename Write>
    void endSoundingNotes (Write& write)
    {
        const auto& held = engine.getHeldNotes();

        for (int channel = 1; channel <= HeldNotes::numChannels; ++channel)
            for (int note = 0; note < HeldNotes::numNotes; ++note)
                if (held.isSounding (channel, note))
                {
                    const std::array<std::uint8_t, 3> noteOff { MidiBytes::statusFor (MidiBytes::noteOffStatus, channel),
                                                                (std::uint8_t) note, 0 };

                    if (! write (noteOff.data(), noteOff.size(), 0))
                        countDropped();
                }
    }

    NoteEngine engine;
    NoteEngine::Settings settings;
    const SharedScaleData* record;
    std::uint64_t lastSequence = 0;

    std::array<std::uint8_t, inputCapacity> input {};
    std::size_t inputSize = 0;
    int lastInputFrame = EventLayout::beforeFirstEvent;

    Status status;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> stopped { false };

    LiveEngine (const LiveEngine&) = delete;
    LiveEngine& operator= (const LiveEngine&) = delete;
};
