#include "ChordDisplay.h"
#include "ConductorHarness.h"
#include "ScaleUtils.h"

#include <gtest/gtest.h>

namespace
{
    struct HeldVoicing
    {
        const char* what;
        int scaleRoot;              // of the Conductor's diatonic scale, which spells the name
        std::vector<int> notes;     // MIDI notes held, the lowest first
        juce::uint16 mask;
        int root;
        const char* type;
        const char* shown;          // in the Conductor's window and Aurelin's chord display
    };
}

//==============================================================================
// What a chord track publishes for chords the catalogue lacks or names on another
// root, and the name both windows make of it.
TEST (ConductorChordNaming, PublishesEverydayChordsByTheirBass)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    const HeldVoicing voicings[]
    {
        { "G C D F over G",               0, { 55, 60, 62, 65 },     0x0a5, 7, "_7sus4",    "G 7sus4" },
        { "C G D F over C",               0, { 48, 55, 62, 65 },     0x0a5, 2, "_m11-16",   "D m11" },
        { "C E F♯ G B♭",                  0, { 60, 64, 66, 67, 70 }, 0x4d1, 0, "_7#11",     "C 7\xe2\x99\xaf" "11" },
        { "F♯ A♯ E shell in D",           2, { 54, 58, 64 },         0x450, 6, "_7(no5)",   "F\xe2\x99\xaf 7(no5)" },
        { "E♭ F G♭ B♭ in D♭",             1, { 51, 53, 54, 58 },     0x468, 3, "_m(add9)",  "E\xe2\x99\xad m(add9)" },
        { "C D E A",                      0, { 48, 62, 64, 69 },     0x215, 0, "_6/9",      "C 6/9" },
    };

    for (const auto& v : voicings)
    {
        SCOPED_TRACE (v.what);
        ScopedFreshSharedRecord fresh;
        ConductorHarness conductor;
        conductor.set (Vocabulary::ID::root, v.scaleRoot);
        conductor.start().run ({});

        std::vector<Event> keys;

        for (const auto note : v.notes)
            keys.push_back ({ Event::on, note });

        conductor.run (keys);

        const auto& record = *ScopedFreshSharedRecord::record();
        EXPECT_EQ (record.chordMask, v.mask);
        EXPECT_EQ (record.chordRoot, v.root);
        EXPECT_EQ (chordNameOf (record), v.type);

        // The window names what the processor tells it; Aurelin names the record.
        const auto chord = conductor.processor.getChord();
        const auto shown = juce::String::fromUTF8 (v.shown);
        EXPECT_EQ (ChordDisplay::nameFor (chord.mask, chord.root, chord.type, v.scaleRoot, ScaleUtils::Diatonic), shown);
        EXPECT_EQ (ChordDisplay::nameFor (record, v.scaleRoot, ScaleUtils::Diatonic), shown);
    }
}
