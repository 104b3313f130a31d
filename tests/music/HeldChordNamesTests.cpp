/*
 * Tests HeldChordNames, which takes a twelve-bit set of held pitch classes and the pitch class of
 * the lowest note and chooses a root and a chord type. One test runs a table of voicings, building
 * each mask from MIDI notes and checking it against the written one before asking for a name. The
 * other walks the class's own chord table on every root, and every catalogue key from ChordLookup,
 * checking that each names its chords on the expected root with the expected type. Type text comes
 * back from typeText as a fixed-size character buffer, which typeOf turns into a std::string.
 */
#include "HeldChordNames.h"
#include "PitchClassSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    std::string typeOf (const HeldChordNames& names, HeldChordNames::Choice choice)
    {
        const auto& text = names.typeText (choice);
        // strnlen stops at the first zero byte or at the buffer's end, so a type that fills the
        // whole buffer still gives a string without reading past it.
        return std::string (text.data(), strnlen (text.data(), text.size()));
    }

    struct Voicing
    {
        const char* what;
        std::vector<int> notes;     // MIDI notes, the lowest first
        // Expected set as bits, bit n for pitch class n: 0x891 has bits 0, 4, 7 and 11 set.
        // Written by hand, then checked against the notes.
        juce::uint16 mask;
        // Expected root as a pitch class, 0 for C.
        int root;
        const char* type;
    };

    juce::uint16 maskOf (const std::vector<int>& notes)
    {
        juce::uint16 mask = 0;

        // Each note ORs in the bit of its pitch class, so notes sharing a pitch class set a single
        // bit.
        for (const auto note : notes)
            mask = (juce::uint16) (mask | (1u << PitchClassSet::pitchClassOf (note)));

        return mask;
    }
}

//==============================================================================
// How players voice everyday chords, and what the bass makes of a set that two
// chords share.
TEST (HeldChordNames, NamesVoicingsByTheirBass)
{
    // Several masks repeat under different basses, such as 0x4a5 over C, B♭ and G, so those rows
    // show the lowest note changing the chosen root and type.
    const Voicing voicings[]
    {
        // the catalogue's
        { "C E G B",                                { 60, 64, 67, 71 },         0x891, 0,  "_M7-0" },
        { "E G B C is C M7 over its third",         { 52, 55, 59, 60 },         0x891, 0,  "_M7-0" },
        { "G B D F",                                { 55, 59, 62, 65 },         0x8a4, 7,  "_7-17" },
        { "D F A♭ C",                               { 62, 65, 68, 72 },         0x125, 2,  "_m7♭5-103" },
        { "C E G A D is C 6/9 with its fifth",      { 48, 52, 55, 57, 62 },     0x295, 0,  "_6/9-42" },
        { "C E G triad",                            { 60, 64, 67 },             0x091, 0,  "_M" },

        // added notes
        { "C E G D",                                { 60, 64, 67, 74 },         0x095, 0,  "_add9" },
        { "E G C D: over its third",                { 52, 55, 60, 62 },         0x095, 0,  "_add9" },
        { "C D E♭ G",                               { 60, 62, 63, 67 },         0x08d, 0,  "_m(add9)" },
        { "the same set over E♭ is the catalogue's",{ 51, 60, 62, 67 },         0x08d, 3,  "_M7(add6)-1" },
        { "C E F G",                                { 60, 64, 65, 67 },         0x0b1, 0,  "_add11" },
        { "C E♭ F G",                               { 60, 63, 65, 67 },         0x0a9, 0,  "_m(add11)" },
        { "the same set over E♭ is E♭ 6/9",         { 51, 60, 65, 67 },         0x0a9, 3,  "_6/9" },
        { "C D E A: 6/9 without its fifth",         { 48, 62, 64, 69 },         0x215, 0,  "_6/9" },
        { "A C D E: the same set over A",           { 57, 60, 62, 64 },         0x215, 9,  "_m(add11)" },

        // suspended sevenths and elevenths
        { "G C D F over G",                         { 55, 60, 62, 65 },         0x0a5, 7,  "_7sus4" },
        { "C G D F: the catalogue's D m11",         { 48, 55, 62, 65 },         0x0a5, 2,  "_m11-16" },
        { "C F G B♭",                               { 60, 65, 67, 70 },         0x4a1, 0,  "_7sus4" },
        { "G C F B♭: over G the catalogue's G m11", { 55, 60, 65, 70 },         0x4a1, 7,  "_m11-16" },
        { "C G B♭ D F",                             { 48, 55, 58, 62, 65 },     0x4a5, 0,  "_9sus4" },
        { "the same set over B♭",                   { 46, 48, 53, 55, 62 },     0x4a5, 10, "_6/9-42" },
        { "the same set over G",                    { 43, 48, 53, 58, 62 },     0x4a5, 7,  "_m11-50" },
        { "C E G B♭ D F",                           { 48, 52, 55, 58, 62, 65 }, 0x4b5, 0,  "_11" },
        { "C E F♯ G B♭",                            { 60, 64, 66, 67, 70 },     0x4d1, 0,  "_7#11" },
        { "the same set over F♯",                   { 54, 60, 64, 67, 70 },     0x4d1, 6,  "_7♭9(♭5)-65" },
        { "C E F♯ G B",                             { 48, 52, 54, 55, 59 },     0x8d1, 0,  "_M7#11" },

        // shell voicings: root, third and seventh
        { "C E B♭",                                 { 48, 64, 70 },             0x411, 0,  "_7(no5)" },
        { "C B♭ E",                                 { 48, 58, 64 },             0x411, 0,  "_7(no5)" },
        { "E B♭ C: next up from E is C",            { 52, 58, 60 },             0x411, 0,  "_7(no5)" },
        { "C E♭ B♭",                                { 48, 63, 70 },             0x409, 0,  "_m7(no5)" },
        { "C E B",                                  { 48, 64, 71 },             0x811, 0,  "_M7(no5)" },
        { "A C♯ G",                                 { 57, 61, 67 },             0x282, 9,  "_7(no5)" },
    };

    const auto& names = HeldChordNames::getInstance();

    for (const auto& v : voicings)
    {
        SCOPED_TRACE (v.what);
        // ASSERT ends the row when the written mask disagrees with the notes, so a wrong table
        // entry is reported as such rather than as a wrong name.
        ASSERT_EQ (maskOf (v.notes), v.mask) << "the row's notes";

        // The bass passed in is the pitch class of notes.front(), which is why each row lists its
        // lowest note first.
        const auto choice = names.choose (v.mask, PitchClassSet::pitchClassOf (v.notes.front()));
        EXPECT_EQ (choice.root, v.root);
        // The expected literal is taken as raw UTF-8 bytes, so ♭ and ♯ compare byte for byte with
        // the buffer's text.
        EXPECT_EQ (typeOf (names, choice), juce::CharPointer_UTF8 (v.type).getAddress());
    }
}

// Every chord of our own table is one the catalogue lacks on that root, so each names
// itself over its root in every key; and no chord of ours hides one of the catalogue's.
TEST (HeldChordNames, OwnChordsNameThemselvesOverTheirRootAndTheCatalogueKeepsItsOwn)
{
    const auto& names = HeldChordNames::getInstance();
    const auto& catalogue = ChordLookup::getInstance();

    // Each own chord is built on all twelve roots: every step in intervalsOnC is moved up by the
    // root and its pitch class set in the mask.
    for (const auto& chord : HeldChordNames::getOwnChords())
    {
        for (int root = 0; root < PitchClassSet::size; ++root)
        {
            juce::uint16 mask = 0;

            for (int step = 0; step < PitchClassSet::size; ++step)
                if (PitchClassSet::contains (chord.intervalsOnC, step))
                    mask = (juce::uint16) (mask | (1u << PitchClassSet::pitchClassOf (step + root)));

            // The root is also given as the bass, so each chord is asked for in root position.
            const auto choice = names.choose (mask, root);
            EXPECT_EQ (choice.root, root) << chord.type;
            EXPECT_EQ (typeOf (names, choice), chord.type) << " on " << root;
        }
    }

    for (const auto& [key, entries] : catalogue.chordsByKey)
    {
        juce::uint16 mask = 0;

        // All entries of one key share their pitch classes, as the first ChordLookup test checks,
        // so the first entry's primeForm stands for the whole list.
        for (const auto pitchClass : entries.front().primeForm)
            mask = (juce::uint16) (mask | (1u << pitchClass));

        for (const auto& entry : entries)
        {
            // Only roots that lie in the set are tried as the bass.
            if (! PitchClassSet::contains (mask, entry.root))
                continue;

            // The first of the catalogue's entries on that root, as the list orders them.
            const auto first = std::find_if (entries.begin(), entries.end(),
                                             [&] (const auto& e) { return e.root == entry.root; });
            const auto choice = names.choose (mask, entry.root);
            EXPECT_EQ (choice.root, entry.root) << key;
            EXPECT_EQ (typeOf (names, choice), first->chordType.toStdString()) << key;
        }
    }
}
