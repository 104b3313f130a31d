// What each track corrects (snap direction, key range, channel) and the polyphonic
// pressure of its keys, through the note engine on its own.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{
    using Vocabulary::Correction;
    using Vocabulary::Snap;
    using Vocabulary::Source;
    using EngineHarness::EngineWithCatalogue;
    using EngineHarness::Sent;
    using EngineHarness::on;
    using EngineHarness::off;
    using EngineHarness::pressure;
    using Events = std::vector<Sent>;

    constexpr std::uint16_t cMajorTriad = (1u << 0) | (1u << 4) | (1u << 7);
    constexpr int rootD = 2, rootE = 4;

    NoteEngine::Settings settingsWith (Snap snap, std::uint16_t chord = 0, Source source = Source::scale)
    {
        NoteEngine::Settings settings;
        settings.snap = snap;
        settings.chordMask = chord;
        settings.source = source;
        return settings;
    }

    std::uint8_t onChannel (std::uint8_t status, int channel)   { return MidiBytes::statusFor (status, channel); }

    /** The note a single key sounds in a fresh engine, or -1 when nothing goes out. */
    int soundOf (const NoteEngine::Settings& settings, int key)
    {
        EngineWithCatalogue e;
        const auto sent = e.block (settings, { { on, (std::uint8_t) key, 100, 0 } });
        const auto released = e.block (settings, { { off, (std::uint8_t) key, 0, 0 } });

        if (sent.empty())
        {
            EXPECT_TRUE (released.empty()) << "a key that sounded nothing releases nothing, key " << key;
            return -1;
        }

        EXPECT_EQ (released, (Events { { off, sent[0].note, 0, 0 } })) << "key " << key;
        return sent[0].note;
    }
}

TEST (TrackSettings, SnapMovesCorrectiveNotesOneWayOverAScaleAndAChord)
{
    struct Case
    {
        const char* name;
        Source source;
        std::uint16_t chord;
        int root;
        Correction correction;
        std::vector<int> keys;
        std::vector<int> nearest, down, up;
    };

    const std::vector<Case> cases {
        { "C diatonic", Source::scale, 0, 0, Correction::corrective,
          { 60, 61, 63, 66, 68, 70, 71 },
          { 60, 60, 62, 65, 67, 69, 71 },
          { 60, 60, 62, 65, 67, 69, 71 },
          { 60, 62, 64, 67, 69, 71, 71 } },

        // Nearest takes the lower pitch class on a tie; Down and Up ignore ties.
        { "chord C E G", Source::chord, cMajorTriad, 0, Correction::corrective,
          { 60, 61, 62, 65, 69, 71 },
          { 60, 60, 60, 64, 67, 72 },
          { 60, 60, 60, 64, 67, 67 },
          { 60, 64, 64, 67, 72, 72 } },

        // Below note 0 and above note 127 nothing is sent, and nothing is released.
        { "edges: C down to B in D diatonic", Source::scale, 0, rootD, Correction::corrective,
          { 0, 1, 127 }, { -1, 1, 127 }, { -1, 1, 127 }, { 1, 1, 127 } },
        { "edges: G up to G# in E diatonic", Source::scale, 0, rootE, Correction::corrective,
          { 127 }, { 126 }, { 126 }, { -1 } },

        { "Filter ignores the snap", Source::scale, 0, 0, Correction::filter,
          { 60, 61 }, { 60, -1 }, { 60, -1 }, { 60, -1 } },
        { "Stack (Chrom) ignores the snap", Source::scale, 0, 0, Correction::stackChromatic,
          { 60, 61, 62 }, { 60, 62, 64 }, { 60, 62, 64 }, { 60, 62, 64 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const auto& [snap, expected] : { std::pair { Snap::nearest, c.nearest }, std::pair { Snap::down, c.down },
                                              std::pair { Snap::up, c.up } })
        {
            auto settings = settingsWith (snap, c.chord, c.source);
            settings.root = c.root;
            settings.correction = c.correction;

            for (size_t i = 0; i < c.keys.size(); ++i)
                EXPECT_EQ (soundOf (settings, c.keys[i]), expected[i]) << "snap " << (int) snap << " key " << c.keys[i];
        }
    }
}

TEST (TrackSettings, OnlyKeysInTheRangeAndOnTheChannelAreCorrected)
{
    struct Case
    {
        const char* name;
        KeyScope scope;
        int channel, key, sounds;
        int root = 0;
        Snap snap = Snap::nearest;
    };

    // C diatonic sends C# to C; D diatonic with Down sends C to B, E diatonic with Up G to G#.
    const std::vector<Case> cases {
        { "every key, every channel", {}, 16, 61, 60 },
        { "below the range", { 62, 127, 0 }, 1, 61, 61 },
        { "the lowest key itself", { 61, 127, 0 }, 1, 61, 60 },
        { "the highest key itself", { 0, 61, 0 }, 1, 61, 60 },
        { "above the range", { 0, 60, 0 }, 1, 61, 61 },
        { "lowest above highest corrects nothing", { 70, 50, 0 }, 1, 61, 61 },
        { "lowest above highest, above both", { 70, 50, 0 }, 1, 80, 80 },
        { "its channel", { 0, 127, 2 }, 2, 61, 60 },
        { "another channel", { 0, 127, 2 }, 3, 61, 61 },
        { "key 0 in range goes below 0: nothing", {}, 1, 0, -1, rootD, Snap::down },
        { "key 0 out of range passes", { 1, 127, 0 }, 1, 0, 0, rootD, Snap::down },
        { "key 127 in range goes above 127: nothing", {}, 1, 127, -1, rootE, Snap::up },
        { "key 127 out of range passes", { 0, 126, 0 }, 1, 127, 127, rootE, Snap::up },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineWithCatalogue e;
        auto settings = settingsWith (c.snap);
        settings.root = c.root;
        settings.scope = c.scope;

        const auto sent = e.block (settings, { { onChannel (on, c.channel), (std::uint8_t) c.key, 100, 0 } });

        if (c.sounds < 0)
            EXPECT_TRUE (sent.empty());
        else
            EXPECT_EQ (sent, (Events { { onChannel (on, c.channel), (std::uint8_t) c.sounds, 100, 0 } }));
    }
}

// Keys keep the treatment they went down with: a change of range, channel or snap
// while they are held moves nothing and stops nothing, and each key releases what it
// sounds. A change of scale still re-sounds the keys that went down corrected.
TEST (TrackSettings, HeldKeysKeepTheirTreatmentAcrossChangesOnTwoChannels)
{
    EngineWithCatalogue e;
    auto settings = settingsWith (Snap::down);
    settings.scope = { 0, 127, 1 };

    // C# on channel 1 is corrected down to C; C# on channel 2 passes.
    EXPECT_EQ (e.block (settings, { { onChannel (on, 1), 61, 100, 0 }, { onChannel (on, 2), 61, 100, 0 } }),
               (Events { { onChannel (on, 1), 60, 100, 0 }, { onChannel (on, 2), 61, 100, 0 } }));

    // The channel, the range and the snap all change: nothing is sent.
    settings.scope = { 70, 127, 2 };
    settings.snap = Snap::up;
    EXPECT_TRUE (e.block (settings, {}).empty());

    // A scale change (D diatonic, C# in it) re-sounds the corrected key only, by the
    // rules of now; the passed key sounds as played.
    settings.root = rootD;
    EXPECT_EQ (e.block (settings, {}), (Events { { onChannel (off, 1), 60, 0, 0 }, { onChannel (on, 1), 61, 99, 1 } }));
    settings.root = 0;
    EXPECT_EQ (e.block (settings, {}), (Events { { onChannel (off, 1), 61, 0, 0 }, { onChannel (on, 1), 62, 99, 1 } }));

    // Each key releases what it sounds.
    EXPECT_EQ (e.block (settings, { { onChannel (off, 1), 61, 0, 3 }, { onChannel (off, 2), 61, 0, 4 } }),
               (Events { { onChannel (off, 1), 62, 0, 3 }, { onChannel (off, 2), 61, 0, 4 } }));
    EXPECT_TRUE (e.engine.getHeldNotes().isEmpty());
}

TEST (TrackSettings, APassedKeyAndACorrectedKeyOnOnePitchAreOneNote)
{
    EngineWithCatalogue e;
    NoteEngine::Settings settings;
    settings.scope = { 61, 127, 0 };    // C passes, C# is corrected to C

    EXPECT_EQ (e.block (settings, { { on, 60, 100, 0 }, { on, 61, 90, 5 } }), (Events { { on, 60, 100, 0 } }));
    EXPECT_TRUE (e.block (settings, { { off, 60, 0, 0 } }).empty());
    EXPECT_EQ (e.block (settings, { { off, 61, 0, 7 } }), (Events { { off, 60, 0, 7 } }));
}

TEST (TrackSettings, PolyPressureGoesToTheNoteItsKeySounds)
{
    struct Case
    {
        const char* name;
        Correction correction;
        KeyScope scope;
        Events keys;        // the keys pressed first
        Events pressures;
        Events expected;    // the pressures that go out
    };

    const std::vector<Case> cases {
        { "a corrected key presses on its corrected note", Correction::corrective, {},
          { { on, 61, 100, 0 } }, { { pressure, 61, 40, 3 } }, { { pressure, 60, 40, 3 } } },
        { "a key in the scale presses on itself", Correction::corrective, {},
          { { on, 62, 100, 0 } }, { { pressure, 62, 40, 3 } }, { { pressure, 62, 40, 3 } } },
        { "a key Filter silences sends nothing", Correction::filter, {},
          { { on, 61, 100, 0 } }, { { pressure, 61, 40, 3 } }, {} },
        { "a key that is not held sends nothing", Correction::corrective, {},
          {}, { { pressure, 61, 40, 3 } }, {} },
        { "a passed key presses on itself", Correction::corrective, { 62, 127, 0 },
          { { on, 61, 100, 0 } }, { { pressure, 61, 40, 3 } }, { { pressure, 61, 40, 3 } } },
        { "either of two keys on one pitch reaches it", Correction::corrective, {},
          { { on, 60, 100, 0 }, { on, 61, 100, 0 } }, { { pressure, 60, 40, 3 }, { pressure, 61, 50, 4 } },
          { { pressure, 60, 40, 3 }, { pressure, 60, 50, 4 } } },
        { "a key above 127 in Stack (Chrom) sends nothing", Correction::stackChromatic, {},
          { { on, 120, 100, 0 } }, { { pressure, 120, 40, 3 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineWithCatalogue e;
        NoteEngine::Settings settings;
        settings.correction = c.correction;
        settings.scope = c.scope;
        e.block (settings, c.keys);
        EXPECT_EQ (e.block (settings, c.pressures), c.expected);
    }
}

TEST (TrackSettings, PolyPressureFollowsAReSoundedKey)
{
    EngineWithCatalogue e;
    NoteEngine::Settings settings;
    e.block (settings, { { on, 65, 100, 0 } });

    // D diatonic moves F to E: pressure at the block's start waits for E's note-on.
    settings.root = rootD;
    EXPECT_EQ (e.block (settings, { { pressure, 65, 30, 0 }, { pressure, 65, 31, 9 } }),
               (Events { { off, 65, 0, 0 }, { on, 64, 99, 1 }, { pressure, 64, 30, 1 }, { pressure, 64, 31, 9 } }));

    // Filter in E diatonic, which has no F: the key goes silent and presses on nothing.
    settings.correction = Correction::filter;
    settings.root = rootE;
    EXPECT_EQ (e.block (settings, { { pressure, 65, 32, 5 } }), (Events { { off, 64, 0, 0 } }));
}
