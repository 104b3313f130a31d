#pragma once

#include "ChordLookup.h"
#include "SharedScaleState.h"

#include <array>
#include <cstdint>
#include <vector>

/** Names the chord a player holds from its pitch classes and its lowest note, the way
    the Conductor publishes it: the chord catalogue's entries for the set (four notes
    and more), or the common triads and dyads from a small table of our own, in the
    catalogue's chord-type form ("_m").

    Among the entries for a set, the one whose root is the bass's pitch class wins;
    else the one whose root is the next held pitch class going up from the bass, and
    so on; else the first entry (so E G B C names C M7 over its third).

    Every answer is worked out at construction for all 4096 sets and twelve basses,
    so that choose() is two array reads: the audio thread may call it.

    Threads: construct on the message thread (getInstance() builds the process's
    table on first use); afterwards read-only, from any thread.
*/
class HeldChordNames final
{
public:
    static constexpr int numSets = 1 << 12;
    static constexpr int numPitchClasses = 12;

    /** A chord-type text as it goes into the record: zero-padded to the field. */
    using TypeText = std::array<char, SharedScaleData::chordNameSize>;

    struct Choice
    {
        std::int8_t root = -1;          // the chosen entry's root; -1: neither table holds the set
        std::uint16_t typeIndex = 0;    // into the type texts; 0 is the empty text
    };

    /** The triads and dyads of our own table: chord-type text and intervals above
        the root. */
    struct SmallChord
    {
        const char* type;
        std::uint16_t intervalsOnC;
    };

    static const std::array<SmallChord, 7>& getSmallChords();

    //==============================================================================
    explicit HeldChordNames (const ChordLookup& catalogue);

    /** The process's table, built from ChordLookup::getInstance() on first use. */
    static const HeldChordNames& getInstance();

    /** The entry for a set of held pitch classes whose lowest note has pitch class
        bass. A set that neither table holds, a bass outside the set or fewer than
        two pitch classes give root -1 and the empty type. */
    Choice choose (std::uint16_t mask, int bass) const noexcept;

    const TypeText& typeText (const Choice& choice) const noexcept;

private:
    struct Candidate
    {
        int root;
        std::uint16_t typeIndex;
    };

    std::uint16_t internType (const juce::String& type);
    void fill (std::uint16_t mask, const std::vector<Candidate>& candidates);

    std::vector<TypeText> types;
    std::vector<Choice> choices;    // numSets x numPitchClasses

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldChordNames)
};
