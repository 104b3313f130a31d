// The note engine on its own, as the plug-in's processor and the keyboard view both
// use it: no processor and no parameters, only the catalogue it plays from.

#include "EngineHarness.h"

#include <gtest/gtest.h>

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

// The keyboard shows one octave; in these cases every octave plays the same pitch
// classes, so what the keyboard shows for a key is what the engine plays for that key
// in any octave, for every scale of the catalogue and both sources.
TEST (NoteEngine, KeyboardShowsWhatEveryOctavePlays)
{
    EngineWithCatalogue e;
    constexpr std::uint16_t cMajorTriad = 0x091;

    for (int root = 0; root < Vocabulary::numRoots; ++root)
    {
        for (int cls = 0; cls < Vocabulary::numScaleClasses; ++cls)
        {
            for (const auto chord : { (std::uint16_t) 0, cMajorTriad })
            {
                NoteEngine::Settings settings;
                settings.root = root;
                settings.scaleClass = cls;
                settings.chordMask = chord;
                e.block (settings, {});

                for (const auto source : { Source::scale, Source::chord })
                {
                    for (const auto correction : { Correction::corrective, Correction::filter })
                    {
                        const auto rules = e.engine.rulesFor (source, correction);
                        const auto shown = NoteEngine::keyboardMapping (rules);

                        // From note 12, where no move goes below note 0.
                        for (int note = 12; note < 128; ++note)
                        {
                            const auto played = NoteEngine::remap (rules, note);
                            const auto expected = shown[(size_t) PitchClassSet::pitchClassOf (note)];
                            EXPECT_EQ (played < 0 ? -1 : PitchClassSet::pitchClassOf (played), expected)
                                << "root " << root << " class " << cls << " note " << note;
                        }
                    }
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
