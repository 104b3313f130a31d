#pragma once

#include "CatalogueSets.h"
#include "SharedScaleState.h"

#include <cstddef>
#include <cstdint>

/** A set of pitch classes of any kind in the shared record, beside the catalogue scale
    that stands in for it, in three of the bytes that the record leaves to publishers:

    | byte | bits | meaning |
    |---|---|---|
    | 61 | 0-7 | pitch classes C to G (bit k: pitch class k) |
    | 62 | 0-3 | pitch classes G# to B (bit k: pitch class 8 + k) |
    | 62 | 4-7 | the tonic, 0-11 |
    | 63 | 0-7 | the library scale's index + 1; 0 for a set of one's own |

    All three are 0 when the record holds a catalogue scale. `root` and `scaleClass`
    always hold the set's stand-in (CatalogueSets::standInFor), so a reader that knows
    only the catalogue plays something near. A reader takes the set only when the
    bytes agree with the rest of the record: a set that is not empty, a tonic in it,
    and a stand-in equal to `root` and `scaleClass`. Anything else, a record from an
    older publisher among it, is read as a catalogue scale.

    Threads: any; nothing here allocates, locks or makes a system call.
*/
struct RecordScaleSet
{
    static constexpr std::size_t lowOffset = 61;
    static constexpr std::size_t highAndTonicOffset = 62;
    static constexpr std::size_t libraryOffset = 63;

    static constexpr int noLibraryEntry = -1;

    std::uint16_t set = 0;          // 0: the record holds a catalogue scale
    int tonic = 0;
    int libraryEntry = noLibraryEntry;

    bool isPresent() const noexcept     { return set != 0; }

    bool operator== (const RecordScaleSet& other) const noexcept
    {
        return set == other.set && tonic == other.tonic && libraryEntry == other.libraryEntry;
    }

    /** The three bytes as they stand, whether or not they agree with the record. */
    static RecordScaleSet rawOf (const SharedScaleData& record) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (&record);
        RecordScaleSet result;
        result.set = (std::uint16_t) (bytes[lowOffset] | ((bytes[highAndTonicOffset] & 0x0fu) << 8));
        result.tonic = bytes[highAndTonicOffset] >> 4;
        result.libraryEntry = (int) bytes[libraryOffset] - 1;
        return result;
    }

    /** The set the record carries, or an absent one when its bytes do not agree with
        its `root` and `scaleClass` (read those as a catalogue scale then). */
    static RecordScaleSet of (const SharedScaleData& record) noexcept
    {
        const auto raw = rawOf (record);

        if (! raw.isPresent() || raw.tonic >= PitchClassSet::size || ! PitchClassSet::contains (raw.set, raw.tonic))
            return {};

        if (! (CatalogueSets::standInFor (raw.set) == CatalogueSets::Scale { record.root, record.scaleClass }))
            return {};

        return raw;
    }

    /** Writes the three bytes (an absent set writes zeros); the caller sees to it that
        `root` and `scaleClass` hold the stand-in. */
    void writeTo (SharedScaleData& record) const noexcept
    {
        auto* bytes = reinterpret_cast<unsigned char*> (&record);
        const auto present = isPresent() && tonic >= 0 && tonic < PitchClassSet::size;
        const auto entry = present && libraryEntry >= 0 && libraryEntry < 0xff ? libraryEntry + 1 : 0;

        bytes[lowOffset] = present ? (unsigned char) (set & 0xffu) : 0;
        bytes[highAndTonicOffset] = present ? (unsigned char) (((set >> 8) & 0x0fu) | (unsigned) (tonic << 4)) : 0;
        bytes[libraryOffset] = (unsigned char) entry;
    }
};

static_assert (RecordScaleSet::lowOffset > offsetof (SharedScaleData, reservedTail));
static_assert (RecordScaleSet::libraryOffset < offsetof (SharedScaleData, reservedTail) + 4);
