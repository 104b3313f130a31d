#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstring>
#include <limits>

/** Appends events to the end of a MidiBuffer, in sample order, in constant time each.

    MidiBuffer::addEvent looks for an event's place from the start of the buffer on
    every call, so a block of n events would cost n² steps. A block's output is made
    in sample order anyway, so it can go straight onto the end of the buffer's storage,
    laid out as the buffer lays out its events: the sample position (32 bits), the
    size (16 bits) and the MIDI bytes, in native byte order.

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
        lastPosition = std::numeric_limits<int>::min();
    }

    void add (const juce::uint8* bytes, int numBytes, int samplePosition)
    {
        if (bytes == nullptr || numBytes <= 0 || numBytes > (int) std::numeric_limits<juce::uint16>::max())
            return;

        lastPosition = juce::jmax (lastPosition, samplePosition);

        const auto position = (juce::int32) lastPosition;
        const auto size = (juce::uint16) numBytes;
        std::array<juce::uint8, headerSize + shortEventSize> event;
        std::memcpy (event.data(), &position, sizeof (position));
        std::memcpy (event.data() + sizeof (position), &size, sizeof (size));

        // A channel message goes in with one copy; a longer one (SysEx) after its header.
        if (numBytes <= shortEventSize)
        {
            std::memcpy (event.data() + headerSize, bytes, (size_t) numBytes);
            buffer.data.addArray (event.data(), headerSize + numBytes);
            return;
        }

        buffer.data.addArray (event.data(), headerSize);
        buffer.data.addArray (bytes, numBytes);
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

private:
    static constexpr int headerSize = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    static constexpr int shortEventSize = 4;

    juce::MidiBuffer& buffer;
    int lastPosition = std::numeric_limits<int>::min();
};
