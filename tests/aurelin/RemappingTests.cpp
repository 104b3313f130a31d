/*
 * Tests the processor's note-by-note pitch map. Each Remapper sets root, scale class, correction
 * and source through the harness, then runs one empty block so the map is built. Reading
 * getRemappedMidiNote then gives the mapped note, or -1 for a note that is dropped. Results below
 * 0 or above 127 come back unclipped. The chord-source tests publish a chord to the fresh shared
 * record and run again before reading.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
    // Correction indices are taken from Vocabulary so they can be used in constexpr tables. The
    // local enum follows the Scale Class choice order, Acoustic = 0 through Whole Tone = 6.
    constexpr int corrective = Vocabulary::toIndex (Vocabulary::Correction::corrective);
    constexpr int filter = Vocabulary::toIndex (Vocabulary::Correction::filter);
    constexpr int stackChrom = Vocabulary::toIndex (Vocabulary::Correction::stackChromatic);
    constexpr int stackWhite = Vocabulary::toIndex (Vocabulary::Correction::stackWhite);
    enum { acoustic, diatonic, harmonicMajor, harmonicMinor, octatonic, hexatonic, wholeTone };

    /** A processor set to a scale and correction, with its first block run so the
        pitch map is in place. */
    struct Remapper : ProcessorHarness
    {
        // Every choice is set before the single run, so the map is built once from the final
        // settings. Source 0 is Scale.
        Remapper (int root, int scaleClass, int correction, int source = 0)
        {
            setScale (root, scaleClass);
            setChoice (Vocabulary::ID::correction, correction);
            setChoice (Vocabulary::ID::source, source);
            run ({});
        }

        // The range is inclusive: remap (55, 72) gives 18 values, one per column of the tables
        // below.
        std::vector<int> remap (int first, int last) const
        {
            std::vector<int> out;

            for (int n = first; n <= last; ++n)
                out.push_back (processor.getRemappedMidiNote (n));

            return out;
        }

        // This member is built after the ProcessorHarness base but before the constructor body
        // runs its block, and it is destroyed before the base.
        ScopedFreshSharedRecord fresh;
    };
}

TEST (Remapping, CDiatonicNotes55To72InEveryMode)
{
    struct Case { int correction; std::vector<int> expected; };

    // In the corrective row, each black key falls to the scale note below it (61 to 60, 63 to 62).
    // Filter and white stacking drop those black keys. With chromatic stacking, key 60 plays 60
    // and each next key plays the next scale note (61 to 62, 62 to 64).
    const Case cases[] {
        { corrective, { 55, 55, 57, 57, 59, 60, 60, 62, 62, 64, 65, 65, 67, 67, 69, 69, 71, 72 } },
        { filter,     { 55, -1, 57, -1, 59, 60, -1, 62, -1, 64, 65, -1, 67, -1, 69, -1, 71, 72 } },
        { stackChrom, { 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81 } },
        { stackWhite, { 55, -1, 57, -1, 59, 60, -1, 62, -1, 64, 65, -1, 67, -1, 69, -1, 71, 72 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Remapper (0, diatonic, c.correction).remap (55, 72), c.expected) << "mode " << c.correction;
}

TEST (Remapping, SingleNotes)
{
    struct Case { const char* what; int root, scaleClass, correction, note, expected; };

    const Case cases[] {
        { "D diatonic stacks from C#, its lowest pitch class",  2, diatonic, stackChrom, 60, 61 },
        { "... and the next key plays D",                       2, diatonic, stackChrom, 61, 62 },
        { "D diatonic corrects C down to B",                    2, diatonic, corrective, 60, 59 },
        { "octatonic white stacking drifts by octaves",         0, octatonic, stackWhite, 60, 52 },
        { "white stacking drops black keys",                    0, octatonic, stackWhite, 61, -1 },
        { "white key index runs from note 0",                   0, diatonic, stackWhite, 0, 0 },
        { "stacking low keys goes below zero",                  0, diatonic, stackChrom, 24, -1 },
        // The moves may leave the MIDI range; the caller drops such notes.
        { "C corrected down to B from note 0",                  2, diatonic, corrective, 0, -1 },
        { "C harmonic major keeps note 127, a B",             0, harmonicMajor, corrective, 127, 127 },
        { "A harmonic major moves 127 up to 128",               9, harmonicMajor, corrective, 127, 128 },
        { "chromatic stacking passes 127",                      0, diatonic, stackChrom, 100, 129 },
        { "octatonic_1 root 3 finds the first collection",      3, octatonic, filter, 61, 61 },
    };

    // Each row builds its own Remapper, so rows share no state.
    for (const auto& c : cases)
        EXPECT_EQ (Remapper (c.root, c.scaleClass, c.correction).processor.getRemappedMidiNote (c.note), c.expected) << c.what;
}

TEST (Remapping, WhiteKeyIndex)
{
    const Remapper r (0, diatonic, corrective);

    // White keys are counted from note 0. Note 12, the next C, is index 7, and 60 is five octaves
    // of seven, index 35. A black key such as 61 gives -1.
    for (const auto& [note, index] : { std::pair { 0, 0 }, { 2, 1 }, { 12, 7 }, { 60, 35 }, { 61, -1 }, { 127, 74 } })
        EXPECT_EQ (r.processor.getWhiteKeyIndex (note), index) << note;
}

TEST (Remapping, ChordSourceTakesTheNearestChordTone)
{
    struct Case { juce::uint16 chord; int note, expected; };

    const Case cases[] {
        { 0x091, 62, 60 },  // C E G: D is two from C and from E; the lower pitch class wins
        { 0x091, 58, 60 },  // A# moves up to C
        { 0x091, 56, 55 },  // G# moves down to G
        { 0x091, 64, 64 },  // chord tones stay
        { 0x111, 70, 72 },  // C E G#: A# ties between G# and C; C (0) wins and lies above
    };

    for (const auto& c : cases)
    {
        // Source 1 is Chord. The chord is published after construction, and then a block is run so
        // the mask follows it.
        Remapper r (0, diatonic, corrective, 1);
        ScopedFreshSharedRecord::publishChord (c.chord);
        r.run ({});
        EXPECT_EQ (r.processor.getPitchClassMask(), c.chord);
        EXPECT_EQ (r.processor.getRemappedMidiNote (c.note), c.expected) << c.note;
    }
}

TEST (Remapping, ChordSourceWithoutAChordFollowsTheScale)
{
    // With no chord published, the chord source must give the same map over all 128 notes and the
    // same mask as the scale source.
    Remapper chord (2, diatonic, corrective, 1);
    const Remapper scale (2, diatonic, corrective, 0);
    EXPECT_EQ (chord.remap (0, 127), scale.remap (0, 127));
    EXPECT_EQ (chord.processor.getPitchClassMask(), scale.processor.getPitchClassMask());
}

TEST (Remapping, CorrectiveNeverDropsInsideTheRangeAndOnlyFilterAndWhiteStackDrop)
{
    for (int correction : { corrective, filter, stackChrom, stackWhite })
    {
        const Remapper r (0, diatonic, correction);
        // The range starts at 25 so that chromatic stacking, which goes negative for low keys such
        // as 24, is not counted as a drop.
        const auto out = r.remap (25, 127);
        const auto drops = std::count_if (out.begin(), out.end(), [] (int n) { return n < 0; });
        EXPECT_EQ (drops > 0, correction == filter || correction == stackWhite) << correction;
    }
}
