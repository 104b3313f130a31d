// Aurelin playing a set of any kind: a library scale it chooses itself (LIBRARY_SCALE
// and TONIC, with the stand-in kept in ROOT and SCALE_CLASS), its own set, a set
// followed from the record, and all in saved states, old and new, whole and damaged.

#include "ProcessorHarness.h"
#include "ScaleLibrary.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

namespace
{
    constexpr std::uint16_t aMinorPentatonic = (1u << 9) | (1u << 0) | (1u << 2) | (1u << 4) | (1u << 7);
    constexpr int dropped = -1;

    int choiceOf (const char* libraryName)
    {
        return ScaleLibrary::find (libraryName) + 1;
    }

    /** The message thread's turn: the timers that keep the parameters in step. */
    void letTimersRun()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
    }

    juce::String stateXml (int root, int scaleClass, const juce::String& appended)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvaneParams>"
               "<PARAM id=\"CORRECTION\" value=\"0.0\"/><PARAM id=\"INTERRUPT\" value=\"1.0\"/>"
               "<PARAM id=\"ROOT\" value=\"" + juce::String (root) + "\"/><PARAM id=\"SCALE_CLASS\" value=\""
               + juce::String (scaleClass) + "\"/><PARAM id=\"SOURCE\" value=\"0.0\"/>" + appended + "</CorvaneParams>";
    }

    struct ScaleSetTest : ::testing::Test
    {
        /** The note a key sounds in one block (pressed and let go), or dropped. */
        int keyTo (int key)
        {
            const auto out = harness.run ({ { Event::on, key, 0 }, { Event::off, key, 1 } });
            return out.empty() ? dropped : out.front().note;
        }

        int choice (const char* id)
        {
            return dynamic_cast<juce::AudioParameterChoice*> (harness.processor.parameters.getParameter (id))->getIndex();
        }

        void restore (const juce::String& xml)
        {
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
            harness.processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        /** A saved state, what LIBRARY_SCALE should say after it, where F and F♯ should
            go, and whether the window should hear of a scale that gave way. */
        struct RestoreCase
        {
            const char* what;
            juce::String xml;
            int libraryChoice;
            int keyF, keyFSharp;
            bool noticed;
        };

        /** Restores the case's state over a library scale, so that every case has
            something to undo, and checks what plays. */
        void expectRestores (const RestoreCase& c)
        {
            harness.setChoice (Vocabulary::ID::libraryScale, choiceOf ("Chromatic"));
            harness.run ({});
            letTimersRun();

            restore (c.xml);
            EXPECT_EQ (choice (Vocabulary::ID::libraryScale), c.libraryChoice) << c.what;
            EXPECT_EQ (keyTo (65), c.keyF) << c.what;
            EXPECT_EQ (keyTo (66), c.keyFSharp) << c.what;
            EXPECT_EQ (harness.processor.getScaleNotice().isNotEmpty(), c.noticed) << c.what << ": " << harness.processor.getScaleNotice();
        }

        const ScopedFreshSharedRecord fresh;
        ProcessorHarness harness;
    };
}

TEST_F (ScaleSetTest, AChosenLibraryScalePlaysAndItsStandInFillsRootAndScaleClass)
{
    harness.setChoice (Vocabulary::ID::libraryScale, choiceOf ("Minor Pentatonic"));
    harness.setChoice (Vocabulary::ID::tonic, 9);

    // F# goes up to G, B flat down to A: A C D E G, not a catalogue scale.
    EXPECT_EQ (keyTo (66), 67);
    letTimersRun();
    EXPECT_EQ (choice (Vocabulary::ID::root), 0);
    EXPECT_EQ (choice (Vocabulary::ID::scaleClass), 0) << "C acoustic holds A C D E G with two notes besides";
    EXPECT_EQ (keyTo (70), 69);
    EXPECT_EQ (harness.processor.getPlayingScaleSet(), (RecordScaleSet { aMinorPentatonic, 9, ScaleLibrary::find ("Minor Pentatonic") }));

    // Moving the root elsewhere is the latest change: D diatonic plays, and the
    // library scale gives way.
    harness.setScale (2, 1);
    EXPECT_EQ (keyTo (66), 66);
    letTimersRun();
    EXPECT_EQ (choice (Vocabulary::ID::libraryScale), Vocabulary::catalogueChoice);
    EXPECT_FALSE (harness.processor.getPlayingScaleSet().isPresent());
}

TEST_F (ScaleSetTest, ASetInTheRecordPlaysUntilTheScaleIsMovedAndStaleBytesAreNotTaken)
{
    auto* record = ScopedFreshSharedRecord::record();

    if (record == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    SharedRecordWriter writer (RecordPublisher::commandLine);
    RecordContent content;
    content.setScaleSet (aMinorPentatonic, 9, RecordScaleSet::noLibraryEntry);
    writer.publish (*record, content);

    EXPECT_EQ (keyTo (66), 67);
    EXPECT_EQ (harness.processor.getPlayingScaleSet().set, aMinorPentatonic);

    harness.setScale (2, 1);
    EXPECT_EQ (keyTo (66), 66);

    // An older publisher writes C acoustic over the set's bytes: that is what plays.
    writer.publish (*record, content);
    EXPECT_EQ (keyTo (70), 69);
    record->root = 0;
    record->scaleClass = 0;
    record->sequence += 1;
    EXPECT_EQ (keyTo (70), 69) << "the stand-in still agrees: the set is taken";
    record->scaleClass = 1;
    record->sequence += 1;
    EXPECT_EQ (keyTo (70), 69) << "C diatonic: B flat to A as well";
    EXPECT_EQ (keyTo (66), 65) << "C diatonic, not the set: F# down to F";
    EXPECT_FALSE (harness.processor.getPlayingScaleSet().isPresent());
}

TEST_F (ScaleSetTest, ARecordedScaleAfterAChosenLibraryScaleIsTheLatestChangeEverywhere)
{
    auto* record = ScopedFreshSharedRecord::record();

    if (record == nullptr)
        GTEST_SKIP() << "no shared record on this machine";

    // The record speaks between the block that takes the choice and the message
    // thread's turn: another scale, or the very catalogue scale that stands in for it.
    const struct { const char* what; int root, scaleClass, key, keyTo; } cases[]
    {
        { "D diatonic", 2, 1, 61, 61 },
        { "C acoustic, the library scale's own stand-in", 0, 0, 70, 70 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness.setChoice (Vocabulary::ID::libraryScale, choiceOf ("Minor Pentatonic"));
        harness.setChoice (Vocabulary::ID::tonic, 9);
        EXPECT_EQ (keyTo (66), 67) << "the library scale plays";

        SharedRecordWriter writer (RecordPublisher::commandLine);
        RecordContent content;
        content.setCatalogueScale (c.root, c.scaleClass);
        writer.publish (*record, content);
        EXPECT_EQ (keyTo (c.key), c.keyTo) << "the record's scale plays";

        letTimersRun();
        EXPECT_EQ (keyTo (c.key), c.keyTo) << "and goes on playing";
        EXPECT_EQ (choice (Vocabulary::ID::root), c.root);
        EXPECT_EQ (choice (Vocabulary::ID::scaleClass), c.scaleClass);
        EXPECT_EQ (choice (Vocabulary::ID::libraryScale), Vocabulary::catalogueChoice) << "the library scale gave way";
        EXPECT_FALSE (harness.processor.getPlayingScaleSet().isPresent());
    }
}

TEST_F (ScaleSetTest, SavedStatesOldNewAndDamaged)
{
    harness.setChoice (Vocabulary::ID::libraryScale, choiceOf ("Minor Pentatonic"));
    harness.setChoice (Vocabulary::ID::tonic, 9);
    harness.run ({});
    letTimersRun();

    juce::MemoryBlock saved;
    harness.processor.getStateInformation (saved);
    const auto savedText = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    const auto pentatonicChoice = juce::String (choiceOf ("Minor Pentatonic")) + ".0";
    EXPECT_TRUE (savedText.contains ("<PARAM id=\"SOURCE\" value=\"0.0\"/><PARAM id=\"SNAP\"")) << savedText;
    EXPECT_TRUE (savedText.endsWith ("<PARAM id=\"LIBRARY_SCALE\" value=\"" + pentatonicChoice
                                     + "\"/><PARAM id=\"TONIC\" value=\"9.0\"/></CorvaneParams>")) << savedText;

    const auto appended = [] (const juce::String& library, const juce::String& tonic)
    {
        return "<PARAM id=\"LIBRARY_SCALE\" value=\"" + library + "\"/><PARAM id=\"TONIC\" value=\"" + tonic + "\"/>";
    };

    const RestoreCase cases[]
    {
        { "the new state", savedText, choiceOf ("Minor Pentatonic"), 64, 67, false },
        { "the new state as an older build reads it: its stand-in, C acoustic",
          stateXml (0, 0, {}), Vocabulary::catalogueChoice, 64, 66, false },
        { "an old state: E diatonic", stateXml (4, 1, {}), Vocabulary::catalogueChoice, 64, 66, false },
        { "a library scale beyond this library: its stand-in", stateXml (0, 0, appended ("999.0", "9.0")),
          Vocabulary::catalogueChoice, 64, 66, true },
        { "a library scale whose stand-in is not ROOT and SCALE_CLASS", stateXml (4, 1, appended (pentatonicChoice, "9.0")),
          Vocabulary::catalogueChoice, 64, 66, true },
    };

    for (const auto& c : cases)
    {
        expectRestores (c);
        letTimersRun();
        EXPECT_EQ (choice (Vocabulary::ID::libraryScale), c.libraryChoice) << c.what << ", once the timers ran";
    }

    EXPECT_EQ (harness.processor.getScaleNotice(), "Saved scale unknown here: playing E Diatonic");
}

TEST_F (ScaleSetTest, OwnSetPlaysIsSavedAfterTheParametersAndComesBackOrGivesWay)
{
    // A minor pentatonic as a set of one's own: A C D E G, intervals 0 3 5 7 10 above A.
    constexpr int pentatonicIntervals = (1 << 0) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 10);
    harness.processor.getScaleSetChoice().setOwnSet (pentatonicIntervals, "Sunset");
    harness.setChoice (Vocabulary::ID::tonic, 9);
    harness.setChoice (Vocabulary::ID::libraryScale, Vocabulary::ownSetChoice);
    harness.run ({});
    letTimersRun();

    EXPECT_EQ (harness.processor.getPlayingScaleSet(), (RecordScaleSet { aMinorPentatonic, 9, RecordScaleSet::noLibraryEntry }));
    EXPECT_EQ (keyTo (65), 64);
    EXPECT_EQ (keyTo (66), 67);

    juce::MemoryBlock saved;
    harness.processor.getStateInformation (saved);
    const auto savedText = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (savedText.endsWith ("<PARAM id=\"TONIC\" value=\"9.0\"/><OWN_SET intervals=\"" + juce::String (pentatonicIntervals)
                                     + "\" name=\"Sunset\"/></CorvaneParams>")) << savedText;

    const auto withOwnSet = [&] (const juce::String& child)
    {
        return savedText.replace ("<OWN_SET intervals=\"" + juce::String (pentatonicIntervals) + "\" name=\"Sunset\"/>", child);
    };

    const RestoreCase cases[]
    {
        { "the saved own set", savedText, Vocabulary::ownSetChoice, 64, 67, false },
        // Its stand-in, C acoustic, plays where the set cannot be had.
        { "the own set chosen, its child missing", withOwnSet ({}), Vocabulary::catalogueChoice, 64, 66, true },
        { "a set without its tonic", withOwnSet ("<OWN_SET intervals=\"2\" name=\"x\"/>"), Vocabulary::catalogueChoice, 64, 66, true },
        { "a set beyond the octave", withOwnSet ("<OWN_SET intervals=\"99999\" name=\"x\"/>"), Vocabulary::catalogueChoice, 64, 66, true },
        { "a set that is no number", withOwnSet ("<OWN_SET intervals=\"many\"/>"), Vocabulary::catalogueChoice, 64, 66, true },
        { "an older state", stateXml (4, 1, {}), Vocabulary::catalogueChoice, 64, 66, false },
    };

    for (const auto& c : cases)
        expectRestores (c);

    // A name is kept to its length, and an empty set is refused where it is made.
    auto& choiceOfSets = harness.processor.getScaleSetChoice();
    choiceOfSets.setOwnSet (pentatonicIntervals, juce::String::repeatedString ("x", 200));
    EXPECT_EQ (choiceOfSets.getOwnSet().name.length(), ScaleSetChoice::maxOwnSetNameLength);
    choiceOfSets.setOwnSet (0, "nothing");
    EXPECT_EQ (choiceOfSets.getOwnSet().intervals, pentatonicIntervals);
}
