// The Conductor following what is played: phrases at a tempo, and the scales the
// record moves through while they play.

#include "ConductorHarness.h"
#include "ListeningMemory.h"
#include "Parameters.h"
#include "ScaleMap.h"
#include "ScaleUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    /** A note of a phrase, in beats from the phrase's start. */
    struct Note
    {
        int key;
        double start, length;
    };

    struct Phrase
    {
        std::vector<Note> notes;
        double lengthInBeats;
    };

    /** Notes one after another, each as long as the last, from the phrase's start. */
    Phrase legato (std::initializer_list<int> keys, double beatsEach = 1.0)
    {
        Phrase phrase { {}, 0.0 };

        for (const auto key : keys)
        {
            phrase.notes.push_back ({ key, phrase.lengthInBeats, beatsEach });
            phrase.lengthInBeats += beatsEach;
        }

        return phrase;
    }

    Phrase withNotes (Phrase phrase, std::initializer_list<Note> more)
    {
        for (const auto& note : more)
        {
            phrase.notes.push_back (note);
            phrase.lengthInBeats = std::max (phrase.lengthInBeats, note.start + note.length);
        }

        return phrase;
    }

    Phrase twice (const Phrase& phrase)
    {
        auto result = phrase;

        for (auto note : phrase.notes)
        {
            note.start += phrase.lengthInBeats;
            result.notes.push_back (note);
        }

        result.lengthInBeats *= 2.0;
        return result;
    }

    Phrase silence (double beats)     { return { {}, beats }; }

    std::string scaleName (int root, int scaleClass)
    {
        return std::string (Vocabulary::rootNames[(size_t) root]) + " " + Vocabulary::scaleClassNames[(size_t) scaleClass];
    }

    /** A scale the record moved to, and when, in beats from the phrase's start. */
    struct Move
    {
        std::string scale;
        double beat;
    };

    /** Plays phrases through a following Conductor at 120 beats per minute, in blocks
        of 512 samples, and notes every change of the record's scale. */
    struct PhrasePlayer
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;

        explicit PhrasePlayer (float memoryBeats = Vocabulary::defaultMemoryBeats,
                               Vocabulary::ScaleSource source = Vocabulary::ScaleSource::followPlaying,
                               Vocabulary::ChordMode chordMode = Vocabulary::ChordMode::off)
        {
            conductor.set (Vocabulary::ID::scaleSource, Vocabulary::toIndex (source));
            conductor.set (Vocabulary::ID::chord, Vocabulary::toIndex (chordMode));
            setMemory (memoryBeats);
            conductor.start().run ({});
            heardScale = currentScale();
        }

        void setMemory (float beats)
        {
            auto* memory = conductor.processor.parameters.getParameter (Vocabulary::ID::memory);
            memory->setValueNotifyingHost (memory->convertTo0to1 (beats));
        }

        double samplesPerBeat() const      { return sampleRate * 60.0 / conductor.tempo.beatsPerMinute; }

        std::string currentScale() const
        {
            const auto& record = *ScopedFreshSharedRecord::record();
            return scaleName (record.root, record.scaleClass);
        }

        std::vector<Move> play (const Phrase& phrase)
        {
            struct Timed
            {
                juce::int64 sample;
                Event event;
            };

            std::vector<Timed> timed;

            for (const auto& note : phrase.notes)
            {
                const auto on = (juce::int64) std::llround (note.start * samplesPerBeat());
                const auto off = (juce::int64) std::llround ((note.start + note.length) * samplesPerBeat());
                timed.push_back ({ on, { Event::on, note.key } });
                timed.push_back ({ off, { Event::off, note.key } });
            }

            // At one sample, a key let go goes before one pressed: legato, not overlap.
            std::stable_sort (timed.begin(), timed.end(), [] (const Timed& a, const Timed& b)
            {
                return a.sample != b.sample ? a.sample < b.sample : (a.event.kind == Event::off && b.event.kind == Event::on);
            });

            std::vector<Move> moves;
            const auto end = (juce::int64) std::llround (phrase.lengthInBeats * samplesPerBeat());
            size_t next = 0;

            // The block that reaches the end lets go of the last notes.
            for (juce::int64 blockStart = 0; blockStart <= end; blockStart += blockSize)
            {
                std::vector<Event> block;

                for (; next < timed.size() && timed[next].sample < blockStart + blockSize; ++next)
                {
                    auto event = timed[next].event;
                    event.position = (int) (timed[next].sample - blockStart);
                    block.push_back (event);
                }

                conductor.run (block);

                if (const auto now = currentScale(); now != heardScale)
                {
                    moves.push_back ({ now, (double) (blockStart + blockSize) / samplesPerBeat() });
                    heardScale = now;
                }
            }

            return moves;
        }

        ScopedFreshSharedRecord fresh;
        ConductorHarness conductor;
        std::string heardScale;
    };

    std::vector<std::string> scalesOf (const std::vector<Move>& moves)
    {
        std::vector<std::string> scales;

        for (const auto& move : moves)
            scales.push_back (move.scale);

        return scales;
    }

    //==============================================================================
    // Phrases in quarter notes at 120 beats per minute, keys as MIDI note numbers.
    const auto cMajor = legato ({ 60, 62, 64, 65, 67, 69, 71, 72 });
    const auto cMajorDown = legato ({ 65, 64, 62, 60, 71, 69, 67, 65, 64, 62, 60, 72 });
    const auto gMajorFromFSharp = twice (legato ({ 66, 67, 69, 71, 74, 76 }));
    const auto aMinorOverA = withNotes (legato ({ 72, 71, 69, 64, 62, 60, 59, 65 }), { { 57, 0.0, 8.0 } });
    const auto aMinorWithGSharp = withNotes (legato ({ 64, 65, 68, 69, 71, 68 }), { { 57, 0.0, 6.0 } });
    // A whole-tone sonority that rings: each note held for three beats.
    Phrase ringing (std::initializer_list<int> keys)
    {
        Phrase phrase { {}, 0.0 };

        for (const auto key : keys)
        {
            phrase.notes.push_back ({ key, phrase.lengthInBeats, 3.0 });
            phrase.lengthInBeats += 1.0;
        }

        phrase.lengthInBeats += 2.0;
        return phrase;
    }

    const auto wholeTone = twice (ringing ({ 60, 62, 64, 66, 68, 70 }));

    // A sixteenth-note C sharp and an eighth-note D sharp between scale tones.
    const Phrase cMajorPassingTones { { { 60, 0.0, 1.0 }, { 61, 1.0, 0.25 }, { 62, 1.25, 0.75 }, { 63, 2.0, 0.5 },
                                        { 64, 2.5, 1.5 }, { 67, 4.0, 1.0 }, { 65, 5.0, 1.0 }, { 64, 6.0, 1.0 },
                                        { 62, 7.0, 1.0 }, { 60, 8.0, 1.0 } }, 9.0 };

    // B D F sharp struck short, as a chord track's chord.
    const Phrase shortBMinorChord { { { 59, 0.0, 0.25 }, { 62, 0.0, 0.25 }, { 66, 0.0, 0.25 } }, 3.0 };

    struct PathCase
    {
        const char* what;
        std::vector<Phrase> phrases;
        std::vector<std::vector<std::string>> movesPerPhrase;
        std::string scaleAtTheEnd;
        Vocabulary::ScaleSource source = Vocabulary::ScaleSource::followPlaying;
        Vocabulary::ChordMode chordMode = Vocabulary::ChordMode::off;
    };
}

//==============================================================================
TEST (FollowPlaying, PhrasesMoveTheScaleAlongTheMap)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    using Source = Vocabulary::ScaleSource;
    using Chord = Vocabulary::ChordMode;

    const std::vector<PathCase> cases {
        { "a C major phrase stays in C diatonic", { cMajor }, { {} }, "C Diatonic" },
        // Home is still C: once the F sharp has faded the scale goes home while B, E, A,
        // D and G sound, and the F sharp of the second time round, a beat long, passes.
        { "F sharp while B, E, A, D, G sound: G diatonic, in one move, and home once it has faded",
          { cMajor, gMajorFromFSharp }, { {}, { "G Diatonic", "C Diatonic" } }, "C Diatonic" },
        { "back to the first phrase: at home in C diatonic",
          { cMajor, gMajorFromFSharp, cMajorDown }, { {}, { "G Diatonic", "C Diatonic" }, {} }, "C Diatonic" },
        { "G sharp in an A minor phrase: A harmonic minor",
          { aMinorOverA, aMinorWithGSharp }, { {}, { "A Harmonic Minor" } }, "A Harmonic Minor" },
        { "short chromatic passing tones move nothing", { cMajorPassingTones }, { {} }, "C Diatonic" },
        // Quarter notes that stop at once are passing chromaticism now; they ring here.
        { "a ringing whole-tone phrase walks the map to a whole-tone collection",
          // Between the two rounds the G sharp and A sharp of the first have faded and
          // C D E fit G diatonic, home by then: it goes home, and out again.
          { wholeTone }, { { "G Diatonic", "C Whole Tone", "G Diatonic", "C Whole Tone" } }, "C Whole Tone" },
        { "Manual: the same phrases move nothing",
          { cMajor, gMajorFromFSharp, wholeTone }, { {}, {}, {} }, "C Diatonic", Source::manual },
        // Heard from nothing, B, D and F sharp are B minor's own chord: its natural form.
        { "a short chord that the Conductor holds is heard as long as it holds it",
          { shortBMinorChord }, { { "D Diatonic" } }, "D Diatonic", Source::followPlaying, Chord::follow },
        { "the same chord with Chord off is a passing sound", { shortBMinorChord }, { {} }, "C Diatonic" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PhrasePlayer player (Vocabulary::defaultMemoryBeats, c.source, c.chordMode);
        const auto sequenceAtStart = ScopedFreshSharedRecord::record()->sequence;

        for (size_t i = 0; i < c.phrases.size(); ++i)
            EXPECT_EQ (scalesOf (player.play (c.phrases[i])), c.movesPerPhrase[i]) << "phrase " << i + 1;

        EXPECT_EQ (player.currentScale(), c.scaleAtTheEnd);

        if (c.chordMode == Chord::off)
        {
            // Each move is one write; nothing else is written while the notes play.
            size_t numMoves = 0;

            for (const auto& moves : c.movesPerPhrase)
                numMoves += moves.size();

            EXPECT_EQ (ScopedFreshSharedRecord::record()->sequence, sequenceAtStart + numMoves);
        }
    }
}

TEST (FollowPlaying, RootAndScaleClassFollowTheMoveAndSaveIt)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // B, D and F sharp right after a C major phrase: G diatonic while they ring.
    PhrasePlayer player;
    player.play (cMajor);
    player.play (legato ({ 71, 74, 66 }));

    auto& parameters = player.conductor.processor.parameters;
    EXPECT_EQ (Parameters::readRoot (parameters), 7);
    EXPECT_EQ (Parameters::readScaleClass (parameters), 1);

    juce::MemoryBlock state;
    player.conductor.processor.getStateInformation (state);
    ConductorHarness reopened;
    reopened.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (Parameters::readRoot (reopened.processor.parameters), 7);
    EXPECT_EQ (reopened.processor.isFollowingPlaying(), true);
}

TEST (FollowPlaying, ALongerMemoryWaitsLongerBeforeItMoves)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // The phrase opens the music. F sharp first sounds on its first beat, and again on
    // its seventh; it counts once it has sounded for more than an eighth of the
    // memory, and the first note that counts and that the scale lacks moves it. (The
    // phrase used to follow eight beats of C major; a scale the music has confirmed
    // now leaves only on lasting evidence, which a beat of F sharp is not.)
    const struct { float memory; double earliest, latest; } cases[] {
        { 1.0f,  0.125, 0.2 },      // an eighth of a beat
        { 4.0f,  0.5, 0.6 },        // half a beat
        { 16.0f, 12.0, 14.0 },      // more than two beats: the third time round
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.memory);
        PhrasePlayer player (c.memory);
        const auto moves = player.play (twice (gMajorFromFSharp));

        // Where it goes depends on how much has sounded by then: with F sharp alone,
        // the nearest scale that holds it, G diatonic; once the phrase has shown its
        // key, D diatonic. The first move is what is timed.
        ASSERT_FALSE (moves.empty());
        EXPECT_GE (moves.front().beat, c.earliest);
        EXPECT_LE (moves.front().beat, c.latest);
        EXPECT_LE (moves.size(), 2u) << "no back and forth";
    }
}

TEST (FollowPlaying, AScaleSetByHandStaysUntilWhatIsPlayedAfterItDisagrees)
{
    if (ScopedFreshSharedRecord::record() == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    PhrasePlayer player;
    player.play (cMajor);

    // E diatonic by hand, right after a C major phrase that contradicts it.
    player.conductor.set (Vocabulary::ID::root, 4);
    EXPECT_EQ (scalesOf (player.play (silence (0.0))), std::vector<std::string> { "E Diatonic" }) << "published at once";
    EXPECT_TRUE (player.play (silence (8.0)).empty()) << "what was heard before the change is forgotten";
    EXPECT_EQ (player.currentScale(), "E Diatonic");

    // C natural, played after the change, moves it to the nearest scale with C: of
    // the two neighbours with one, the one met first (nothing else has weight yet).
    const auto moves = player.play (cMajor);
    ASSERT_FALSE (moves.empty());
    EXPECT_EQ (moves.front().scale, "C# Harmonic Minor");
    EXPECT_GT (moves.front().beat, 0.5);
}

TEST (FollowPlaying, TheWeightsFadeOverTheMemory)
{
    ListeningMemory memory;
    memory.setLength (4.0);

    memory.setSounding (0x001);     // C for one beat
    memory.advance (1.0);
    memory.setSounding (0x000);
    EXPECT_FLOAT_EQ (memory.getWeights()[0], 0.25f);
    EXPECT_EQ (memory.getPlayed(), 0x001);

    memory.advance (2.0);           // half faded: exactly an eighth of the memory is not enough
    EXPECT_FLOAT_EQ (memory.getWeights()[0], 0.125f);
    EXPECT_EQ (memory.getPlayed(), 0);

    memory.advance (2.0);           // gone one memory after it stopped
    EXPECT_EQ (memory.getWeights()[0], 0.0f);

    memory.setSounding (0x004);     // a held note counts up to the whole memory
    memory.advance (10.0);
    EXPECT_FLOAT_EQ (memory.getWeights()[2], 1.0f);

    memory.setLength (2.0);         // a shorter memory cuts it
    EXPECT_FLOAT_EQ (memory.getWeights()[2], 1.0f);
    memory.forget();
    EXPECT_EQ (memory.getWeights()[2], 0.0f);

    // What sounded since the last asking: a note that began and ended in between too.
    memory.takeSounded();
    memory.setSounding (0x014);
    memory.setSounding (0x004);
    EXPECT_EQ (memory.takeSounded(), 0x014);
    EXPECT_EQ (memory.takeSounded(), 0x004) << "what still sounds";
}

TEST (FollowPlaying, TheMapWalksOutwardAndStaysWhenNothingHoldsWhatWasPlayed)
{
    const auto& map = ScaleMap::getInstance();
    ASSERT_EQ (map.size(), 57);

    const auto cDiatonic = map.indexOf (0, ScaleUtils::Diatonic);
    const auto gDiatonic = map.indexOf (7, ScaleUtils::Diatonic);
    ASSERT_GE (cDiatonic, 0);
    EXPECT_EQ (map.distance (cDiatonic, gDiatonic), 1);
    EXPECT_EQ (map.indexOf (5, ScaleUtils::WholeTone), map.indexOf (1, ScaleUtils::WholeTone));
    EXPECT_EQ (map.indexOf (12, ScaleUtils::Diatonic), -1);

    ScaleMap::Weights none {};
    EXPECT_EQ (map.destinationFor (cDiatonic, 0x0ab5, none), cDiatonic) << "what fits stays";
    EXPECT_EQ (map.destinationFor (cDiatonic, 0x0040, none), gDiatonic) << "F sharp alone: the first neighbour met";
    EXPECT_EQ (map.destinationFor (cDiatonic, 0x0fff, none), cDiatonic) << "all twelve: nothing holds them";

    // G sharp: A harmonic minor and C harmonic major are both neighbours and both
    // hold it; the weight of A decides.
    ScaleMap::Weights muchA {};
    muchA[9] = 1.0f;
    EXPECT_EQ (map.destinationFor (cDiatonic, 0x0100, muchA), map.indexOf (9, ScaleUtils::HarmonicMinor));
    ScaleMap::Weights muchG {};
    muchG[7] = 1.0f;
    EXPECT_EQ (map.destinationFor (cDiatonic, 0x0100, muchG), map.indexOf (0, ScaleUtils::HarmonicMajor));

    // Symmetric distances over the whole map, and every scale reachable.
    for (int a = 0; a < map.size(); ++a)
        for (int b = 0; b < map.size(); ++b)
            ASSERT_EQ (map.distance (a, b), map.distance (b, a)) << a << " " << b;

    EXPECT_EQ (map.destinationFor (-1, 0x0040, none), -1) << "no current scale, no move";
}

TEST (FollowPlaying, OldSavedStatesOpenWithTheNewSettingsAtTheirDefaults)
{
    // A state saved before Scale Source and Memory existed.
    ConductorHarness conductor;
    juce::XmlElement xml ("ConductorParams");

    for (const auto& [id, value] : { std::pair<const char*, const char*> { "ROOT", "2.0" }, { "SCALE_CLASS", "3.0" },
                                     { "CHORD", "0.0" }, { "PUBLISH", "1.0" } })
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    conductor.set (Vocabulary::ID::scaleSource, 1);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    conductor.processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (Parameters::readRoot (conductor.processor.parameters), 2);
    EXPECT_FALSE (conductor.processor.isFollowingPlaying());
    EXPECT_FLOAT_EQ (conductor.processor.parameters.getParameter (Vocabulary::ID::memory)->convertFrom0to1 (
                         conductor.processor.parameters.getParameter (Vocabulary::ID::memory)->getValue()),
                     Vocabulary::defaultMemoryBeats);
}
