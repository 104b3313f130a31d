/*
 * Precomputes, for every 12-bit pitch-class set and every bass pitch class, which chord root and
 * type text to publish. The constructor gathers candidates per set: first the catalogue's entries,
 * then the own table rotated onto all twelve roots. Each type text is interned once. fill then
 * picks one candidate per bass and stores it in a flat array. After construction nothing is
 * written, so choose and typeText only read the two vectors.
 */
#include "HeldChordNames.h"

#include "PitchClassSet.h"

#include <cstring>

namespace
{
    // Moves each interval k of a chord on C to the pitch class of k + root: {0,4,7} on root 2
    // gives {2,6,9}, mask 580.
    std::uint16_t rotate (std::uint16_t maskOnC, int root) noexcept
    {
        std::uint16_t mask = 0;

        for (int k = 0; k < PitchClassSet::size; ++k)
            if (PitchClassSet::contains (maskOnC, k))
                mask = (std::uint16_t) (mask | (1u << PitchClassSet::pitchClassOf (k + root)));

        return mask;
    }
}

//==============================================================================
const std::array<HeldChordNames::OwnChord, HeldChordNames::numOwnChords>& HeldChordNames::getOwnChords()
{
    // In the catalogue's own form, which the chord display formats as it stands. A
    // chord here is one the catalogue lacks on this root; several are catalogue chords
    // on another root (C F G B♭ is G m11 there, C E F♯ G B♭ is F♯ 7♭9(♭5)), and the bass
    // decides between the two.
    static const std::array<OwnChord, numOwnChords> chords
    {{
        { "_M",        PitchClassSet::maskOf ({ 0, 4, 7 }) },
        { "_m",        PitchClassSet::maskOf ({ 0, 3, 7 }) },
        { "_dim",      PitchClassSet::maskOf ({ 0, 3, 6 }) },
        { "_aug",      PitchClassSet::maskOf ({ 0, 4, 8 }) },
        { "_sus2",     PitchClassSet::maskOf ({ 0, 2, 7 }) },
        { "_sus4",     PitchClassSet::maskOf ({ 0, 5, 7 }) },
        { "_5",        PitchClassSet::maskOf ({ 0, 7 }) },

        { "_add9",     PitchClassSet::maskOf ({ 0, 2, 4, 7 }) },
        { "_m(add9)",  PitchClassSet::maskOf ({ 0, 2, 3, 7 }) },
        { "_add11",    PitchClassSet::maskOf ({ 0, 4, 5, 7 }) },
        { "_m(add11)", PitchClassSet::maskOf ({ 0, 3, 5, 7 }) },
        { "_7sus4",    PitchClassSet::maskOf ({ 0, 5, 7, 10 }) },
        { "_9sus4",    PitchClassSet::maskOf ({ 0, 2, 5, 7, 10 }) },
        { "_11",       PitchClassSet::maskOf ({ 0, 2, 4, 5, 7, 10 }) },
        { "_7#11",     PitchClassSet::maskOf ({ 0, 4, 6, 7, 10 }) },
        { "_M7#11",    PitchClassSet::maskOf ({ 0, 4, 6, 7, 11 }) },

        // Shell voicings: root, third and seventh, the way a pianist's left hand plays them.
        { "_7(no5)",   PitchClassSet::maskOf ({ 0, 4, 10 }) },
        { "_M7(no5)",  PitchClassSet::maskOf ({ 0, 4, 11 }) },
        { "_m7(no5)",  PitchClassSet::maskOf ({ 0, 3, 10 }) },

        // The catalogue's 6/9 has its fifth; played, it is mostly left out.
        { "_6/9",      PitchClassSet::maskOf ({ 0, 2, 4, 9 }) },
    }};

    return chords;
}

// types starts with one zero-filled text at index 0, the empty type. Every Choice starts as root
// -1 with type 0, and stays so for any set that gets no candidate.
HeldChordNames::HeldChordNames (const ChordLookup& catalogue)
    : types (1),
      choices ((size_t) (numSets * numPitchClasses))
{
    // One candidate list per mask, kept in push order; fill relies on that order to prefer
    // catalogue entries over the own table.
    std::vector<std::vector<Candidate>> candidates ((size_t) numSets);

    // The catalogue's entries first, so that on a root both tables name, its word stands.
    for (int mask = 0; mask < numSets; ++mask)
    {
        // Sets of zero or one pitch class get no catalogue candidates, and the own table has no
        // chord that small either, so their choices keep root -1.
        if (PitchClassSet::countOf ((std::uint16_t) mask) < 2)
            continue;

        PitchClassSet::List list {};
        const auto length = PitchClassSet::ascending ((std::uint16_t) mask, list);
        // The key is built from the set's pitch classes in ascending order, so it finds only
        // entries whose pitch classes the catalogue lists ascending.
        const auto found = catalogue.chordsByKey.find (ChordLookup::keyFor ({ list.begin(), list.begin() + length }));

        if (found != catalogue.chordsByKey.end())
            for (const auto& entry : found->second)
                candidates[(size_t) mask].push_back ({ entry.root, internType (entry.chordType) });
    }

    for (const auto& chord : getOwnChords())
    {
        const auto typeIndex = internType (chord.type);

        for (int root = 0; root < numPitchClasses; ++root)
            candidates[rotate (chord.intervalsOnC, root)].push_back ({ root, typeIndex });
    }

    for (int mask = 0; mask < numSets; ++mask)
        fill ((std::uint16_t) mask, candidates[(size_t) mask]);
}

const HeldChordNames& HeldChordNames::getInstance()
{
    static const HeldChordNames instance (ChordLookup::getInstance());
    return instance;
}

// Copies at most size - 1 bytes, so the stored text always ends in a zero byte and a longer type
// is cut short. A repeated text returns its earlier index, found by a linear search from 1.
std::uint16_t HeldChordNames::internType (const juce::String& type)
{
    TypeText text {};
    const auto utf8 = type.toRawUTF8();
    std::strncpy (text.data(), utf8, text.size() - 1);

    for (size_t i = 1; i < types.size(); ++i)
        if (types[i] == text)
            return (std::uint16_t) i;

    types.push_back (text);
    return (std::uint16_t) (types.size() - 1);
}

// A set with no candidates leaves its twelve choices at the default.
void HeldChordNames::fill (std::uint16_t mask, const std::vector<Candidate>& candidates)
{
    if (candidates.empty())
        return;

    for (int bass = 0; bass < numPitchClasses; ++bass)
    {
        if (! PitchClassSet::contains (mask, bass))
            continue;

        const Candidate* chosen = nullptr;

        // Walks up from the bass over held pitch classes only. For bass 4 in {0,4,7} it tries root
        // 4, then 7, then 0 at step 8, and takes the first candidate in list order whose root
        // matches.
        for (int step = 0; step < numPitchClasses && chosen == nullptr; ++step)
        {
            const auto pitchClass = PitchClassSet::pitchClassOf (bass + step);

            if (! PitchClassSet::contains (mask, pitchClass))
                continue;

            for (const auto& candidate : candidates)
            {
                if (candidate.root == pitchClass)
                {
                    chosen = &candidate;
                    break;
                }
            }
        }

        // Reached only when no candidate's root is held in the set. The first candidate is then
        // used, which is a catalogue entry whenever one exists.
        if (chosen == nullptr)
            chosen = &candidates.front();

        // Stored row by row: set 145 ({0,4,7}) with bass 4 sits at 145 × 12 + 4 = 1744.
        choices[(size_t) (mask * numPitchClasses + bass)] = { (std::int8_t) chosen->root, chosen->typeIndex };
    }
}

//==============================================================================
HeldChordNames::Choice HeldChordNames::choose (std::uint16_t mask, int bass) const noexcept
{
    // A mask of 4096 or more, or a bass outside 0 to 11, gives the default Choice instead of
    // reading past the array. A bass that is not in the set reads the untouched default.
    if (mask >= numSets || ! juce::isPositiveAndBelow (bass, numPitchClasses))
        return {};

    return choices[(size_t) (mask * numPitchClasses + bass)];
}

const HeldChordNames::TypeText& HeldChordNames::typeText (const Choice& choice) const noexcept
{
    // An index past the interned texts falls back to 0, the empty text, so a Choice built
    // elsewhere cannot read outside types.
    return types[choice.typeIndex < types.size() ? choice.typeIndex : 0];
}
