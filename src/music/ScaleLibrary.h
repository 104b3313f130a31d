#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** The library of named scales: every scale musicians ask for by name, as a set of
    intervals above its tonic, played from any of the twelve tonics. One table, read
    by the note engine's callers, the windows, the publisher and the tests alike.

    Names are looked up the way people type them: case, spaces, dashes and
    underscores do not count, the flat, sharp and natural signs may be typed as b, #
    and "natural", and every scale answers to its common other names ("aeolian" is
    Minor, "blues" is Minor Blues).

    JUCE-free. size, entry, setOf, isEntryOf and findBySet never allocate: any thread
    may call them. find, normalise and nearestNames build strings: never the audio
    thread.
*/
namespace ScaleLibrary
{
    struct Entry
    {
        const char* name;           // as the windows show it (UTF-8, with the true signs)
        const char* aliases;        // other names, separated by commas
        std::uint16_t intervals;    // bit k: k semitones above the tonic; bit 0 always set
    };

    /** How many scales the library holds; entries keep their index for good, new
        ones are only added at the end (saved projects and the record name them by it). */
    int size() noexcept;

    /** The entry at index, which must be below size(). */
    const Entry& entry (int index) noexcept;

    /** The index of the scale with this name or alias, or -1. */
    int find (std::string_view name);

    /** The pitch classes of library scale index played from tonic (0-11); 0 for an
        index outside the library. */
    std::uint16_t setOf (int index, int tonic) noexcept;

    /** The library scale whose pitch classes from tonic are exactly set, or -1. The
        first in the table wins (Major before its modes' other names). */
    int findBySet (std::uint16_t set, int tonic) noexcept;

    /** True when library scale index played from tonic is exactly set (never for an
        empty set or an index outside the library). */
    bool isEntryOf (int index, std::uint16_t set, int tonic) noexcept;

    /** A name as lookups compare it: lower case, without spaces, dashes and
        underscores, with the signs spelled b, # and "natural". */
    std::string normalise (std::string_view name);

    /** Up to count library names nearest to an unknown one, nearest first. */
    std::vector<std::string> nearestNames (std::string_view name, int count);
}
