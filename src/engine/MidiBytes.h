#pragma once

#include <algorithm>
#include <cstdint>

/** Reading and making channel messages straight from their bytes, as the audio thread
    meets them in a MidiBuffer: no MidiMessage is built, so nothing allocates whatever
    the event's size. A note-on of velocity 0 is a release, as everywhere in MIDI.
*/
namespace MidiBytes
{
    constexpr std::uint8_t noteOffStatus = 0x80;
    constexpr std::uint8_t noteOnStatus = 0x90;
    constexpr std::uint8_t polyPressureStatus = 0xa0;
    constexpr std::uint8_t controllerStatus = 0xb0;
    constexpr int allSoundOffController = 120;
    constexpr int allNotesOffController = 123;

    constexpr std::uint8_t statusFor (std::uint8_t kind, int channel) noexcept
    {
        return (std::uint8_t) (kind | (std::clamp (channel, 1, 16) - 1));
    }

    constexpr int channelOf (std::uint8_t status) noexcept          { return (status & 0x0f) + 1; }
    constexpr std::uint8_t kindOf (std::uint8_t status) noexcept    { return (std::uint8_t) (status & 0xf0); }

    constexpr bool isNoteOn (const std::uint8_t* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && kindOf (bytes[0]) == noteOnStatus && bytes[2] != 0;
    }

    constexpr bool isNoteOff (const std::uint8_t* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && (kindOf (bytes[0]) == noteOffStatus || (kindOf (bytes[0]) == noteOnStatus && bytes[2] == 0));
    }

    constexpr bool isPolyPressure (const std::uint8_t* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && kindOf (bytes[0]) == polyPressureStatus;
    }

    /** A note-on or note-off that is not whole MIDI: cut short, or with a note number
        above 127. No key sounds it, and a synth may read it as any note. */
    constexpr bool isBrokenNote (const std::uint8_t* bytes, int numBytes) noexcept
    {
        return numBytes >= 1 && (kindOf (bytes[0]) == noteOnStatus || kindOf (bytes[0]) == noteOffStatus)
            && (numBytes < 3 || bytes[1] > 127);
    }

    /** A note event's velocity, a byte above 127 read as the loudest one. */
    constexpr std::uint8_t noteVelocity (const std::uint8_t* bytes) noexcept
    {
        return std::min (bytes[2], (std::uint8_t) 127);
    }

    /** All notes off or all sound off: the channel goes silent. */
    constexpr bool isPanic (const std::uint8_t* bytes, int numBytes) noexcept
    {
        return numBytes >= 3 && kindOf (bytes[0]) == controllerStatus
            && (bytes[1] == allNotesOffController || bytes[1] == allSoundOffController);
    }
}
