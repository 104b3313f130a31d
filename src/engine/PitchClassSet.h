#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

/** Sets of pitch classes held as 16-bit masks (bit k for pitch class k, C = 0), and
    the rules that the note engine and the keyboard view share. Free of allocation
    and locks, so the audio thread may use every function here.
*/
namespace PitchClassSet
{
    constexpr int size = 12;

    using List = std::array<int, size>;

    /** Every pitch class: bits 0-11. */
    constexpr std::uint16_t allPitchClasses = 0xfff;

    /** The pitch class of a note number, 0-11, also for negative numbers. */
    constexpr int pitchClassOf (int note) noexcept
    {
        return ((note % size) + size) % size;
    }

    /** The pitch classes listed, as musicians count them: maskOf ({ 0, 4, 7 }). */
    constexpr std::uint16_t maskOf (std::initializer_list<int> pitchClasses) noexcept
    {
        std::uint16_t mask = 0;

        for (const auto pitchClass : pitchClasses)
            mask = (std::uint16_t) (mask | (1u << pitchClassOf (pitchClass)));

        return mask;
    }

    constexpr bool contains (std::uint16_t mask, int pitchClass) noexcept
    {
        return ((static_cast<unsigned> (mask) >> pitchClass) & 1u) != 0;
    }

    /** How many pitch classes the mask holds. */
    constexpr int countOf (std::uint16_t mask) noexcept
    {
        int count = 0;

        for (int k = 0; k < size; ++k)
            count += contains (mask, k) ? 1 : 0;

        return count;
    }

    /** Fills list with the pitch classes of the mask from C upwards; returns how many. */
    constexpr int ascending (std::uint16_t mask, List& list) noexcept
    {
        int length = 0;

        for (int k = 0; k < size; ++k)
            if (contains (mask, k))
                list[(size_t) length++] = k;

        return length;
    }

    /** Steps between two pitch classes the short way round the octave. */
    constexpr int circularDistance (int a, int b) noexcept
    {
        const auto up = pitchClassOf (a - b);
        const auto down = pitchClassOf (b - a);
        return up < down ? up : down;
    }

    /** The pitch class of the mask nearest to pitchClass. Among equally near ones the
        lowest number wins, whichever side it lies on; -1 for an empty mask. */
    constexpr int nearest (std::uint16_t mask, int pitchClass) noexcept
    {
        int best = -1;
        int bestDistance = size;

        for (int k = 0; k < size; ++k)
        {
            if (contains (mask, k) && circularDistance (pitchClass, k) < bestDistance)
            {
                best = k;
                bestDistance = circularDistance (pitchClass, k);
            }
        }

        return best;
    }

    /** The pitch class of the mask nearest to pitchClass by the shortest way round;
        between two equally near ones, the one below; pitchClass itself for an empty
        mask. */
    constexpr int nearestTiesDown (std::uint16_t mask, int pitchClass) noexcept
    {
        for (int distance = 0; distance <= size / 2; ++distance)
        {
            if (contains (mask, pitchClassOf (pitchClass - distance)))
                return pitchClassOf (pitchClass - distance);

            if (contains (mask, pitchClassOf (pitchClass + distance)))
                return pitchClassOf (pitchClass + distance);
        }

        return pitchClassOf (pitchClass);
    }
}
