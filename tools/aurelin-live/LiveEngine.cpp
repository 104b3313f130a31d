/*
 * Keeps a cycle's incoming MIDI events in a fixed buffer in the engine's event layout, picks up
 * new scale and chord values from the shared record, and publishes them and the drop count through
 * atomic status fields. beginCycle empties the buffer, addEvent fills it in frame order, and
 * processCycle calls followRecord before the engine reads the buffer.
 */
#include "LiveEngine.h"

#include <cstring>

LiveEngine::LiveEngine (const NoteEngine::Settings& initial, const SharedScaleData* recordToFollow) noexcept
    : settings (initial), record (recordToFollow)
{
    // The status shows the initial settings from the start, so the main thread has a scale to
    // print before anything is published.
    status.root.store (settings.root);
    status.scaleClass.store (settings.scaleClass);
    status.chordMask.store (settings.chordMask);
}

void LiveEngine::beginCycle() noexcept
{
    inputSize = 0;
    lastInputFrame = EventLayout::beforeFirstEvent;
}

void LiveEngine::addEvent (const std::uint8_t* bytes, std::size_t size, std::uint32_t frame) noexcept
{
    // An empty event is ignored without being counted as dropped.
    if (size == 0)
        return;

    // The room needed includes the layout's header, so an event is taken whole or not at all.
    if (inputSize + (std::size_t) EventLayout::headerSize + size > input.size())
    {
        countDropped();
        return;
    }

    EventLayout::append (bytes, (int) size, (int) frame, lastInputFrame, [this] (const std::uint8_t* b, int n)
    {
        std::memcpy (input.data() + inputSize, b, (std::size_t) n);
        inputSize += (std::size_t) n;
    });
}

void LiveEngine::followRecord() noexcept
{
    SharedRecordReader::Update update;

    // A null record, or one whose sequence has not moved past lastSequence, leaves the settings as
    // they are.
    if (record == nullptr || ! SharedRecordReader::readIfNew (*record, lastSequence, update))
        return;

    lastSequence = update.sequence;

    // As an instance's parameters would hold them: an index outside the choices is
    // limited to the first or last one.
    settings.root = std::clamp ((int) update.root, 0, Vocabulary::numRoots - 1);
    settings.scaleClass = std::clamp ((int) update.scaleClass, 0, Vocabulary::numScaleClasses - 1);
    settings.chordMask = update.chordMask;

    status.root.store (settings.root, std::memory_order_relaxed);
    status.scaleClass.store (settings.scaleClass, std::memory_order_relaxed);
    status.chordMask.store (settings.chordMask, std::memory_order_relaxed);
    // The release increment comes after the relaxed stores, so a reader that loads changes with
    // acquire and sees the new count also sees these values.
    status.changes.fetch_add (1, std::memory_order_release);
}

void LiveEngine::countDropped() noexcept
{
    status.droppedEvents.fetch_add (1, std::memory_order_relaxed);
}
