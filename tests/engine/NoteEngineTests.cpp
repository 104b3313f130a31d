// The note engine on its own, as the plug-in's processor and the keyboard view both
// use it: no processor and no parameters, only the catalogue it plays from.

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace
{
    using Vocabulary::Correction;
    using Vocabulary::Source;
    using EngineHarness::EngineWithCatalogue;
    using EngineHarness::Sent;
    using EngineHarness::on;
    using EngineHarness::off;
}

TEST (NoteEngine, RunsHeadlessFromPlainData)
{
    EngineWithCatalogue e;
    NoteEngine::Settings cDiatonic;

    EXPECT_EQ (e.block (cDiatonic, { { on, 61, 100, 10 } }), (std::vector<Sent> { { on, 60, 100, 10 } }));

    // D diatonic: C# is in the scale now, so the held key moves to its own pitch.
    auto dDiatonic = cDiatonic;
    dDiatonic.root = 2;
    EXPECT_EQ (e.block (dDiatonic, {}), (std::vector<Sent> { { off, 60, 0, 0 }, { on, 61, 99, 1 } }));
    EXPECT_EQ (e.block (dDiatonic, { { off, 61, 0, 4 } }), (std::vector<Sent> { { off, 61, 0, 4 } }));
    EXPECT_TRUE (e.engine.getHeldNotes().isEmpty());
}

// Corrective and Filter move a key by its pitch class alone: every octave plays what
// the catalogue says for the scale (its pitch map; its pitch classes for Filter), or
// for a chord the nearest chord tone (the lower pitch class on a tie), and the
// engine's keyboard octave shows the same. The expectations come from the catalogue's
// own data and a table worked by hand, never from the engine. (The window's keyboard
// breaks a tie of its own way; see the editor's tests.)
TEST (NoteEngine, KeyboardShowsWhatEveryOctavePlays)
{
    EngineWithCatalogue e;
    const auto scales = ScaleUtils::getScalesJson();
    ASSERT_EQ (scales.size(), 57);

    const juce::StringArray classKeys { "acoustic", "diatonic", "harmonic_major", "harmonic_minor",
                                        "octatonic", "hexatonic", "whole_tone" };
    constexpr std::uint16_t cMajorTriad = 0x091;
    using Octave = std::array<int, NoteEngine::numPitchClasses>;
    const Octave nearestInCMajorTriad { 0, 0, 0, 4, 4, 4, 7, 7, 7, 7, 0, 0 };
    const Octave cMajorTriadFiltered  { 0, -1, -1, -1, 4, -1, -1, 7, -1, -1, -1, -1 };

    for (const auto& scale : *scales.getArray())
    {
        const auto name = scale["name"].toString();
        Octave pitchMap {}, filtered {};
        filtered.fill (-1);

        for (int k = 0; k < NoteEngine::numPitchClasses; ++k)
            pitchMap[(size_t) k] = (int) scale["pitch_map"][k];

        for (const auto& pitchClass : *scale["pitch_classes"].getArray())
            filtered[(size_t) (int) pitchClass] = (int) pitchClass;

        NoteEngine::Settings settings;
        settings.root = (int) scale["root"];
        settings.scaleClass = classKeys.indexOf (scale["scale_class"].toString());
        ASSERT_GE (settings.scaleClass, 0) << name;

        struct Case { std::uint16_t chord; Source source; Correction correction; Octave expected; };

        const Case cases[] {
            { 0,           Source::scale, Correction::corrective, pitchMap },
            { 0,           Source::scale, Correction::filter,     filtered },
            { 0,           Source::chord, Correction::corrective, pitchMap },     // no chord: the scale
            { cMajorTriad, Source::scale, Correction::corrective, pitchMap },
            { cMajorTriad, Source::chord, Correction::corrective, nearestInCMajorTriad },
            { cMajorTriad, Source::chord, Correction::filter,     cMajorTriadFiltered },
        };

        for (const auto& c : cases)
        {
            settings.chordMask = c.chord;
            e.block (settings, {});
            const auto rules = e.engine.rulesFor (c.source, c.correction);
            const auto what = name + (c.source == Source::chord ? " chord " : " scale ") + juce::String (c.chord)
                            + (c.correction == Correction::filter ? " filter" : " corrective");

            EXPECT_EQ (NoteEngine::keyboardMapping (rules), c.expected) << what;

            // From note 12, where no move goes below note 0.
            for (int note = 12; note < 128; ++note)
            {
                const auto played = NoteEngine::remap (rules, note);
                EXPECT_EQ (played < 0 ? -1 : PitchClassSet::pitchClassOf (played), c.expected[(size_t) (note % 12)])
                    << what << ", note " << note;

                if (played >= 0)
                {
                    EXPECT_LE (std::abs (played - note), 6) << what << ", note " << note << " moved further than a tritone";
                }
            }
        }
    }
}

TEST (NoteEngine, KeyboardOctaveOfTheStackingModes)
{
    EngineWithCatalogue e;
    NoteEngine::Settings dDiatonic;
    dDiatonic.root = 2;
    e.block (dDiatonic, {});

    // The list starts at C#, the lowest active pitch class, not at the root D.
    const auto chromatic = NoteEngine::keyboardMapping (e.engine.rulesFor (Source::scale, Correction::stackChromatic));
    EXPECT_EQ (chromatic, (std::array<int, 12> { 1, 2, 4, 6, 7, 9, 11, 1, 2, 4, 6, 7 }));

    // White keys play the list in order; black keys are dropped.
    const auto white = NoteEngine::keyboardMapping (e.engine.rulesFor (Source::scale, Correction::stackWhite));
    EXPECT_EQ (white, (std::array<int, 12> { 1, -1, 2, -1, 4, 6, -1, 7, -1, 9, -1, 11 }));
}

// Any set of pitch classes in place of a catalogue scale: the four modes keep their
// rules over the set (Corrective to the nearest member, down when both ways are as
// short; the stacking modes over the list from the lowest member).
TEST (NoteEngine, PlaysAnySetByTheFourModes)
{
    constexpr std::uint16_t aMinorPentatonic = (1u << 9) | (1u << 0) | (1u << 2) | (1u << 4) | (1u << 7);
    constexpr std::uint16_t onlyC = 1u;
    constexpr std::uint16_t chromatic = 0x0fff;
    constexpr int dropped = -1;

    struct Case
    {
        const char* what;
        std::uint16_t set;
        Correction correction;
        std::vector<std::pair<int, int>> keysToNotes;
    };

    const std::vector<Case> cases
    {
        { "pentatonic, Corrective", aMinorPentatonic, Correction::corrective,
          { { 60, 60 }, { 61, 60 }, { 63, 62 }, { 65, 64 }, { 66, 67 }, { 70, 69 }, { 71, 72 } } },
        { "pentatonic, Filter", aMinorPentatonic, Correction::filter,
          { { 60, 60 }, { 61, dropped }, { 69, 69 }, { 71, dropped } } },
        { "pentatonic, Stack (Chrom)", aMinorPentatonic, Correction::stackChromatic,
          { { 60, 60 }, { 61, 62 }, { 63, 67 }, { 64, 69 }, { 65, 72 }, { 59, 57 } } },
        { "pentatonic, Stack (White)", aMinorPentatonic, Correction::stackWhite,
          { { 60, 84 }, { 62, 86 }, { 61, dropped }, { 0, 0 }, { 7, 9 }, { 9, 12 } } },
        { "one note, Corrective: a tritone goes down", onlyC, Correction::corrective,
          { { 66, 60 }, { 65, 60 }, { 67, 72 }, { 60, 60 } } },
        { "one note, Stack (Chrom)", onlyC, Correction::stackChromatic, { { 60, 60 }, { 61, 72 }, { 59, 48 } } },
        { "one note, Filter", onlyC, Correction::filter, { { 72, 72 }, { 73, dropped } } },
        { "chromatic, Corrective and Filter keep every key", chromatic, Correction::corrective, { { 61, 61 }, { 66, 66 } } },
        { "chromatic, Stack (Chrom) keeps every key", chromatic, Correction::stackChromatic, { { 61, 61 }, { 47, 47 } } },
        { "chromatic, Stack (White)", chromatic, Correction::stackWhite, { { 0, 0 }, { 2, 1 }, { 60, 35 }, { 61, dropped } } },
    };

    for (const auto& c : cases)
    {
        EngineWithCatalogue e;
        NoteEngine::Settings settings;
        settings.correction = c.correction;
        settings.scaleSet = c.set;
        e.block (settings, {});

        EXPECT_EQ (e.engine.getPitchClassMask (Source::scale), c.set) << c.what;

        for (const auto& [key, expected] : c.keysToNotes)
        {
            const auto sent = e.block (settings, { { on, (std::uint8_t) key, 100, 0 }, { off, (std::uint8_t) key, 0, 1 } });
            const std::vector<Sent> expectedSent = expected < 0 ? std::vector<Sent> {}
                                                                : std::vector<Sent> { { on, (std::uint8_t) expected, 100, 0 },
                                                                                      { off, (std::uint8_t) expected, 0, 1 } };
            EXPECT_EQ (sent, expectedSent) << c.what << ", key " << key;
        }
    }
}

TEST (NoteEngine, MovingBetweenASetAndItsStandInResoundsWhatMoves)
{
    EngineWithCatalogue e;
    NoteEngine::Settings cDiatonic;
    auto onlyC = cDiatonic;
    onlyC.scaleSet = 1u;

    EXPECT_EQ (e.block (cDiatonic, { { on, 62, 90, 0 } }), (std::vector<Sent> { { on, 62, 90, 0 } }));

    // The same root and class with a set: the held D moves to C; and back again.
    EXPECT_EQ (e.block (onlyC, {}), (std::vector<Sent> { { off, 62, 0, 0 }, { on, 60, 89, 1 } }));
    EXPECT_EQ (e.block (cDiatonic, {}), (std::vector<Sent> { { off, 60, 0, 0 }, { on, 62, 89, 1 } }));
}
