/*
 * Runs the built VST3 bundle through the host program and checks the MIDI it reports: correction
 * and filtering, channels and velocities, controllers, bypass with a key held, state saved in one
 * process and restored in another, Standard MIDI File tempo, and a scale published while playing.
 * Most tests build a host command line, run it to the end, and compare the parsed out events
 * exactly and in order. The last test starts the host, publishes to the shared record while the
 * host plays, and then collects the rest of the report.
 */
#include "FreshRecordTest.h"

#include <gtest/gtest.h>

#include <regex>

using namespace HostTest;

namespace
{
    struct PlayCase
    {
        const char* name;
        juce::StringArray args;
        std::vector<std::string> expectedOut;
    };

    /** Plays each case through the real bundle and checks every event that came out,
        and that nothing is left sounding once every key is up. */
    void checkPlayCases (const std::vector<PlayCase>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each case only lists what differs from "play <bundle>". In the first case, --note
            // 61@10+1000 holds key 61 from sample 10 for 1000 samples, so the release comes at
            // 1010.
            auto args = juce::StringArray { "play", getBundle().getFullPathName() };
            args.addArray (c.args);

            const auto run = runHost (args);
            // A failed run returns from the helper, which skips the remaining cases, and the
            // failure shows the host's stderr.
            ASSERT_EQ (run.exitCode, 0) << run.err;
            EXPECT_EQ (midiEvents (run.out, "out"), c.expectedOut) << run.out;
            // "none" shows that each note-on found its note-off, even where the sent pitch differs
            // from the key.
            EXPECT_EQ (valueAfter (run.out, "sounding at the end"), "none") << run.out;
        }
    }
}

//==============================================================================
class HostPlay : public FreshRecordTest
{
};

TEST_F (HostPlay, NotesComeOutCorrectedAndAreReleasedAtTheSentPitch)
{
    // On channel 3 the second key starts at 300 and lasts 600, so it is released at 900, after the
    // first key's release at 600. The controller at 700 is reported at 512, the start of the block
    // it falls in.
    checkPlayCases ({
        { "C diatonic, Corrective: C# goes down to C",
          { "--set", "ROOT=C", "--set", "SCALE_CLASS=Diatonic", "--set", "CORRECTION=Corrective", "--note", "61@10+1000" },
          { "10 note-on 1 60 100", "1010 note-off 1 60 0" } },

        { "C and C# both sound C: one note-on, one note-off when the last key lets go",
          { "--note", "60@0+1000", "--note", "61@100+400" },
          { "0 note-on 1 60 100", "1000 note-off 1 60 0" } },

        { "Filter drops a note outside the scale and its release, and passes one inside",
          { "--set", "CORRECTION=Filter", "--note", "61@0+100", "--note", "64@0+100" },
          { "0 note-on 1 64 100", "100 note-off 1 64 0" } },

        { "D diatonic on channel 3: F down to E, C down to B, velocities kept",
          { "--set", "root=D", "--note", "65@0+600,ch=3", "--note", "60@300+600,ch=3,vel=90" },
          { "0 note-on 3 64 100", "300 note-on 3 59 90", "600 note-off 3 64 0", "900 note-off 3 59 0" } },

        // A VST3 host passes controllers as parameter changes; the framework's hosting
        // gives each one the start of its block.
        { "Controllers pass through on their channel",
          { "--cc", "64=127@5,ch=2", "--cc", "64=0@700,ch=2" },
          { "0 cc 2 64 127", "512 cc 2 64 0" } },
    });
}

TEST_F (HostPlay, BypassWithAKeyHeldReleasesThePitchThatWasSent)
{
    // Both switching cases hold key 61 from 0 to 2048 and switch at 1024. The note-off must carry
    // the pitch sent at note-on: 60 when corrected, 61 when bypassed.
    checkPlayCases ({
        { "bypass switched on while the key is down",
          { "--note", "61@0+2048", "--bypass-from", "1024" },
          { "0 note-on 1 60 100", "2048 note-off 1 60 0" } },

        // Without Interrupt the note keeps its pitch when the plug-in comes back.
        { "bypass switched off while the key is down",
          { "--set", "INTERRUPT=off", "--note", "61@0+2048", "--bypass-until", "1024" },
          { "0 note-on 1 61 100", "2048 note-off 1 61 0" } },

        { "bypassed throughout: notes pass unchanged",
          { "--bypass", "--note", "61@0+100" },
          { "0 note-on 1 61 100", "100 note-off 1 61 0" } },
    });
}

TEST_F (HostPlay, StateSavedInOneInstanceIsRestoredInAnother)
{
    const auto bundle = getBundle().getFullPathName();
    const auto state = temp.file ("d-filter.state").getFullPathName();

    // Saving and restoring run as separate processes, so the settings can only travel through the
    // state file.
    const auto saving = runHost ({ "play", bundle, "--set", "ROOT=D", "--set", "CORRECTION=Filter", "--set", "INTERRUPT=off",
                                   "--save-state", state });
    ASSERT_EQ (saving.exitCode, 0) << saving.err;

    const auto restored = runHost ({ "info", bundle, "--state", state });
    ASSERT_EQ (restored.exitCode, 0) << restored.err;
    EXPECT_TRUE (restored.out.contains ("\"Correction\", default \"Corrective\", current \"Filter\"")) << restored.out;
    EXPECT_TRUE (restored.out.contains ("\"Interrupt\", default \"On\", current \"Off\"")) << restored.out;
    EXPECT_TRUE (restored.out.contains ("\"Root\", default \"C\", current \"D\"")) << restored.out;
    EXPECT_TRUE (restored.out.contains ("magic \"VC2!\"")) << restored.out;

    // D diatonic with Filter: C is dropped, C# passes.
    const auto playing = runHost ({ "play", bundle, "--state", state, "--note", "60@0+100", "--note", "61@0+100" });
    ASSERT_EQ (playing.exitCode, 0) << playing.err;
    // Restored D with Filter drops key 60 together with its release, while key 61 passes
    // unchanged.
    EXPECT_EQ (midiEvents (playing.out, "out"), (std::vector<std::string> { "0 note-on 1 61 100", "100 note-off 1 61 0" }));
}

TEST_F (HostPlay, ReadsAStandardMidiFileThroughItsTempoMap)
{
    constexpr int ticksPerQuarter = 960;
    constexpr int halfBeat = ticksPerQuarter / 2;

    struct TempoCase
    {
        const char* name;
        std::optional<double> secondsPerQuarter;
        int releaseSample;
    };

    // At 48 kHz half a beat is 12000 samples at 120 bpm, the rate a file without a
    // tempo plays at, and 24000 at 60 bpm.
    const std::vector<TempoCase> cases { { "no tempo", std::nullopt, 12000 }, { "60 bpm", 1.0, 24000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiMessageSequence track;

        if (c.secondsPerQuarter.has_value())
            track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (*c.secondsPerQuarter * 1.0e6)), 0);

        track.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 80), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 61), halfBeat);

        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (ticksPerQuarter);
        midiFile.addTrack (track);

        const auto file = temp.file ("phrase.mid");
        // The same name is reused for every case, and juce::FileOutputStream writes at the end of
        // an existing file, so the previous case's file goes first.
        file.deleteFile();

        {
            // The inner scope closes the stream before the host reads the file.
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (midiFile.writeTo (stream));
        }

        const auto run = runHost ({ "play", getBundle().getFullPathName(), "--midi", file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (midiEvents (run.out, "out"),
                   (std::vector<std::string> { "0 note-on 1 60 80", std::to_string (c.releaseSample) + " note-off 1 60 0" }));
    }
}

TEST_F (HostPlay, FollowsAScalePublishedWhileItPlays)
{
    // 20 blocks of 0.1 s with a pause after each: time enough to publish mid-play.
    RunningHost host ({ "play", getBundle().getFullPathName(), "--note", "65@0+90000",
                        "--block", "4800", "--length", "96000", "--wait-ms", "50" });

    // Waiting for the first out block ensures the host is already playing. With 20 blocks of 4800
    // samples and a 50 ms pause after each, the publish lands mid-note.
    host.readUntil ("out  block 0");

    // publish fails only when no record could be mapped, and then the test is skipped rather than
    // failed.
    if (! record.publish (2, 1))
        GTEST_SKIP() << "no usable shared record on this machine";

    const auto run = host.finish();
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // F held in C diatonic; once D diatonic is published it goes down to E, re-sounded
    // one sample after the old note's release, and the key releases E.
    const auto out = midiEvents (run.out, "out");
    ASSERT_EQ (out.size(), 4u) << run.out;
    EXPECT_EQ (out[0], "0 note-on 1 65 100");

    std::smatch parts;
    ASSERT_TRUE (std::regex_match (out[1], parts, std::regex (R"((\d+) note-off 1 65 0)"))) << out[1];
    // The change time depends on when the publish lands, so it is read from the report. It must
    // then fall on a block start, such as 9600.
    const auto changedAt = std::stoi (parts[1].str());
    EXPECT_GT (changedAt, 0);
    EXPECT_EQ (changedAt % 4800, 0) << "re-sounding starts a block";
    EXPECT_EQ (out[2], std::to_string (changedAt + 1) + " note-on 1 64 99");
    // 90000 is the key's own release at 0 + 90000, now sent for E.
    EXPECT_EQ (out[3], "90000 note-off 1 64 0");

    EXPECT_TRUE (valueAfter (run.out, "parameters at the end").contains ("Root = D")) << run.out;
    EXPECT_EQ (valueAfter (run.out, "sounding at the end"), "none");
}
