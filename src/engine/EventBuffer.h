#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

/** A block's MIDI events as bytes, in sample order: for each event its sample position
    (32 bits), its size (16 bits) and its bytes, in native byte order. That is how the
    framework's MidiBuffer lays out its events, so the plug-in hands a block to the note
    engine, and takes the engine's output back, without converting either.
*/
namespace EventLayout
{
    constexpr int headerSize = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));

    /** Calls visit (bytes, numBytes, samplePosition) for each event of the layout. */
    template <typename Visitor>
    void forEach (const std::uint8_t* data, std::size_t size, Visitor&& visit)
    {
        for (std::size_t offset = 0; offset + (std::size_t) headerSize <= size;)
        {
            std::int32_t position = 0;
            std::uint16_t numBytes = 0;
            std::memcpy (&position, data + offset, sizeof (position));
            std::memcpy (&numBytes, data + offset + sizeof (position), sizeof (numBytes));
            offset += (std::size_t) headerSize;

            if (offset + numBytes > size)
                return;

            visit (data + offset, (int) numBytes, (int) position);
            offset += numBytes;
        }
    }

    /** Appends one event through appendBytes (const std::uint8_t*, int), at the end, in
        constant time. An event given an earlier position than the one before it goes at
        that one's position instead (lastPosition), so the events always stay ordered. */
    template <typename AppendBytes>
    void append (const std::uint8_t* bytes, int numBytes, int samplePosition, int& lastPosition, AppendBytes&& appendBytes)
    {
        constexpr int shortEventSize = 4;

        if (bytes == nullptr || numBytes <= 0 || numBytes > (int) std::numeric_limits<std::uint16_t>::max())
            return;

        lastPosition = lastPosition > samplePosition ? lastPosition : samplePosition;

        const auto position = (std::int32_t) lastPosition;
        const auto size = (std::uint16_t) numBytes;
        std::uint8_t event[headerSize + shortEventSize];
        std::memcpy (event, &position, sizeof (position));
        std::memcpy (event + sizeof (position), &size, sizeof (size));

        // A channel message goes in with one copy; a longer one (SysEx) after its header.
        if (numBytes <= shortEventSize)
        {
            std::memcpy (event + headerSize, bytes, (std::size_t) numBytes);
            appendBytes (event, headerSize + numBytes);
            return;
        }

        appendBytes (event, headerSize);
        appendBytes (bytes, numBytes);
    }

    constexpr int beforeFirstEvent = std::numeric_limits<int>::min();
}

//==============================================================================
/** Events in the layout above, appended in sample order in constant time each.

    Threads: whichever thread owns it. Nothing allocates while the reserved room lasts.
*/
class EventBuffer final
{
public:
    explicit EventBuffer (std::size_t reservedBytes = 0)
    {
        storage.reserve (reservedBytes);
    }

    void clear() noexcept
    {
        storage.clear();
        lastPosition = EventLayout::beforeFirstEvent;
    }

    void add (const std::uint8_t* bytes, int numBytes, int samplePosition)
    {
        EventLayout::append (bytes, numBytes, samplePosition, lastPosition, [this] (const std::uint8_t* b, int n)
        {
            storage.insert (storage.end(), b, b + n);
        });
    }

    const std::uint8_t* data() const noexcept   { return storage.data(); }
    std::size_t size() const noexcept           { return storage.size(); }

private:
    std::vector<std::uint8_t> storage;
    int lastPosition = EventLayout::beforeFirstEvent;
};
