// Following on a sense of home: phrases heard by a listener block by block, and
// where the follower takes the scale.

#include "ListeningMemory.h"
#include "ScaleFollower.h"
#include "ScaleMap.h"
#include "ScaleUtils.h"
#include "Vocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    constexpr double blockBeats = 1.0 / 16.0;

    struct Note
    {
        int pitchClass;
        double start, length;     // beats
    };

    /** Notes one after another, a beat each unless told, from START. */
    std::vector<Note> line (std::initializer_list<int> pitchClasses, double start = 0.0, double beatsEach = 1.0)
    {
        std::vector<Note> notes;

        for (const auto pitchClass : pitchClasses)
        {
            notes.push_back ({ pitchClass, start, beatsEach });
            start += beatsEach;
        }

        return notes;
    }

    std::string nameOf (const ScaleMap& map, int index)
    {
        const auto& scale = map.getScale (index);
        return std::string (Vocabulary::rootNames[(size_t) scale.root]) + " " + Vocabulary::scaleClassNames[(size_t) scale.scaleClass];
    }

    /** A listener of the default memory and a follower from C diatonic, fed in blocks
        of a sixteenth of a beat. */
    struct Follower
    {
        Follower()
        {
            memory.setLength (4.0);
            follower.startFrom (map.indexOf (0, ScaleUtils::Diatonic));
        }

        /** Plays the notes, then LENGTH beats from the start in all; answers the scale
            after every block that changed it, with the beat it changed at. */
        std::vector<std::pair<double, std::string>> play (const std::vector<Note>& notes, double length)
        {
            std::vector<std::pair<double, std::string>> moves;

            for (double t = 0.0; t < length - 1.0e-9; t += blockBeats)
            {
                std::uint16_t sounding = 0;

                for (const auto& note : notes)
                    if (note.start <= t + 1.0e-9 && t + 1.0e-9 < note.start + note.length)
                        sounding = (std::uint16_t) (sounding | (1u << note.pitchClass));

                memory.setSounding (sounding);
                memory.advance (blockBeats);
                const auto before = follower.getScale();

                if (const auto after = follower.follow (memory, memory.takeSounded(), blockBeats); after != before)
                    moves.push_back ({ t, nameOf (map, after) });
            }

            return moves;
        }

        std::string scale() const     { return nameOf (map, follower.getScale()); }
        std::string home() const      { return nameOf (map, follower.getHome()); }

        const ScaleMap& map = ScaleMap::getInstance();
        ListeningMemory memory;
        ScaleFollower follower { map };
    };

    constexpr int C = 0, D = 2, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, Bb = 10, B = 11;
}

TEST (ScaleFollower, ExcursionsLastAsLongAsTheirNotesAndTheMusicComesHome)
{
    struct Case
    {
        const char* what;
        std::vector<Note> establish;      // sixteen beats, played four times, that set home
                                          // (over the first bars home is still open to doubt)
        std::vector<Note> then;           // from beat 0 after them
        double length;
        std::vector<std::string> moves;
        double lastMoveAfter, lastMoveBefore;     // beats into THEN
    };

    const auto cMajor = line ({ C, E, G, E, F, D, B, C, E, G, A, F, D, B, G, C });
    const auto aMinor = line ({ A, C, E, C, D, B, G, A, C, E, F, D, B, E, A, A });

    // An accidental held for two and a half beats, from beat 1.
    const auto held = [] (int first, int accidental, std::initializer_list<int> after)
    {
        auto notes = line ({ first });
        notes.push_back ({ accidental, 1.0, 2.5 });

        for (const auto& note : line (after, 3.5))
            notes.push_back (note);

        return notes;
    };

    // A G major line over an F sharp held for sixteen beats, from beat 0: twelve are
    // not yet a lasting share of all that sounds.
    const auto overPedal = [] (std::initializer_list<int> melody, std::initializer_list<int> after)
    {
        auto notes = line (melody);
        notes.push_back ({ Fs, 0.0, 16.0 });

        for (const auto& note : line (after, 16.0))
            notes.push_back (note);

        return notes;
    };

    const std::vector<Case> cases {
        { "a passing secondary dominant, its F sharp held two and a half beats, is no new key: home throughout",
          cMajor, held (D, Fs, { G, A, F, E, D, C }), 9.5, {}, 0.0, 0.0 },
        { "an F sharp that lasts, a good share of all that sounds: G diatonic, home at the F after it",
          cMajor, overPedal ({ G, A, B, D, B, G, A, B, D, B, A, G, A, B, A, G }, { G, F, E, D, C }), 21.0, { "G Diatonic", "C Diatonic" }, 17.0, 17.2 },
        { "without the F, home once the F sharp no longer counts, while the music still sounds",
          cMajor, overPedal ({ G, A, B, D, B, G, A, B, D, B, A, G, A, B, A, G }, { G, A, G, E, D, C, E, G }), 24.0, { "G Diatonic", "C Diatonic" }, 18.0, 20.0 },
        { "A minor's leading tone: harmonic minor while it sounds, natural at the G after it",
          aMinor, held (E, Gs, { A, B, C, G, F, E }), 9.5, { "A Harmonic Minor", "C Diatonic" }, 6.5, 6.7 },
        { "a passing F sharp, a beat long, is only passing", cMajor, line ({ D, Fs, G, A, F, E }), 6.0, {}, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Follower follower;
        for (int round = 0; round < 4; ++round)
            EXPECT_TRUE (follower.play (c.establish, 16.0).empty());

        EXPECT_EQ (follower.home(), "C Diatonic");

        const auto moves = follower.play (c.then, c.length);
        std::vector<std::string> scales;

        for (const auto& move : moves)
            scales.push_back (move.second);

        EXPECT_EQ (scales, c.moves);

        if (! moves.empty())
        {
            EXPECT_GE (moves.back().first, c.lastMoveAfter);
            EXPECT_LT (moves.back().first, c.lastMoveBefore);
        }
    }
}

TEST (ScaleFollower, AStayInTheDominantIsNoNewHomeUntilItLasts)
{
    // B flat major that never sounds its fourth, E flat, then F major with its E
    // natural: by what is left out alone, F's collection fits all of it better from
    // the dominant's first bars.
    const auto bFlatMajor = line ({ Bb, D, F, D, C, A, Bb, F, G, F, D, Bb, C, D, Bb, F });
    const auto fMajor = line ({ F, A, C, A, Bb, G, E, F, C, E, G, Bb, A, F, E, F });
    Follower follower;

    for (int round = 0; round < 4; ++round)
        follower.play (bFlatMajor, 16.0);

    ASSERT_EQ (follower.home(), "A# Diatonic");

    follower.play (fMajor, 16.0);
    EXPECT_EQ (follower.home(), "A# Diatonic") << "four bars in the dominant are a stay";

    for (int round = 0; round < 7; ++round)
        follower.play (fMajor, 16.0);

    EXPECT_EQ (follower.home(), "F Diatonic") << "thirty-two are a new home";
}

TEST (ScaleFollower, RaisedSixthAndSeventhTogetherTakeTheMelodicMinor)
{
    Follower follower;
    const auto aMinor = line ({ A, C, E, C, D, B, G, A, C, E, F, D, B, E, A, A });
    follower.play (aMinor, 16.0);
    follower.play (aMinor, 16.0);

    std::vector<Note> rising { { E, 0.0, 1.0 }, { Fs, 1.0, 2.5 }, { Gs, 3.5, 2.5 }, { A, 6.0, 2.0 } };
    follower.play (rising, 8.0);
    EXPECT_EQ (follower.scale(), "D Acoustic") << "A melodic minor";

    const auto moves = follower.play (line ({ G, F, E }), 3.0);
    ASSERT_FALSE (moves.empty());
    EXPECT_EQ (moves.back().second, "C Diatonic") << "the natural minor, at the G";
    EXPECT_LT (moves.back().first, 0.2);
}

TEST (ScaleFollower, NothingMovesInSilenceAndHomeFollowsAKeyThatStays)
{
    Follower follower;
    follower.play (line ({ C, E, G, E, F, D, B, C }), 8.0);
    follower.play (line ({ D, G, A, Fs }), 4.0);
    ASSERT_EQ (follower.scale(), "G Diatonic") << "the scale it started from is not trusted yet: F sharp counts at once";

    EXPECT_TRUE (follower.play ({}, 8.0).empty()) << "the F sharp fades in silence: no move";

    // E flat major from here on: home moves there, and the scale with it.
    const auto eFlat = line ({ 3, 7, 10, 7, 8, 5, 2, 3, 7, 10, 0, 8, 5, 2, 10, 3 });
    for (int i = 0; i < 6; ++i)
        follower.play (eFlat, 16.0);

    EXPECT_EQ (follower.home(), "D# Diatonic");
    EXPECT_EQ (follower.scale(), "D# Diatonic");
}

TEST (ScaleFollower, TheFirstNotesTakeTheScaleStraightToTheirKey)
{
    // A tune in D major from the first note, over the C diatonic a Conductor starts on.
    constexpr int Cs = 1;
    Follower follower;
    const auto moves = follower.play (line ({ D, Fs, A, D, Cs, B, A, Fs, G, E, Cs, D }), 12.0);

    ASSERT_EQ (moves.size(), 1u) << "one move, not a walk through G diatonic";
    EXPECT_EQ (moves.front().second, "D Diatonic");
    EXPECT_GE (moves.front().first, 1.5);
    EXPECT_LE (moves.front().first, 1.6) << "as soon as F sharp counts: half a beat after it began";
    EXPECT_EQ (follower.home(), "D Diatonic");
}

TEST (ScaleFollower, InMinorTheRaisedAndNaturalDegreesTakeTurnsWithoutLeavingHome)
{
    Follower follower;
    const auto aMinor = line ({ A, C, E, C, D, B, G, A, C, E, F, D, B, E, A, A });
    follower.play (aMinor, 16.0);
    follower.play (aMinor, 16.0);

    // Up with the leading tone, down with the natural seventh, again and again, each
    // held long enough to count.
    std::vector<std::string> scales;

    for (int round = 0; round < 4; ++round)
        for (const auto& move : follower.play (line ({ E, F, Gs, A, A, G, F, E }), 8.0))
            scales.push_back (move.second);

    ASSERT_FALSE (scales.empty());

    for (const auto& scale : scales)
        EXPECT_TRUE (scale == "A Harmonic Minor" || scale == "C Diatonic") << scale;

    EXPECT_EQ (follower.home(), "C Diatonic") << "A minor's natural form, where the last phrase ended";
}
