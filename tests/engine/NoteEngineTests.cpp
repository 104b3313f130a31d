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
                    EXPECT_LE (std::abs (played - note), 6) << what << ", note " << note << " moved further than a tritone";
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
