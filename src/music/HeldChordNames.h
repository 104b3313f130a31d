#pragma once

#include "ChordLookup.h"
#include "SharedScaleState.h"

#include <array>
#include <cstdint>
#include <vector>

/** Names the chord a player holds from its pitch classes and its lowest note, the way
    the Conductor publishes it, in the catalogue's chord-type form ("_m", "_M7-0"): from
    the chord catalogue's entries for the set (four notes and more), and from a table of
    our own with the common chords the catalogue lacks or names on another root (the
    triads and the bare fifth, added notes, suspended sevenths, elevenths, sharp
    elevenths, shell voicings without a fifth, a 6/9 without its fifth).

    Among the entries for a set, the one whose root is the bass's pitch class wins, the
    catalogue's before ours; else the one whose root is the next held pitch class going
    up from the bass, and so on; else the first entry. So E G B C names C M7 over its
    third; G C D F over G names G 7sus4 (the catalogue has the set only as D m11), and
    over C, D m11.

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

    /** A chord of our own table: chord-type text and intervals above the root. */
    struct OwnChord
    {
        const char* type;
        std::uint16_t intervalsOnC;
    };

    static constexpr int numOwnChords = 20;

    /** Our own table: each chord stands on all twelve roots, and on none of them does
        the catalogue hold the same set with that root. */
    static const std::array<OwnChord, numOwnChords>& getOwnChords();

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
