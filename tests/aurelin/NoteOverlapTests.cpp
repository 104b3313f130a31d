// Several keys on one pitch: the stream that leaves the plug-in must strike a pitch
// once, however many keys reach it, and release it once, when the last of them lets go.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
    using E = Event;
    using Events = std::vector<Event>;

    constexpr int corrective = Vocabulary::toIndex (Vocabulary::Correction::corrective);
    constexpr int filter = Vocabulary::toIndex (Vocabulary::Correction::filter);
    constexpr int scaleSource = Vocabulary::toIndex (Vocabulary::Source::scale);
    constexpr int chordSource = Vocabulary::toIndex (Vocabulary::Source::chord);
    constexpr juce::uint16 cMajorTriad = 0x091;     // C E G

    /** A synth that treats a pitch as one note, as most do, and notes every message
        that makes no sense to it: a second note-on to a sounding pitch, or a note-off
        to a silent one. A panic silences its channel. */
    struct StrictSynth
    {
        std::set<std::pair<int, int>> sounding;
        std::vector<std::string> faults;

        void play (const Events& events)
        {
            for (const auto& e : events)
            {
                const auto key = std::make_pair (e.channel, e.note);

                if (e.kind == E::on && ! sounding.insert (key).second)
                    faults.push_back ("second note-on to " + describe (e));
                else if (e.kind == E::off && sounding.erase (key) == 0)
                    faults.push_back ("note-off to silent " + describe (e));
                else if (e.kind == E::controller && (e.note == 120 || e.note == 123))
                    for (int note = 0; note < 128; ++note)
                        sounding.erase ({ e.channel, note });
            }
        }

        static std::string describe (const Event& e)
        {
            return std::to_string (e.note) + " on channel " + std::to_string (e.channel)
                 + " at " + std::to_string (e.position);
        }
    };

    /** What the held records say should sound: every (channel, pitch) some key sounds. */
    std::set<std::pair<int, int>> pitchesTheHeldKeysSound (const CorvaneAudioProcessor& processor)
    {
        std::set<std::pair<int, int>> pitches;

        processor.getHeldNotes().forEach ([&] (const NoteMapping& held)
        {
            if (held.outputNote >= 0)
                pitches.insert ({ held.channel, held.outputNote });
        });

        return pitches;
    }

    using Action = std::function<void (ProcessorHarness&)>;

    struct Step
    {
        Events input;
        Events expected;
        Action before = {};
        bool bypassed = false;
    };

    struct OverlapCase
    {
        const char* name;
        std::vector<Step> steps;
    };

    Action set (const char* id, int index)          { return [=] (ProcessorHarness& h) { h.setChoice (id, index); }; }
    Action publishChord (juce::uint16 mask)         { return [=] (ProcessorHarness&) { ScopedFreshSharedRecord::publishChord (mask); }; }

    Action inSequence (std::vector<Action> actions)
    {
        return [=] (ProcessorHarness& h)
        {
            for (const auto& action : actions)
                action (h);
        };
    }

    // Every case starts in C diatonic, Corrective, Interrupt on, nothing published.
    const OverlapCase overlapCases[] {
        { "TwoKeysOnOnePitchReleasedInPressOrder", {
            { { { E::on, 60, 0 }, { E::on, 61, 5 } },     { { E::on, 60, 0 } } },
            { { { E::off, 60, 3, 1, 0 } },                {} },
            { { { E::off, 61, 7, 1, 0 } },                { { E::off, 60, 7, 1, 0 } } } } },

        { "TwoKeysOnOnePitchReleasedInReverseOrder", {
            { { { E::on, 60, 0 }, { E::on, 61, 5 } },     { { E::on, 60, 0 } } },
            { { { E::off, 61, 3, 1, 0 } },                {} },
            { { { E::off, 60, 7, 1, 0 } },                { { E::off, 60, 7, 1, 0 } } } } },

        { "OneKeyPressedTwiceWhileHeld", {
            { { { E::on, 61, 0 }, { E::on, 61, 9, 1, 50 } }, { { E::on, 60, 0 } } },
            { { { E::off, 61, 3, 1, 0 } },                {} },
            { { { E::off, 61, 4, 1, 0 } },                { { E::off, 60, 4, 1, 0 } } } } },

        { "SamePitchOnOtherChannelsIsItsOwnNote", {
            { { { E::on, 61, 0, 1 }, { E::on, 60, 0, 2 } }, { { E::on, 60, 0, 1 }, { E::on, 60, 0, 2 } } },
            { { { E::off, 61, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } },
            { { { E::off, 60, 0, 2, 0 } },                { { E::off, 60, 0, 2, 0 } } } } },

        // D is as near to C as to E; ties go down, so the triad folds D onto C.
        { "ChangeMergesTwoHeldKeysOntoOnePitch", {
            { { { E::on, 60, 0 }, { E::on, 62, 0 } },     { { E::on, 60, 0 }, { E::on, 62, 0 } } },
            { {}, { { E::off, 62, 0, 1, 0 } },            inSequence ({ set (Vocabulary::ID::source, chordSource), publishChord (cMajorTriad) }) },
            { { { E::off, 60, 0, 1, 0 } },                {} },
            { { { E::off, 62, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } } } },

        { "ChangeSplitsASharedPitch", {
            { {}, {},                                     inSequence ({ set (Vocabulary::ID::source, chordSource), publishChord (cMajorTriad) }) },
            { { { E::on, 60, 0 }, { E::on, 62, 0 } },     { { E::on, 60, 0 } } },
            { {}, { { E::on, 62, 1, 1, 99 } },            publishChord (0) },
            { { { E::off, 60, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } },
            { { { E::off, 62, 0, 1, 0 } },                { { E::off, 62, 0, 1, 0 } } } } },

        { "FilterDropsAKeyThatThenCountsForNothing", {
            { { { E::on, 61, 0 } },                       { { E::on, 60, 0 } } },
            { { { E::on, 60, 0 }, { E::on, 63, 1 } },     {},                       set (Vocabulary::ID::correction, filter) },
            { { { E::off, 61, 0, 1, 0 }, { E::off, 63, 1, 1, 0 } }, {} },
            { { { E::off, 60, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } } } },

        // In D diatonic C leaves the scale and C# joins it.
        { "FilterSilencesASharedPitchOnAScaleChange", {
            { { { E::on, 60, 0 }, { E::on, 61, 0 } },     { { E::on, 60, 0 } } },
            { {}, { { E::off, 60, 0, 1, 0 }, { E::on, 61, 1, 1, 99 } }, inSequence ({ set (Vocabulary::ID::correction, filter), set (Vocabulary::ID::root, 2) }) },
            { { { E::off, 60, 0, 1, 0 } },                {} },
            { { { E::off, 61, 0, 1, 0 } },                { { E::off, 61, 0, 1, 0 } } } } },

        { "BypassOnWithASharedPitchHeld", {
            { { { E::on, 61, 0 } },                       { { E::on, 60, 0 } } },
            { { { E::on, 60, 0 } },                       {}, {}, true },
            { { { E::off, 61, 0, 1, 0 } },                {} },
            { { { E::off, 60, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } } } },

        { "BypassOffWithASharedPitchHeld", {
            { { { E::on, 60, 0 } },                       { { E::on, 60, 0 } }, {}, true },
            { { { E::on, 61, 0 } },                       {} },
            { { { E::off, 60, 0, 1, 0 } },                {}, {}, true },
            { { { E::off, 61, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } } } },

        { "PanicEndsEveryCountOfItsChannel", {
            { { { E::on, 60, 0 }, { E::on, 61, 0 }, { E::on, 64, 0, 2 } }, { { E::on, 60, 0 }, { E::on, 64, 0, 2 } } },
            { { { E::controller, 123, 5, 1, 0 } },        { { E::controller, 123, 5, 1, 0 } } },
            { { { E::off, 60, 0, 1, 0 }, { E::off, 61, 0, 1, 0 } }, {} },
            { { { E::on, 61, 0 } },                       { { E::on, 60, 0 } } },
            { { { E::off, 64, 0, 2, 0 }, { E::off, 61, 1, 1, 0 } }, { { E::off, 64, 0, 2, 0 }, { E::off, 60, 1, 1, 0 } } } } },

        // A panic at the start of a re-sounding block takes the waiting note-ons with it.
        { "PanicInTheBlockThatResounds", {
            { { { E::on, 65, 0 } },                       { { E::on, 65, 0 } } },
            { { { E::controller, 123, 0, 1, 0 } },        { { E::off, 65, 0, 1, 0 }, { E::controller, 123, 0, 1, 0 } }, set (Vocabulary::ID::root, 2) },
            { { { E::off, 65, 0, 1, 0 } },                {} } } },

        // With Interrupt off held keys keep their pitch; a new key may land on it.
        { "InterruptOffNewKeyJoinsAHeldPitch", {
            { { { E::on, 61, 0 } },                       { { E::on, 60, 0 } },     set (Vocabulary::ID::interrupt, 0) },
            { { { E::on, 60, 0 } },                       {},                       set (Vocabulary::ID::root, 5) },
            { { { E::off, 61, 0, 1, 0 } },                {} },
            { { { E::off, 60, 0, 1, 0 } },                { { E::off, 60, 0, 1, 0 } } } } },

        // The key pressed again sounds where it goes now, and leaves its old pitch.
        { "InterruptOffSameKeyPressedAgainAfterAChange", {
            { { { E::on, 61, 0 } },                       { { E::on, 60, 0 } },     set (Vocabulary::ID::interrupt, 0) },
            { { { E::on, 61, 6 } },                       { { E::off, 60, 6, 1, 0 }, { E::on, 61, 6 } }, set (Vocabulary::ID::root, 2) },
            { { { E::off, 61, 0, 1, 0 } },                {} },
            { { { E::off, 61, 0, 1, 0 } },                { { E::off, 61, 0, 1, 0 } } } } },

        // F goes to E in D diatonic. Released at sample 0 of the block that re-sounds
        // it, the key's release follows the new note-on, and so does a new key that
        // lands on that pitch at sample 0.
        { "ReleaseAndPressInTheBlockThatResounds", {
            { { { E::on, 65, 0 } },                       { { E::on, 65, 0 } } },
            { { { E::off, 65, 0, 1, 0 }, { E::on, 64, 0 } },
              { { E::off, 65, 0, 1, 0 }, { E::on, 64, 1, 1, 99 }, { E::off, 64, 1, 1, 0 }, { E::on, 64, 1 } },
              set (Vocabulary::ID::root, 2) },
            { { { E::off, 64, 0, 1, 0 } },                { { E::off, 64, 0, 1, 0 } } } } },
    };

    void PrintTo (const OverlapCase& c, std::ostream* os)    { *os << c.name; }

    class NoteOverlaps : public ::testing::TestWithParam<OverlapCase>
    {
    protected:
        ScopedFreshSharedRecord fresh;
        ProcessorHarness h;
    };
}

TEST_P (NoteOverlaps, ExactOutput)
{
    h.run ({});
    StrictSynth synth;
    int stepNumber = 0;

    for (const auto& step : GetParam().steps)
    {
        ++stepNumber;

        if (step.before)
            step.before (h);

        const auto output = h.run (step.input, 512, step.bypassed);
        EXPECT_EQ (output, step.expected) << "step " << stepNumber;
        synth.play (output);
    }

    EXPECT_TRUE (synth.faults.empty()) << synth.faults.front();
    EXPECT_TRUE (synth.sounding.empty()) << "still sounding at the end";
    EXPECT_TRUE (h.processor.getActiveNotes().empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, NoteOverlaps, ::testing::ValuesIn (overlapCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (NoteOverlapsHeldKeys, OneRecordAndOneArrowPerKeyHoweverOftenItIsPressed)
{
    const ScopedFreshSharedRecord fresh;
    ProcessorHarness h;
    h.run ({});

    for (int i = 0; i < 3000; ++i)
        h.run ({ { E::on, 61, 0 }, { E::on, 62, 1 } });

    EXPECT_EQ (h.processor.getHeldNotes().size(), 2);
    ASSERT_EQ (h.processor.getActiveNotes().size(), 2u);
    EXPECT_EQ (h.processor.getActiveNotes()[0].inputPitchClass, 1);
    EXPECT_EQ (h.processor.getActiveNotes()[0].outputPitchClass, 0);
}

// Random keys, velocities, changes of every kind, bypass and panics; after every block
// the synth has heard only well-formed pairs and sounds exactly what the held keys
// sound; once every key is up, nothing sounds.
TEST (NoteOverlapsProperty, RandomStreamsStayWellFormed)
{
    const ScopedFreshSharedRecord fresh;

    for (int seed = 1; seed <= 20; ++seed)
    {
        ProcessorHarness h;
        StrictSynth synth;
        juce::Random random (seed);
        std::map<std::pair<int, int>, int> pressesDown;   // what the player holds, per key

        for (int block = 0; block < 400; ++block)
        {
            if (random.nextInt (10) < 6)
                h.changeSomethingAtRandom (random);

            const auto bypassed = random.nextInt (6) == 0;
            Events input;

            for (int i = random.nextInt (6); --i >= 0;)
            {
                const auto position = random.nextInt (3) == 0 ? random.nextInt (2) : random.nextInt (64);
                const auto channel = 1 + random.nextInt (3);

                if (random.nextInt (40) == 0)
                    input.push_back ({ E::controller, random.nextBool() ? 123 : 120, position, channel, 0 });
                else if (random.nextInt (5) < 3)
                    input.push_back ({ E::on, 55 + random.nextInt (14), position, channel, 1 + random.nextInt (127) });
                else    // a release, as a note-off or as a note-on of velocity 0
                    input.push_back ({ random.nextBool() ? E::off : E::on, 55 + random.nextInt (14), position, channel, 0 });
            }

            std::stable_sort (input.begin(), input.end(), [] (const Event& a, const Event& b) { return a.position < b.position; });

            for (const auto& e : input)
            {
                if (e.kind == E::controller)
                    for (int key = 0; key < 128; ++key)
                        pressesDown[{ e.channel, key }] = 0;
                else if (e.kind == E::on && e.velocity > 0)
                    ++pressesDown[{ e.channel, e.note }];
                else
                    pressesDown[{ e.channel, e.note }] = juce::jmax (0, pressesDown[{ e.channel, e.note }] - 1);
            }

            synth.play (h.run (input, 64, bypassed));

            ASSERT_TRUE (synth.faults.empty()) << "seed " << seed << ", block " << block << ": " << synth.faults.front();
            ASSERT_EQ (synth.sounding, pitchesTheHeldKeysSound (h.processor)) << "seed " << seed << ", block " << block;
        }

        for (auto& [key, presses] : pressesDown)
            for (; presses > 0; --presses)
                synth.play (h.run ({ { E::off, key.second, 0, key.first, 0 } }, 64, random.nextBool()));

        EXPECT_TRUE (synth.faults.empty()) << synth.faults.front();
        EXPECT_TRUE (synth.sounding.empty()) << "seed " << seed;
        EXPECT_EQ (h.processor.getHeldNotes().size(), 0) << "seed " << seed;
    }
}
