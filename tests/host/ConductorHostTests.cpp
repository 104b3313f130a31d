#include "HostTestSupport.h"
#include "ScaleLibrary.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace HostTest;

namespace
{
    /** The record as this process maps it, kept fresh and put back afterwards. */
    struct ConductorHost : ::testing::Test
    {
        SharedRecordGuard guard;
        SharedScaleState mapping;
        SharedScaleData& record() { return *mapping.data; }
    };

    const juce::StringArray heldChord { "--note", "60@0+30000", "--note", "64@0+30000", "--note", "67@0+30000",
                                        "--note", "62@30000", "--note", "65@30000", "--note", "69@30000" };
}

//==============================================================================
TEST (ConductorHostInfo, HasItsOwnIdentityAndClassIds)
{
    const auto run = runHost ({ "info", getConductorBundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto& report = run.out;

    EXPECT_EQ (valueAfter (report, "name"), "Aurelin Conductor");
    EXPECT_EQ (valueAfter (report, "vendor"), "Corvane LLC");
    EXPECT_EQ (valueAfter (report, "version"), "1.0.3");
    EXPECT_EQ (valueAfter (report, "category"), "Fx");
    EXPECT_EQ (valueAfter (report, "MIDI in"), "yes");
    EXPECT_EQ (valueAfter (report, "MIDI out"), "yes");
    EXPECT_EQ (valueAfter (report, "MIDI effect"), "no");
    EXPECT_TRUE (report.contains ("  output 0: \"Output\", stereo (2 channels: L R), enabled by default")) << report;

    for (const auto* line : { "ROOT (host ID", "SCALE_CLASS (host ID", "CHORD (host ID", "PUBLISH (host ID" })
        EXPECT_TRUE (report.contains (line)) << line << "\n" << report;

    EXPECT_TRUE (report.contains ("\"Chord\", default \"Follow\"")) << report;
    EXPECT_TRUE (report.contains ("\"Publish\", default \"On\"")) << report;
    EXPECT_TRUE (report.contains ("\"Root\", default \"C\"")) << report;
    EXPECT_TRUE (report.contains ("\"Scale Class\", default \"Diatonic\"")) << report;

    // The last four bytes are the plug-in code "Xp5c"; Aurelin's end in "Xp5i".
    const auto parsed = parseFactory (report);
    ASSERT_EQ (parsed.classes.size(), 2u);
    EXPECT_EQ (parsed.classes[0].at ("class ID"), "AB CD EF 01 91 82 FA EB 4D 61 6E 75 58 70 35 63");
    EXPECT_EQ (parsed.classes[1].at ("class ID"), "AB CD EF 01 12 34 AB CD 4D 61 6E 75 58 70 35 63");
    EXPECT_EQ (parsed.classes[0].at ("name"), "Aurelin Conductor");
    EXPECT_EQ (parsed.classes[0].at ("sub-categories"), "Fx");
}

TEST_F (ConductorHost, AScanChangesNothingInTheRecord)
{
    const auto before = record();
    const auto run = runHost ({ "info", getConductorBundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (std::memcmp (&before, &record(), sizeof (SharedScaleData)), 0);
}

//==============================================================================
TEST_F (ConductorHost, SteersAurelinInOneBlockLoop)
{
    auto args = juce::StringArray { "play", getConductorBundle().getFullPathName() };
    args.addArray (heldChord);
    args.addArray ({ "--track", getBundle().getFullPathName(), "--set", "SOURCE=Chord",
                     "--note", "62@1000+9000", "--note", "65@12000+9000", "--note", "66@36000+9000", "--note", "70@48000+9000" });

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // The Conductor passes its notes on unchanged.
    EXPECT_EQ (midiEvents (run.out, "in1"), midiEvents (run.out, "out1")) << run.out;

    // Over C E G, D and F go to the nearest chord tones C and E; once D F A is held,
    // F♯ goes to F and B♭ to A. The chord reaches Aurelin in the block it changed.
    const std::vector<std::string> expected {
        "1000 note-on 1 60 100", "10000 note-off 1 60 0",
        "12000 note-on 1 64 100", "21000 note-off 1 64 0",
        "36000 note-on 1 65 100", "45000 note-off 1 65 0",
        "48000 note-on 1 69 100", "57000 note-off 1 69 0",
    };
    EXPECT_EQ (midiEvents (run.out, "out2"), expected) << run.out;
    EXPECT_EQ (valueAfter (run.out, "track 2 sounding at the end"), "none") << run.out;

    // The Conductor went away with the host and released what it wrote last.
    EXPECT_EQ (record().sequence, 0u);
    EXPECT_EQ (record().chordMask, 0x224) << "D F A stays in the record";
    EXPECT_EQ (RecordProvenance::of (record()).publisher, RecordPublisher::conductor);
}

TEST_F (ConductorHost, SteersAurelinInAnotherProcess)
{
    auto conductorArgs = juce::StringArray { "play", getConductorBundle().getFullPathName(), "--set", "ROOT=D",
                                             "--note", "60@0", "--note", "64@0", "--note", "67@0", "--note", "72@512",
                                             "--length", "96000", "--wait-ms", "10" };
    RunningHost conductor (conductorArgs);
    conductor.readUntil ("out  block 1");   // the second block (its C doubles the chord's) has published the chord

    ASSERT_EQ (record().chordMask, 0x091);
    EXPECT_EQ (record().root, 2);
    const auto published = record().sequence;
    EXPECT_NE (published, 0u);

    const auto aurelin = runHost ({ "play", getBundle().getFullPathName(), "--set", "SOURCE=Chord",
                                    "--note", "62@0+4800", "--note", "61@9600+4800" });
    ASSERT_EQ (aurelin.exitCode, 0) << aurelin.err;
    EXPECT_EQ (midiEvents (aurelin.out, "out"),
               (std::vector<std::string> { "0 note-on 1 60 100", "4800 note-off 1 60 0",
                                           "9600 note-on 1 60 100", "14400 note-off 1 60 0" })) << aurelin.out;
    EXPECT_TRUE (valueAfter (aurelin.out, "parameters at the end").contains ("Root = D")) << aurelin.out;

    const auto finished = conductor.finish();
    EXPECT_EQ (finished.exitCode, 0) << finished.err;
    EXPECT_EQ (record().sequence, 0u) << "released when the Conductor's host ended";
    EXPECT_EQ (record().root, 2);
}

TEST_F (ConductorHost, ALibraryScaleSetThroughItsParametersIsPlayedByAurelinInBothFormats)
{
    const auto pentatonic = ScaleLibrary::find ("Minor Pentatonic");
    const RecordScaleSet aMinorPentatonic { (1u << 9) | (1u << 0) | (1u << 2) | (1u << 4) | (1u << 7), 9, pentatonic };

    for (const auto& [conductorBundle, aurelinBundle] : { std::pair { getConductorBundle(), getBundle() },
                                                          std::pair { getConductorLv2Bundle(), getLv2Bundle() } })
    {
        SCOPED_TRACE (conductorBundle.getFileName().toStdString());
        guard.makeFresh();

        // The Conductor publishes from its second block on; Aurelin's keys come after it.
        const auto run = runHost ({ "play", conductorBundle.getFullPathName(), "--set", "LIBRARY_SCALE=Minor Pentatonic",
                                    "--set", "TONIC=A", "--set", "CHORD=Off", "--length", "6000",
                                    "--track", aurelinBundle.getFullPathName(),
                                    "--note", "65@1024+500", "--note", "66@2048+500", "--note", "70@3072+500" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // A C D E G: F to E, F sharp up to G, B flat down to A. C acoustic, its
        // stand-in, would keep F sharp and B flat; C diatonic would keep F.
        EXPECT_EQ (midiEvents (run.out, "out2"),
                   (std::vector<std::string> { "1024 note-on 1 64 100", "1524 note-off 1 64 0",
                                               "2048 note-on 1 67 100", "2548 note-off 1 67 0",
                                               "3072 note-on 1 69 100", "3572 note-off 1 69 0" })) << run.out;

        // Released when the host ended, with the set and its stand-in kept.
        EXPECT_EQ (record().sequence, 0u);
        EXPECT_EQ (RecordScaleSet::of (record()), aMinorPentatonic);
        EXPECT_EQ (record().root, 0);
        EXPECT_EQ (record().scaleClass, 0);
    }
}

//==============================================================================
namespace
{
    /** A step of a reopen report and the record's scale and sequence after it. */
    struct ReopenStep
    {
        std::string step;
        std::string scale;
        juce::uint64 sequence;
    };

    std::vector<ReopenStep> reopenSteps (const juce::String& report)
    {
        static const std::regex lineFormat (R"(^(.+): record scale ([^,]+),.*, sequence (\d+)$)");
        std::vector<ReopenStep> steps;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            const auto text = line.toStdString();
            std::smatch parts;

            if (std::regex_match (text, parts, lineFormat))
                steps.push_back ({ parts[1].str(), parts[2].str(), std::stoull (parts[3].str()) });
        }

        return steps;
    }
}

// Opening a project in Ardour 7.3: an LV2 plug-in is loaded, run for one block to read
// its latency, given the project's state and Enabled port, run for one block again,
// and then run by the engine. A VST3 host that runs one block between activating and
// deactivating does the like. Another publisher wrote since the project was saved.
TEST_F (ConductorHost, OpeningAProjectPublishesOnlyOnceTheConductorRunsSwitchedOn)
{
    for (const auto& bundle : { getConductorLv2Bundle(), getConductorBundle() })
    {
        for (const auto switchedOff : { true, false })
        {
            SCOPED_TRACE ((bundle.getFileName() + (switchedOff ? ", switched off" : ", switched on")).toStdString());
            ASSERT_TRUE (guard.publish (9, 1));
            const auto published = record().sequence;

            auto args = juce::StringArray { "reopen", bundle.getFullPathName(), "--set", "ROOT=E",
                                            "--set", "SCALE_CLASS=Harmonic Major", "--block", "1024" };

            if (switchedOff)
                args.add ("--bypass");

            const auto run = runHost (args);
            ASSERT_EQ (run.exitCode, 0) << run.err;

            const auto steps = reopenSteps (run.out);
            const auto switchedOn = std::find_if (steps.begin(), steps.end(), [] (const ReopenStep& step)
            {
                return step.step.rfind ("running switched on", 0) == 0;
            });
            ASSERT_NE (switchedOn, steps.end()) << run.out;
            ASSERT_GE (steps.end() - switchedOn, 2) << run.out;

            for (auto step = steps.begin(); step != switchedOn; ++step)
                EXPECT_TRUE (step->sequence == published && step->scale == "A Diatonic") << step->step << "\n" << run.out;

            // Running switched off, the first block switched on publishes; started
            // switched on, the second block of the run (the first is what a lone block
            // would be).
            const auto publishing = switchedOn + (switchedOff ? 0 : 1);
            EXPECT_EQ (publishing->scale, "E Harmonic Major") << run.out;
            EXPECT_NE (publishing->sequence, published) << run.out;
            EXPECT_EQ (steps.back().sequence, publishing->sequence) << "published once\n" << run.out;
        }
    }
}

//==============================================================================
namespace
{
    /** A phrase that modulates, at 90 beats per minute, in quarter notes: C major
        (8 beats), G major from F sharp (12 beats), C major again (12 beats). */
    juce::File writeModulatingPhrase (const juce::File& file)
    {
        constexpr int ticksPerBeat = 960;
        constexpr double beatsPerMinute = 90.0;
        const std::vector<int> keys { 60, 62, 64, 65, 67, 69, 71, 72,
                                      66, 67, 69, 71, 74, 76, 66, 67, 69, 71, 74, 76,
                                      65, 64, 62, 60, 71, 69, 67, 65, 64, 62, 60, 72 };
        juce::MidiMessageSequence track;
        auto tempo = juce::MidiMessage::tempoMetaEvent ((int) (60.0e6 / beatsPerMinute));
        tempo.setTimeStamp (0);
        track.addEvent (tempo);

        for (size_t i = 0; i < keys.size(); ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, keys[i], (juce::uint8) 90), (double) i * ticksPerBeat);
            track.addEvent (juce::MidiMessage::noteOff (1, keys[i]), (double) (i + 1) * ticksPerBeat);
        }

        track.updateMatchedPairs();
        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (ticksPerBeat);
        midiFile.addTrack (track);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        midiFile.writeTo (stream);
        return file;
    }

    struct RecordChange
    {
        double beat;
        std::string scale;
    };

    /** The scales the record moved to while the host played, with the beat. */
    std::vector<RecordChange> scaleChanges (const juce::String& report)
    {
        static const std::regex lineFormat (R"(^after block \d+ \(beat ([\d.]+)\), record: scale ([^,]+),.*$)");
        std::vector<RecordChange> changes;
        std::string last;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            const auto text = line.toStdString();
            std::smatch parts;

            if (std::regex_match (text, parts, lineFormat) && parts[2].str() != last)
            {
                last = parts[2].str();
                changes.push_back ({ std::stod (parts[1].str()), last });
            }
        }

        return changes;
    }
}

TEST_F (ConductorHost, FollowsAModulatingPhraseAndAurelinFollowsIt)
{
    TempFolder folder;
    const auto phrase = writeModulatingPhrase (folder.file ("modulating.mid"));
    constexpr int samplesPerBeat = 32000;   // 90 beats per minute at 48 kHz

    // Aurelin, on the second track, plays F once in each phrase.
    const auto probe = [] (double beat) { return "65@" + juce::String ((int) (beat * samplesPerBeat)) + "+8000"; };

    for (const auto* source : { "Follow Playing", "Manual" })
    {
        SCOPED_TRACE (source);
        const auto run = runHost ({ "play", getConductorBundle().getFullPathName(), "--midi", phrase.getFullPathName(),
                                    "--set", juce::String ("SCALE_SOURCE=") + source, "--set", "CHORD=Off", "--show-record",
                                    "--track", getBundle().getFullPathName(),
                                    "--note", probe (4.0), "--note", probe (18.0), "--note", probe (30.0) });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("90 beats per minute")) << run.out;

        const auto changes = scaleChanges (run.out);
        const auto aurelinOut = midiEvents (run.out, "out2");

        if (juce::String (source) == "Manual")
        {
            ASSERT_EQ (changes.size(), 1u) << run.out;
            EXPECT_EQ (changes[0].scale, "C Diatonic") << "published once, at the start";
            EXPECT_EQ (aurelinOut[2], "576000 note-on 1 65 100") << "F stays F in C major";
            continue;
        }

        // The first block publishes C diatonic; F sharp counts once it has sounded for
        // half a beat of the four the memory holds (at the file's tempo). C diatonic is
        // still home, so the scale goes home as soon as that F sharp no longer counts
        // (two beats after it ended), while the G major phrase goes on; its F sharp a
        // beat long in the second round passes by.
        ASSERT_EQ (changes.size(), 3u) << run.out;
        EXPECT_EQ (changes[1].scale, "G Diatonic");
        EXPECT_NEAR (changes[1].beat, 8.5, 0.05);
        EXPECT_EQ (changes[2].scale, "C Diatonic");
        EXPECT_GT (changes[2].beat, 10.9);
        EXPECT_LT (changes[2].beat, 11.3);

        EXPECT_EQ (aurelinOut, (std::vector<std::string> { "128000 note-on 1 65 100", "136000 note-off 1 65 0",
                                                           "576000 note-on 1 65 100", "584000 note-off 1 65 0",
                                                           "960000 note-on 1 65 100", "968000 note-off 1 65 0" }))
            << "F throughout: the record is back home in C major by the second phrase's F";
        EXPECT_TRUE (valueAfter (run.out, "track 1 parameters at the end").contains ("Root = C")) << run.out;
        EXPECT_EQ (record().root, 0);
    }
}
