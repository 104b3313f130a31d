/*
 * Tests what the Conductor writes into the shared scale record: the chord it names from held keys,
 * the scale it publishes on start and on every change, and the cases where it writes nothing or
 * releases the record. Each test takes a fresh record, builds a ConductorHarness, sets parameters,
 * starts it, runs blocks of events and then reads the record's fields. The record's sequence
 * counts writes, and a release sets it to zero while keeping the content. Host behaviour such as
 * scans, bypass and a lone block between prepare and release is replayed by calling prepare, run
 * and releaseResources in that order. The last tests drive SharedRecordWriter directly on a local
 * record.
 */
#include "ConductorHarness.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    struct ConductorTest : ::testing::Test
    {
        // Every test here reads the record, so all of them are skipped when there is none.
        void SetUp() override
        {
            if (ScopedFreshSharedRecord::record() == nullptr)
                GTEST_SKIP() << "no shared record on this machine";
        }

        static SharedScaleData& record()   { return *ScopedFreshSharedRecord::record(); }

        // A fixture member, so each test starts on a fresh record whatever the test before it left
        // behind.
        ScopedFreshSharedRecord fresh;
    };

    // mask has one bit per pitch class counted from C, root is a pitch class, and type is the
    // catalogue entry's name, or empty when no entry is published.
    struct HeldChordCase
    {
        const char* what;
        std::vector<Event> keys;
        juce::uint16 mask;
        int root;
        const char* type;
    };

    Event key (int note, int channel = 1)    { return { Event::on, note, 0, channel }; }
}

//==============================================================================
TEST_F (ConductorTest, NamesTheHeldChordByItsEntryForTheBass)
{
    // C, E and G give 1 + 16 + 128 = 0x091. The same set over a different bass can name a
    // different root: C D G is C sus2 over C but G sus4 over G or over D. Keys on any channel
    // merge into one set of pitch classes, so a key doubled on two channels counts once.
    const std::vector<HeldChordCase> cases {
        { "C major, root position",                  { key (60), key (64), key (67) },            0x091, 0, "_M" },
        { "C major over its third",                  { key (64), key (67), key (72) },            0x091, 0, "_M" },
        { "C major over its fifth",                  { key (55), key (60), key (64) },            0x091, 0, "_M" },
        { "A minor",                                 { key (57), key (60), key (64) },            0x211, 9, "_m" },
        { "B diminished",                            { key (59), key (62), key (65) },            0x824, 11, "_dim" },
        { "augmented: the bass is a root",           { key (64), key (68), key (72) },            0x111, 4, "_aug" },
        { "C D G over C is C sus2",                  { key (60), key (62), key (67) },            0x085, 0, "_sus2" },
        { "the same set over G is G sus4",           { key (55), key (60), key (62) },            0x085, 7, "_sus4" },
        { "the same set over D: next up is G",       { key (50), key (55), key (60) },            0x085, 7, "_sus4" },
        { "the fifth alone",                         { key (60), key (67) },                      0x081, 0, "_5" },
        { "the fifth alone, fourth up from the bass",{ key (55), key (60) },                      0x081, 0, "_5" },
        { "a dyad of neither table: a third",        { key (64), key (60 + 12) },                 0x011, 4, "" },
        { "E G B C names C M7 over its third",       { key (52), key (55), key (59), key (60) },  0x891, 0, "_M7-0" },
        { "C E G B♭ over C",                         { key (48), key (64), key (67), key (70) },  0x491, 0, "_7-17" },
        { "a cluster the catalogue lacks",           { key (61), key (62), key (63) },            0x00e, 1, "" },
        { "the same set on other channels",          { key (60, 1), key (64, 2), key (67, 10) },  0x091, 0, "_M" },
        { "one key on two channels is one note",     { key (60, 1), key (60, 3), key (67, 2) },   0x081, 0, "_5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new harness for each case, started with an empty block, so each chord is the first the
        // record hears from it.
        ConductorHarness conductor;
        conductor.start().run ({});
        const auto before = record().sequence;

        conductor.run (c.keys);

        EXPECT_EQ (record().chordMask, c.mask);
        EXPECT_EQ (record().chordRoot, c.root);
        EXPECT_EQ (chordNameOf (record()), c.type);
        EXPECT_EQ (record().sequence, before + 1) << "one write for the block in which the keys went down";
    }
}

TEST_F (ConductorTest, FewerThanTwoPitchClassesKeepTheChordAndChordOffWithdrawsIt)
{
    ConductorHarness conductor;
    conductor.start().run ({ key (60), key (64), key (67) });
    const auto published = record().sequence;

    // Only C is left, a single pitch class, so the last chord stays published.
    conductor.run ({ { Event::off, 64 }, { Event::off, 67 } });
    EXPECT_EQ (record().sequence, published) << "a single note changes nothing";
    conductor.run ({ { Event::off, 60 } });
    conductor.run ({ key (62) });
    EXPECT_EQ (record().sequence, published) << "nor does letting go of everything, or one new note";
    EXPECT_EQ (record().chordMask, 0x091);
    EXPECT_EQ (chordNameOf (record()), "_M");

    // Chord off clears the mask and the name in one write.
    conductor.set (Vocabulary::ID::chord, Vocabulary::toIndex (Vocabulary::ChordMode::off));
    conductor.run ({});
    EXPECT_GT (record().sequence, published);
    EXPECT_EQ (record().chordMask, 0);
    EXPECT_EQ (chordNameOf (record()), "");

    const auto withdrawn = record().sequence;
    // F and A would be a chord to publish if Chord were on.
    conductor.run ({ key (65), key (69) });
    EXPECT_EQ (record().sequence, withdrawn) << "with Chord off, held notes publish nothing";
}

TEST_F (ConductorTest, PassesMidiUnchangedAndSilencesTheAudio)
{
    ConductorHarness conductor;
    conductor.start();
    conductor.audio.clear();
    // A single sample of 0.5 in the buffer must come out as silence.
    conductor.audio.setSample (0, 10, 0.5f);

    const std::vector<Event> events { key (61), { Event::controller, 64, 3, 1, 127 }, { Event::off, 61, 9, 2, 0 } };
    // The events come back exactly as sent: a note-on, a controller, and a note-off on another
    // channel.
    EXPECT_EQ (conductor.run (events), events);
    EXPECT_EQ (conductor.audio.getMagnitude (0, conductor.audio.getNumSamples()), 0.0f);
}

//==============================================================================
TEST_F (ConductorTest, PublishesItsScaleOnStartAndOnEveryChange)
{
    ConductorHarness conductor;
    // Set before start, so the first block publishes them: one write takes the fresh record's
    // sequence to 1.
    conductor.set (Vocabulary::ID::root, 2);
    conductor.set (Vocabulary::ID::scaleClass, 3);
    conductor.start().run ({});

    EXPECT_EQ (record().sequence, 1u);
    EXPECT_EQ (record().root, 2);
    EXPECT_EQ (record().scaleClass, 3);
    // The provenance names the Conductor as publisher, and the processor knows it was the last to
    // write.
    EXPECT_EQ (RecordProvenance::of (record()).publisher, RecordPublisher::conductor);
    EXPECT_TRUE (conductor.processor.wroteRecordLast());

    conductor.run ({});
    EXPECT_EQ (record().sequence, 1u) << "nothing changed, nothing written";

    // A state restore (a reopened project) publishes what it restores.
    conductor.restoreScale (9, 0);
    // The restored scale is published by the next block, which is the record's second write.
    conductor.run ({});

    EXPECT_EQ (record().sequence, 2u);
    EXPECT_EQ (record().root, 9);
    EXPECT_EQ (record().scaleClass, 0);
}

TEST_F (ConductorTest, WithPublishOffItWritesNothingAtAll)
{
    // A byte copy of the whole record, compared with memcmp at the end: not even a release may
    // touch it.
    const auto before = record();
    {
        ConductorHarness conductor;
        conductor.set (Vocabulary::ID::publish, 0);
        conductor.start().run ({});
        conductor.set (Vocabulary::ID::root, 4);
        conductor.run ({ key (60), key (63), key (67) });
        // A bypassed block, a normal block, and the harness's destruction at the end of the scope:
        // none of them may write.
        conductor.run ({}, true);
        conductor.run ({});
    }

    EXPECT_EQ (std::memcmp (&before, &record(), sizeof (SharedScaleData)), 0);
}

TEST_F (ConductorTest, ReleasesOnlyARecordItWroteLast)
{
    {
        // A host's scan: created, asked about and destroyed, never processing.
        const auto before = record();
        ConductorHarness scanned;
        // prepare and releaseResources with no block in between, as a host's scan does, must leave
        // every byte alone.
        scanned.prepare();
        scanned.processor.releaseResources();
        EXPECT_EQ (std::memcmp (&before, &record(), sizeof (SharedScaleData)), 0);
    }

    {
        ConductorHarness conductor;
        conductor.set (Vocabulary::ID::root, 7);
        // This Conductor publishes root 7 and C major, and its destruction at the end of the scope
        // releases the record.
        conductor.start().run ({ key (60), key (64), key (67) });
    }

    EXPECT_EQ (record().sequence, 0u) << "removing the plug-in released the record";
    EXPECT_EQ (record().root, 7) << "and kept what it published";
    EXPECT_EQ (record().chordMask, 0x091);

    {
        ConductorHarness conductor;
        conductor.start().run ({});
        // A command-line writer publishes root 5 over it, so the Conductor is no longer the last
        // writer.
        SharedRecordWriter tool (RecordPublisher::commandLine);
        auto content = RecordContent::of (record());
        content.root = 5;
        tool.publish (record(), content);
        EXPECT_FALSE (conductor.processor.wroteRecordLast());

        const auto written = record().sequence;
        // Publish off releases only a record this processor wrote last, and this one it did not.
        conductor.set (Vocabulary::ID::publish, 0);
        conductor.run ({});
        EXPECT_EQ (record().sequence, written) << "turning Publish off leaves another publisher's record alone";
    }

    EXPECT_EQ (record().root, 5);
    EXPECT_NE (record().sequence, 0u) << "and so does removing the plug-in";
}

TEST_F (ConductorTest, APublishAfterAReleaseReachesAnInstanceThatSlept)
{
    // An Aurelin instance that follows the record. Its root parameter is normalised, so
    // multiplying by 11 and rounding gives back the root from 0 to 11.
    ProcessorHarness aurelin;
    aurelin.run ({});

    ConductorHarness first;
    first.set (Vocabulary::ID::root, 2);
    first.start().run ({});
    aurelin.run ({});
    ASSERT_EQ (juce::roundToInt (aurelin.processor.parameters.getParameter (Vocabulary::ID::root)->getValue() * 11.0f), 2);

    // Publish off releases; the Aurelin instance does not process meanwhile, so it
    // never sees sequence 0.
    first.set (Vocabulary::ID::publish, 0);
    first.run ({});
    EXPECT_EQ (record().sequence, 0u);
    EXPECT_EQ (record().root, 2);

    // A new instance, or a reopened project, keeps its own settings after a release.
    ProcessorHarness reopened;
    reopened.setScale (5, 1);
    reopened.run ({});
    EXPECT_EQ (juce::roundToInt (reopened.processor.parameters.getParameter (Vocabulary::ID::root)->getValue() * 11.0f), 5);

    // Another Conductor starts publishing: its first sequence must differ from every
    // value the sleeping instance has seen, or it would not follow.
    ConductorHarness second;
    // The release set the sequence to zero, but the new publisher writes 2, past the 1 the
    // sleeping instance saw last; a repeat of 1 would look unchanged to it.
    second.set (Vocabulary::ID::root, 4);
    second.start().run ({});
    EXPECT_EQ (record().sequence, 2u);

    // The sleeping instance's next block sees sequence 2 and follows it to root 4.
    aurelin.run ({});
    EXPECT_EQ (juce::roundToInt (aurelin.processor.parameters.getParameter (Vocabulary::ID::root)->getValue() * 11.0f), 4);
}

TEST_F (ConductorTest, BypassPublishesNothingAndTheReturnPublishesOnce)
{
    ConductorHarness conductor;
    conductor.start().run ({});
    const auto started = record().sequence;

    conductor.set (Vocabulary::ID::root, 3);
    // A root change and a chord arriving in a bypassed block write nothing.
    conductor.run ({ key (60), key (64), key (67) }, true);
    EXPECT_EQ (record().sequence, started);

    // The first block that is not bypassed writes both in a single write.
    conductor.run ({});
    EXPECT_EQ (record().sequence, started + 1);
    EXPECT_EQ (record().root, 3);
    EXPECT_EQ (record().chordMask, 0x091) << "the chord held while bypassed comes along";
}

TEST_F (ConductorTest, AHostsLoneBlockBetweenPrepareAndReleaseWritesNothing)
{
    // Ardour opening a project: one block between activating and deactivating to read
    // an LV2 plug-in's latency, with the defaults, then the same after restoring the
    // project's state; only then does the engine run it.
    const auto before = record();
    ConductorHarness conductor;
    // The defaults and a held chord in a lone block between prepare and release.
    conductor.prepare().run ({ key (60), key (64), key (67) });
    conductor.processor.releaseResources();

    // Then a restored scale and another lone block: still no byte is written.
    conductor.restoreScale (4, 2);
    conductor.prepare().run ({});
    conductor.processor.releaseResources();
    EXPECT_EQ (std::memcmp (&before, &record(), sizeof (SharedScaleData)), 0);

    conductor.prepare().run ({});
    EXPECT_EQ (record().sequence, before.sequence) << "the first block of a run is no run yet";
    conductor.run ({});
    EXPECT_EQ (record().sequence, before.sequence + 1) << "the second block publishes what it holds";
    EXPECT_EQ (record().root, 4);
    EXPECT_EQ (record().scaleClass, 2);

    // Switched off in the project: it runs bypassed from the start, and publishes in
    // the first block after it is switched on.
    const auto published = record().sequence;
    conductor.processor.releaseResources();
    // Released and prepared again, then run bypassed from the first block: nothing is written.
    conductor.prepare().run ({}, true);
    conductor.run ({}, true);
    EXPECT_EQ (record().sequence, published);
    // The first block that is not bypassed writes exactly once.
    conductor.run ({});
    EXPECT_EQ (record().sequence, published + 1);
}

//==============================================================================
TEST (SharedRecordWriter, SequencesNeverRepeatAcrossReleasesAndKeepOtherFields)
{
    // A local record rather than the shared one, since the writer's functions take any
    // SharedScaleData.
    SharedScaleData record {};
    record.reservedWord = SharedScaleData::reservedWordOnCreation;
    record.sequence = 41;   // written by a publisher that kept no count

    // The tokens 77 and 78 are given explicitly so that the provenance can be checked against
    // them.
    SharedRecordWriter writer (RecordPublisher::commandLine, 77);
    RecordContent content;
    content.root = 3;
    // The chord name "_m7-13" is six characters long, and the release must keep it.
    content.setChordName ("_m7-13", 6);

    // The publish takes the sequence one past what it finds: 41 becomes 42.
    EXPECT_EQ (writer.publish (record, content), 42u);
    EXPECT_TRUE (writer.wroteLast (record));

    // Release sets only the sequence to zero; the root and the chord name stay.
    SharedRecordWriter::release (record);
    EXPECT_EQ (record.sequence, 0u);
    EXPECT_EQ (record.root, 3);
    EXPECT_EQ (chordNameLength (record), 6u);
    EXPECT_FALSE (writer.wroteLast (record)) << "a released record is nobody's to release again";

    SharedRecordWriter other (RecordPublisher::conductor, 78);
    // Another writer continues the count past the released record: 43, not 1.
    EXPECT_EQ (other.publish (record, content), 43u);
    // The first writer no longer wrote last, so its release changes nothing and returns false.
    EXPECT_FALSE (writer.releaseIfLastWriter (record));
    EXPECT_EQ (record.sequence, 43u);

    const auto provenance = RecordProvenance::of (record);
    EXPECT_EQ (provenance.publisher, RecordPublisher::conductor);
    EXPECT_EQ (provenance.writer, 78u);
    EXPECT_EQ (provenance.count, 43u);
    EXPECT_EQ (record.reservedWord, 12000) << "the word readers may know stays as created";
}

TEST (SharedRecordWriter, TokensDifferBetweenInstances)
{
    // Two calls must give two different tokens, and a writer made without a token gets a nonzero
    // one.
    EXPECT_NE (SharedRecordWriter::makeToken(), SharedRecordWriter::makeToken());
    EXPECT_NE (SharedRecordWriter (RecordPublisher::conductor).getWriterToken(), 0u);
}
