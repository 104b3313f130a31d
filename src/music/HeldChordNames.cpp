#include "HeldChordNames.h"

#include "PitchClassSet.h"

#include <cstring>

namespace
{
    constexpr std::uint16_t intervals (std::initializer_list<int> steps)
    {
        std::uint16_t mask = 0;

        for (auto step : steps)
            mask = (std::uint16_t) (mask | (1u << step));

        return mask;
    }

    std::uint16_t rotate (std::uint16_t maskOnC, int root) noexcept
    {
        std::uint16_t mask = 0;

        for (int k = 0; k < PitchClassSet::size; ++k)
            if (PitchClassSet::contains (maskOnC, k))
                mask = (std::uint16_t) (mask | (1u << PitchClassSet::pitchClassOf (k + root)));

        return mask;
    }

    int countOf (std::uint16_t mask) noexcept
    {
        PitchClassSet::List list {};
        return PitchClassSet::ascending (mask, list);
    }
}

//==============================================================================
const std::array<HeldChordNames::SmallChord, 7>& HeldChordNames::getSmallChords()
{
    // In the catalogue's own form, which the chord display formats as it stands.
    static const std::array<SmallChord, 7> chords
    {{
        { "_M",    intervals ({ 0, 4, 7 }) },
        { "_m",    intervals ({ 0, 3, 7 }) },
        { "_dim",  intervals ({ 0, 3, 6 }) },
        { "_aug",  intervals ({ 0, 4, 8 }) },
        { "_sus2", intervals ({ 0, 2, 7 }) },
        { "_sus4", intervals ({ 0, 5, 7 }) },
        { "_5",    intervals ({ 0, 7 }) },
    }};

    return chords;
}

HeldChordNames::HeldChordNames (const ChordLookup& catalogue)
    : types (1),
      choices ((size_t) (numSets * numPitchClasses))
{
    std::vector<std::vector<Candidate>> candidates ((size_t) numSets);

    // The catalogue first: it holds chords of four notes and more, so the two
    // tables never name the same set, and the catalogue's word would stand if they did.
    for (int mask = 0; mask < numSets; ++mask)
    {
        if (countOf ((std::uint16_t) mask) < 2)
            continue;

        PitchClassSet::List list {};
        const auto length = PitchClassSet::ascending ((std::uint16_t) mask, list);
        const auto found = catalogue.chordsByKey.find (ChordLookup::keyFor ({ list.begin(), list.begin() + length }));

        if (found != catalogue.chordsByKey.end())
            for (const auto& entry : found->second)
                candidates[(size_t) mask].push_back ({ entry.root, internType (entry.chordType) });
    }

    std::vector<bool> namedByCatalogue ((size_t) numSets);

    for (int mask = 0; mask < numSets; ++mask)
        namedByCatalogue[(size_t) mask] = ! candidates[(size_t) mask].empty();

    for (const auto& chord : getSmallChords())
    {
        const auto typeIndex = internType (chord.type);

        for (int root = 0; root < numPitchClasses; ++root)
        {
            const auto mask = rotate (chord.intervalsOnC, root);

            if (! namedByCatalogue[mask])
                candidates[mask].push_back ({ root, typeIndex });
        }
    }

    for (int mask = 0; mask < numSets; ++mask)
        fill ((std::uint16_t) mask, candidates[(size_t) mask]);
}

const HeldChordNames& HeldChordNames::getInstance()
{
    static const HeldChordNames instance (ChordLookup::getInstance());
    return instance;
}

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

void HeldChordNames::fill (std::uint16_t mask, const std::vector<Candidate>& candidates)
{
    if (candidates.empty())
        return;

    for (int bass = 0; bass < numPitchClasses; ++bass)
    {
        if (! PitchClassSet::contains (mask, bass))
            continue;

        const Candidate* chosen = nullptr;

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

        if (chosen == nullptr)
            chosen = &candidates.front();

        choices[(size_t) (mask * numPitchClasses + bass)] = { (std::int8_t) chosen->root, chosen->typeIndex };
    }
}

//==============================================================================
HeldChordNames::Choice HeldChordNames::choose (std::uint16_t mask, int bass) const noexcept
{
    if (mask >= numSets || ! juce::isPositiveAndBelow (bass, numPitchClasses))
        return {};

    return choices[(size_t) (mask * numPitchClasses + bass)];
}

const HeldChordNames::TypeText& HeldChordNames::typeText (const Choice& choice) const noexcept
{
    return types[choice.typeIndex < types.size() ? choice.typeIndex : 0];
}
