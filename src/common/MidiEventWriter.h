#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "EventBuffer.h"

/** Appends events to the end of a MidiBuffer, in sample order, in constant time each.

    MidiBuffer::addEvent looks for an event's place from the start of the buffer on
    every call, so a block of n events would cost n² steps. A block's output is made
    in sample order anyway, so it can go straight onto the end of the buffer's storage,
    laid out as the buffer lays out its events (EventLayout).

    An event given an earlier position than the one before it goes at that one's
    position instead, so the buffer always stays ordered.

    Threads: whichever thread owns the buffer. Nothing allocates while the buffer has
    room (MidiBuffer::ensureSize).
*/
class MidiEventWriter
{
public:
    explicit MidiEventWriter (juce::MidiBuffer& target) noexcept
        : buffer (target)
    {
    }

    /** Empties the buffer, ready for a new block. */
    void restart() noexcept
    {
        buffer.clear();
        lastPosition = EventLayout::beforeFirstEvent;
    }

    void add (const juce::uint8* bytes, int numBytes, int samplePosition)
    {
        EventLayout::append (bytes, numBytes, samplePosition, lastPosition, [this] (const juce::uint8* b, int n)
        {
            buffer.data.addArray (b, n);
        });
    }

    void add (juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int samplePosition)
    {
        const juce::uint8 bytes[] { status, data1, data2 };
        add (bytes, (int) sizeof (bytes), samplePosition);
    }

    /** Makes destination hold exactly the events of source, with one copy of the
        bytes rather than one search per event. */
    static void replaceContents (juce::MidiBuffer& destination, const juce::MidiBuffer& source)
    {
        destination.clear();
        destination.data.addArray (source.data.begin(), source.data.size());
    }

    static void replaceContents (juce::MidiBuffer& destination, const EventBuffer& source)
    {
        destination.clear();
        destination.data.addArray (source.data(), (int) source.size());
    }

private:
    juce::MidiBuffer& buffer;
    int lastPosition = EventLayout::beforeFirstEvent;
};
