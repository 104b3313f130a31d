// The library of named scales, its lookup by the names musicians type, and the
// catalogue stand-in that older readers of the record play in place of a set.

#include "CatalogueSets.h"
#include "ScaleLibrary.h"
#include "ScaleUtils.h"

#include "PitchClassMask.h"

#include <gtest/gtest.h>

#include <set>

// For every root and class, the mask CatalogueSets holds must equal the mask of the pitch map
// findScale returns from the embedded catalogue, so the two sources cannot disagree.
TEST (CatalogueSets, EveryCatalogueScaleHasThePitchClassesOfTheEmbeddedCatalogue)
{
    const auto catalogue = ScaleUtils::getScalesJson();

    for (int root = 0; root < ScaleUtils::numRoots; ++root)
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            EXPECT_EQ (CatalogueSets::maskOf (root, cls),
                       ScaleUtils::toPitchMap (ScaleUtils::findScale (root, (ScaleUtils::ScaleClass) cls, catalogue)).mask())
                << "root " << root << " class " << cls;
}

TEST (CatalogueSets, TheStandInHoldsTheSetWithFewestExtrasElseSharesTheMost)
{
    // Expected classes are ScaleClass numbers: 0 acoustic, 1 diatonic, 4 octatonic, 5 hexatonic, 6
    // whole tone; for the last three the root field holds the collection number, not a pitch.
    struct Case { const char* what; std::uint16_t set; int root, scaleClass; };

    // 0x0fff sets bits 0 to 11, all twelve pitch classes. Worked example for the pentatonic case:
    // C diatonic {0,2,4,5,7,9,11} holds {9,0,2,4,7} and adds 5 and 11, two extras.
    const Case cases[]
    {
        { "C major is C diatonic itself",                   maskOf ({ 0, 2, 4, 5, 7, 9, 11 }), 0, 1 },
        { "A minor pentatonic: C acoustic and C, F, G diatonic hold it with 2 besides; the lowest class wins", maskOf ({ 9, 0, 2, 4, 7 }), 0, 0 },
        { "one note: the six-note collections have fewest besides; hexatonic is the lower class", maskOf ({ 0 }), 0, 5 },
        { "whole tone on D: whole tone collection 0, no extras", maskOf ({ 2, 4, 6, 8, 10, 0 }), 0, 6 },
        { "C half-whole diminished is octatonic 0",         maskOf ({ 0, 1, 3, 4, 6, 7, 9, 10 }), 0, 4 },
        { "C augmented (C D# E G G# B) is hexatonic 3",     maskOf ({ 0, 3, 4, 7, 8, 11 }), 3, 5 },
        { "chromatic: no scale holds it; 8 shared by an octatonic, fewest extras then lowest", 0x0fff, 0, 4 },
        { "C minor blues: nothing holds F F# G; Eb acoustic shares 5 with 2 besides", maskOf ({ 0, 3, 5, 6, 7, 10 }), 3, 0 },
    };

    // Across the cases a set that holds every pitch class with fewest extras wins, ties going to
    // the lower class; only when no set holds them all does the largest shared count decide, again
    // by fewest extras.
    for (const auto& c : cases)
    {
        const auto standIn = CatalogueSets::standInFor (c.set);
        EXPECT_EQ (standIn.root, c.root) << c.what;
        EXPECT_EQ (standIn.scaleClass, c.scaleClass) << c.what;
    }
}

// Intervals are semitones above the tonic, compared as masks so the order within each list does
// not matter.
TEST (ScaleLibrary, HoldsTheScalesMusiciansNameWithTheirIntervals)
{
    struct Case { const char* name; std::initializer_list<int> intervals; };

    const Case cases[]
    {
        { "Major", { 0, 2, 4, 5, 7, 9, 11 } },          { "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },         { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },         { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Locrian", { 0, 1, 3, 5, 6, 8, 10 } },        { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } },
        { "Harmonic Major", { 0, 2, 4, 5, 7, 8, 11 } }, { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 } },
        { "Dorian b2", { 0, 1, 3, 5, 7, 9, 10 } },      { "Lydian Augmented", { 0, 2, 4, 6, 8, 9, 11 } },
        { "Lydian Dominant", { 0, 2, 4, 6, 7, 9, 10 } }, { "Mixolydian b6", { 0, 2, 4, 5, 7, 8, 10 } },
        { "Locrian natural 2", { 0, 2, 3, 5, 6, 8, 10 } }, { "Super Locrian", { 0, 1, 3, 4, 6, 8, 10 } },
        { "Phrygian Dominant", { 0, 1, 4, 5, 7, 8, 10 } }, { "Dorian #4", { 0, 2, 3, 6, 7, 9, 10 } },
        { "Hungarian Minor", { 0, 2, 3, 6, 7, 8, 11 } }, { "Double Harmonic", { 0, 1, 4, 5, 7, 8, 11 } },
        { "Bhairav", { 0, 1, 4, 5, 7, 8, 11 } },        { "Major Pentatonic", { 0, 2, 4, 7, 9 } },
        { "Minor Pentatonic", { 0, 3, 5, 7, 10 } },     { "Minor Blues", { 0, 3, 5, 6, 7, 10 } },
        { "Major Blues", { 0, 2, 3, 4, 7, 9 } },        { "Whole Tone", { 0, 2, 4, 6, 8, 10 } },
        { "Half-Whole Diminished", { 0, 1, 3, 4, 6, 7, 9, 10 } }, { "Whole-Half Diminished", { 0, 2, 3, 5, 6, 8, 9, 11 } },
        { "Augmented", { 0, 3, 4, 7, 8, 11 } },         { "Bebop Dominant", { 0, 2, 4, 5, 7, 9, 10, 11 } },
        { "Bebop Major", { 0, 2, 4, 5, 7, 8, 9, 11 } }, { "8-Tone Spanish", { 0, 1, 3, 4, 5, 6, 8, 10 } },
        { "Hirajoshi", { 0, 2, 3, 7, 8 } },             { "In-Sen", { 0, 1, 5, 7, 10 } },
        { "Iwato", { 0, 1, 5, 6, 10 } },                { "Kumoi", { 0, 2, 3, 7, 9 } },
        { "Pelog Selisir", { 0, 1, 3, 7, 8 } },         { "Pelog Tembung", { 0, 1, 5, 7, 8 } },
        { "Messiaen Mode 3", { 0, 2, 3, 4, 6, 7, 8, 10, 11 } }, { "Messiaen Mode 4", { 0, 1, 2, 5, 6, 7, 8, 11 } },
        { "Messiaen Mode 5", { 0, 1, 5, 6, 7, 11 } },   { "Messiaen Mode 6", { 0, 2, 4, 5, 6, 8, 10, 11 } },
        { "Messiaen Mode 7", { 0, 1, 2, 3, 5, 6, 7, 8, 9, 11 } },
        { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    };

    for (const auto& c : cases)
    {
        const auto index = ScaleLibrary::find (c.name);
        // Stops the test on -1, the not-found result, before entry would be called with it.
        ASSERT_GE (index, 0) << c.name;
        EXPECT_EQ (ScaleLibrary::entry (index).intervals, maskOf (c.intervals)) << c.name;
    }
}

TEST (ScaleLibrary, EveryEntryHoldsItsTonicAndEveryNameFindsOneScale)
{
    std::set<std::string> names;

    for (int index = 0; index < ScaleLibrary::size(); ++index)
    {
        const auto& entry = ScaleLibrary::entry (index);
        // Bit 0 is the tonic itself; no bit above 11 may be set, since the mask covers one octave.
        EXPECT_TRUE ((entry.intervals & 1u) != 0) << entry.name;
        EXPECT_EQ (entry.intervals & ~0xfffu, 0u) << entry.name;
        // find on an entry's own name must return that same index, so no earlier entry shadows it.
        EXPECT_EQ (ScaleLibrary::find (entry.name), index) << entry.name;
        // insert's second is false for a name already seen, so two entries whose names normalise
        // alike fail here.
        EXPECT_TRUE (names.insert (ScaleLibrary::normalise (entry.name)).second) << "two scales named " << entry.name;
    }
}

TEST (ScaleLibrary, LookupIgnoresCaseSpacesDashesUnderscoresAndTakesAliases)
{
    struct Case { const char* typed; const char* found; };

    // A typed sharp before 2 reaches the entry whose name uses the natural sign.
    const Case cases[]
    {
        { "minor pentatonic", "Minor Pentatonic" }, { "MINOR_PENTATONIC", "Minor Pentatonic" },
        { "minor-pentatonic", "Minor Pentatonic" }, { "minorpentatonic", "Minor Pentatonic" },
        { "blues", "Minor Blues" },                 { "aeolian", "Minor" },
        { "ionian", "Major" },                      { "insen", "In-Sen" },
        { "dorian \u266D2", "Dorian \u266D2" },     { "Locrian #2", "Locrian \u266E2" },
        { "altered", "Super Locrian" },             { "8 tone spanish", "8-Tone Spanish" },
    };

    for (const auto& c : cases)
    {
        const auto index = ScaleLibrary::find (c.typed);
        ASSERT_GE (index, 0) << c.typed;
        EXPECT_STREQ (ScaleLibrary::entry (index).name, c.found) << c.typed;
    }

    // Empty or blank input, a near miss, a class name and two valid names run together all give
    // -1: no partial or fuzzy matching happens on these inputs.
    for (const auto* unknown : { "", "  ", "minor pentatonix", "diatonic", "ionian major" })
        EXPECT_EQ (ScaleLibrary::find (unknown), -1) << "'" << unknown << "'";
}

TEST (ScaleLibrary, ASetFromATonicIsTheIntervalsTransposed)
{
    const auto pentatonic = ScaleLibrary::find ("minor pentatonic");

    // setOf adds the tonic to each interval modulo 12: minor pentatonic {0,3,5,7,10} from 9 gives
    // {9,0,2,4,7}, and from 11 gives {11,2,4,6,9}.
    EXPECT_EQ (ScaleLibrary::setOf (pentatonic, 9), maskOf ({ 9, 0, 2, 4, 7 }));
    EXPECT_EQ (ScaleLibrary::setOf (pentatonic, 11), maskOf ({ 11, 2, 4, 6, 9 }));
    EXPECT_EQ (ScaleLibrary::findBySet (maskOf ({ 9, 0, 2, 4, 7 }), 9), pentatonic);
    // findBySet reads the set relative to the tonic given: the same five pitch classes from 0 are
    // {0,2,4,7,9}, the major pentatonic.
    EXPECT_EQ (ScaleLibrary::findBySet (maskOf ({ 9, 0, 2, 4, 7 }), 0), ScaleLibrary::find ("major pentatonic"));
    // Indexes outside 0 to size()-1 give the empty set.
    EXPECT_EQ (ScaleLibrary::setOf (-1, 0), 0);
    EXPECT_EQ (ScaleLibrary::setOf (ScaleLibrary::size(), 0), 0);
}

TEST (ScaleLibrary, AnUnknownNameHasItsNearestNamesFirst)
{
    // Asked for three, nearestNames returns three here, closest first; the misspelling is one
    // letter away from Minor Pentatonic.
    const auto near = ScaleLibrary::nearestNames ("minor pentatonix", 3);
    ASSERT_EQ (near.size(), 3u);
    EXPECT_EQ (near[0], "Minor Pentatonic");

    // A short prefix also ranks its completion first.
    EXPECT_EQ (ScaleLibrary::nearestNames ("dor", 1).front(), "Dorian");
}
