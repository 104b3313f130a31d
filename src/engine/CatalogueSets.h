#pragma once

#include "PitchClassSet.h"
#include "Vocabulary.h"

#include <array>
#include <cstdint>

/** The pitch classes of the 57 catalogue scales as masks, and the catalogue scale
    that stands in for any other set: the one a reader that knows only the catalogue
    plays instead of it.

    The classes' shapes above their root, as the catalogue has them (a test holds them
    against the embedded catalogue); the octatonic, hexatonic and whole-tone collections
    repeat after 3, 4 and 2 roots, and their lowest root names them.

    JUCE-free and free of allocation: any thread may use all of it.
*/
namespace CatalogueSets
{
    /** The classes' pitch classes with root C, by ScaleClass index. */
    constexpr std::array<std::uint16_t, Vocabulary::numScaleClasses> classShapes
    {
        0b011011010101,     // acoustic: C D E F# G A Bb
        0b101010110101,     // diatonic: C D E F G A B
        0b100110110101,     // harmonic major: C D E F G Ab B
        0b100110101101,     // harmonic minor: C D Eb F G Ab B
        0b011011011011,     // octatonic: C Db Eb E F# G A Bb
        0b001100110011,     // hexatonic: C Db E F Ab A
        0b010101010101      // whole tone: C D E F# G# A#
    };

    /** How many distinct roots a class has: 12, or 3, 4 and 2 for the collections. */
    constexpr int distinctRoots (int scaleClass) noexcept
    {
        constexpr std::array<int, Vocabulary::numScaleClasses> roots { 12, 12, 12, 12, 3, 4, 2 };
        return scaleClass >= 0 && scaleClass < Vocabulary::numScaleClasses ? roots[(std::size_t) scaleClass] : 0;
    }

    /** The mask transposed up by semitones. */
    constexpr std::uint16_t transpose (std::uint16_t mask, int semitones) noexcept
    {
        const auto shift = PitchClassSet::pitchClassOf (semitones);
        const auto doubled = (unsigned) mask | ((unsigned) mask << PitchClassSet::size);
        return (std::uint16_t) ((doubled >> (PitchClassSet::size - shift)) & 0xfffu);
    }

    /** The pitch classes of catalogue scale (root, scaleClass); 0 for one that is not there. */
    constexpr std::uint16_t maskOf (int root, int scaleClass) noexcept
    {
        if (root < 0 || root >= Vocabulary::numRoots || scaleClass < 0 || scaleClass >= Vocabulary::numScaleClasses)
            return 0;

        return transpose (classShapes[(std::size_t) scaleClass], root);
    }

    struct Scale
    {
        int root = Vocabulary::defaultRoot;
        int scaleClass = Vocabulary::defaultScaleClass;

        constexpr bool operator== (const Scale& other) const noexcept
        {
            return root == other.root && scaleClass == other.scaleClass;
        }
    };

    /** The catalogue scale that stands in for a set: the one that holds the whole set
        with the fewest notes besides, else the one that shares the most notes with it
        (then the fewest besides); ties go to the lowest class, then the lowest root.
        An empty set has C diatonic, the default scale. */
    constexpr Scale standInFor (std::uint16_t set) noexcept
    {
        Scale best;
        set = (std::uint16_t) (set & 0xfffu);

        if (set == 0)
            return best;

        // Better is more shared notes (a scale holding the whole set shares all of
        // them), then fewer notes besides; the search runs in tie-break order, so the
        // first of equals stays.
        int bestShared = -1;
        int bestExtra = PitchClassSet::size + 1;

        for (int scaleClass = 0; scaleClass < Vocabulary::numScaleClasses; ++scaleClass)
        {
            for (int root = 0; root < distinctRoots (scaleClass); ++root)
            {
                const auto mask = maskOf (root, scaleClass);
                const auto shared = PitchClassSet::countOf ((std::uint16_t) (mask & set));
                const auto extra = PitchClassSet::countOf ((std::uint16_t) (mask & ~set));

                if (shared > bestShared || (shared == bestShared && extra < bestExtra))
                {
                    best = { root, scaleClass };
                    bestShared = shared;
                    bestExtra = extra;
                }
            }
        }

        return best;
    }
}
