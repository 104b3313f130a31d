// What each track corrects (Snap, Lowest Key, Highest Key, Channel, Follow Publisher)
// and the polyphonic pressure of its keys, through the built VST3 and LV2 bundles.

#include "FreshRecordTest.h"

#include <gtest/gtest.h>

using namespace HostTest;

namespace
{
    // Chord mask with bit n set for the pitch class n semitones above C: bits 0, 4 and 7 give C, E
    // and G, which is 0x091.
    constexpr std::uint16_t cMajorTriad = (1u << 0) | (1u << 4) | (1u << 7);
    // The pair handed to record.publish: root 2 is D, two semitones above C, and scale class 1 is
    // diatonic, the same pair the publisher writes for 'scale D diatonic'.
    constexpr int rootD = 2, diatonic = 1;

    // One scenario. Its args go after 'play <bundle>', and expectedOut lists, in order, every line
    // midiEvents finds under 'out': time, kind, channel, note and value.
    struct TrackCase
    {
        const char* name;
        juce::StringArray args;
        std::vector<std::string> expectedOut;
        std::uint16_t publishedChord = 0;     // published with C diatonic before the run
        // When true, the publish uses root D instead of C. With publishedChord left at 0 this
        // publishes D diatonic with no chord, which the Follow Publisher cases rely on.
        bool publishDDiatonic = false;
    };

    class HostTrackSettings : public FreshRecordTest
    {
    protected:
        /** Plays each case through both bundles and checks every event that came out,
            and that nothing is left sounding once every key is up. */
        void checkCases (const std::vector<TrackCase>& cases)
        {
            // Every case runs once per bundle, all VST3 cases first, so both formats must give the
            // same events for the same input.
            for (const auto& bundle : { getBundle(), getLv2Bundle() })
            {
                for (const auto& c : cases)
                {
                    SCOPED_TRACE (bundle.getFileName() + ": " + c.name);

                    // A case with neither a chord nor D publishes nothing and plays against the
                    // fresh record. A failed publish calls GTEST_SKIP, which returns from
                    // checkCases and so skips every remaining case of both bundles.
                    if ((c.publishedChord != 0 || c.publishDDiatonic)
                        && ! record.publish (c.publishDDiatonic ? rootD : 0, diatonic, c.publishedChord))
                        GTEST_SKIP() << "no usable shared record on this machine";

                    // For example 'play <bundle> --set SNAP=Down --note 61@0+100': key 61 goes
                    // down at sample 0 and up 100 samples later, hence the expected '0 note-on'
                    // and '100 note-off' lines.
                    auto args = juce::StringArray { "play", bundle.getFullPathName() };
                    args.addArray (c.args);

                    const auto run = runHost (args);
                    // ASSERT returns from checkCases, so a failed run also ends the remaining
                    // cases. The events are then compared as one ordered vector.
                    ASSERT_EQ (run.exitCode, 0) << run.err;
                    EXPECT_EQ (midiEvents (run.out, "out"), c.expectedOut) << run.out;
                    EXPECT_EQ (valueAfter (run.out, "sounding at the end"), "none") << run.out;

                    // The next case starts from a record with nothing published.
                    record.makeFresh();
                }
            }
        }
    };
}

// Snap Down takes C# (61) to C (60), and Snap Up over C E G takes A (69) past the octave to C
// (72). With C-1 as key 0, C4 is key 60, so key 49 lies below the range and passes while 61 is
// corrected. Follow Publisher with D diatonic takes F (65), one step from both E and F#, down to E
// (64).
TEST_F (HostTrackSettings, EachSettingAloneOverAScaleAndAChord)
{
    checkCases ({
        { "Snap Down, C diatonic: C# to C, F# to F",
          { "--set", "SNAP=Down", "--note", "61@0+100", "--note", "66@0+100" },
          { "0 note-on 1 60 100", "0 note-on 1 65 100", "100 note-off 1 60 0", "100 note-off 1 65 0" } },

        { "Snap Up, C diatonic: C# to D, F# to G",
          { "--set", "SNAP=Up", "--note", "61@0+100", "--note", "66@0+100" },
          { "0 note-on 1 62 100", "0 note-on 1 67 100", "100 note-off 1 62 0", "100 note-off 1 67 0" } },

        { "Snap Up over the chord C E G: D to E, A to C",
          { "--set", "SOURCE=Chord", "--set", "SNAP=Up", "--note", "62@0+100", "--note", "69@0+100" },
          { "0 note-on 1 64 100", "0 note-on 1 72 100", "100 note-off 1 64 0", "100 note-off 1 72 0" }, cMajorTriad },

        { "Snap Down over the chord C E G: D to C, B to G",
          { "--set", "SOURCE=Chord", "--set", "SNAP=Down", "--note", "62@0+100", "--note", "71@0+100" },
          { "0 note-on 1 60 100", "0 note-on 1 67 100", "100 note-off 1 60 0", "100 note-off 1 67 0" }, cMajorTriad },

        { "Lowest Key C4: C#3 passes, C#4 is corrected",
          { "--set", "LOWEST_KEY=C4", "--note", "49@0+100", "--note", "61@0+100" },
          { "0 note-on 1 49 100", "0 note-on 1 60 100", "100 note-off 1 49 0", "100 note-off 1 60 0" } },

        { "Highest Key B3 over the chord: C#3 is corrected, C#4 passes",
          { "--set", "SOURCE=Chord", "--set", "HIGHEST_KEY=B3", "--note", "49@0+100", "--note", "61@0+100" },
          { "0 note-on 1 48 100", "0 note-on 1 61 100", "100 note-off 1 48 0", "100 note-off 1 61 0" }, cMajorTriad },

        { "Lowest Key above Highest Key: nothing is corrected",
          { "--set", "LOWEST_KEY=G9", "--set", "HIGHEST_KEY=C-1", "--note", "61@0+100" },
          { "0 note-on 1 61 100", "100 note-off 1 61 0" } },

        { "Channel 2: channel 1 passes, channel 2 is corrected",
          { "--set", "CHANNEL=2", "--note", "61@0+100", "--note", "61@0+100,ch=2" },
          { "0 note-on 1 61 100", "0 note-on 2 60 100", "100 note-off 1 61 0", "100 note-off 2 60 0" } },

        { "Follow Publisher on: D diatonic published, F goes to E",
          { "--note", "65@0+100" },
          { "0 note-on 1 64 100", "100 note-off 1 64 0" }, 0, true },

        { "Follow Publisher off: its own C diatonic, F stays",
          { "--set", "FOLLOW_PUBLISHER=off", "--note", "65@0+100" },
          { "0 note-on 1 65 100", "100 note-off 1 65 0" }, 0, true },

        { "Follow Publisher off with Source Chord: the published chord is not followed",
          { "--set", "FOLLOW_PUBLISHER=off", "--set", "SOURCE=Chord", "--note", "62@0+100" },
          { "0 note-on 1 62 100", "100 note-off 1 62 0" }, cMajorTriad },
    });
}

// Key 0 is C, which D diatonic lacks. Snapping down gives key -1, so neither a note-on nor a
// note-off is sent, while key 2 (D) passes. Key 127 is G, which E diatonic lacks: snapping up
// gives 128, so that case expects no events. Keys outside the range (C#-1 is key 1, F#9 is key
// 126) pass unchanged.
TEST_F (HostTrackSettings, KeysZeroAndOneHundredTwentySeven)
{
    checkCases ({
        // D diatonic sends C down to B: below key 0 nothing is sent, nor its release.
        { "key 0 snapped down below the keyboard sends nothing",
          { "--set", "ROOT=D", "--set", "SNAP=Down", "--note", "0@0+100", "--note", "2@0+100" },
          { "0 note-on 1 2 100", "100 note-off 1 2 0" } },
        { "key 0 below Lowest Key C#-1 passes",
          { "--set", "ROOT=D", "--set", "SNAP=Down", "--set", "LOWEST_KEY=C#-1", "--note", "0@0+100" },
          { "0 note-on 1 0 100", "100 note-off 1 0 0" } },

        // E diatonic sends G up to G#: above key 127 nothing is sent.
        { "key 127 snapped up above the keyboard sends nothing",
          { "--set", "ROOT=E", "--set", "SNAP=Up", "--note", "127@0+100" }, {} },
        { "key 127 above Highest Key F#9 passes",
          { "--set", "ROOT=E", "--set", "SNAP=Up", "--set", "HIGHEST_KEY=F#9", "--note", "127@0+100" },
          { "0 note-on 1 127 100", "100 note-off 1 127 0" } },
    });
}

// Keys keep the treatment they went down with until they come up: a change of Snap,
// the range or the channel while they are held sends nothing, and each key releases
// the note it sounds. Blocks are 512 samples; the settings change before block 2.
TEST_F (HostTrackSettings, SettingsChangedWhileKeysAreHeldOnTwoChannels)
{
    // At 1024 the first case moves correction to channel 2. Keys held since 0 keep 60 and 61 until
    // 2048, while the new Eb (63) at 1500 passes on channel 1 and goes down to D (62) on channel
    // 2. In the third case key 49 is re-sounded at 1537, with velocity 99, as its own note once
    // ROOT=D makes C# a member, though HIGHEST_KEY=C-1 had already taken it out of the range.
    checkCases ({
        { "channel 1 corrected, then channel 2",
          { "--set", "CHANNEL=1", "--note", "61@0+2048", "--note", "61@0+2048,ch=2",
            "--set-at", "1024:CHANNEL=2", "--note", "63@1500+100", "--note", "63@1500+100,ch=2" },
          { "0 note-on 1 60 100", "0 note-on 2 61 100", "1500 note-on 1 63 100", "1500 note-on 2 62 100",
            "1600 note-off 1 63 0", "1600 note-off 2 62 0", "2048 note-off 1 60 0", "2048 note-off 2 61 0" } },

        { "range, channel and snap all change",
          { "--set", "SNAP=Down", "--note", "61@0+2048", "--note", "66@0+2048,ch=2",
            "--set-at", "1024:SNAP=Up", "--set-at", "1024:LOWEST_KEY=C5", "--set-at", "1024:CHANNEL=3" },
          { "0 note-on 1 60 100", "0 note-on 2 65 100", "2048 note-off 1 60 0", "2048 note-off 2 65 0" } },

        // D diatonic has C#: the corrected key is re-sounded, the one that passed is not.
        { "a scale change re-sounds the corrected key only, even after it left the range",
          { "--set", "HIGHEST_KEY=B3", "--note", "49@0+2048", "--note", "61@0+2048,ch=2",
            "--set-at", "1024:HIGHEST_KEY=C-1", "--set-at", "1536:ROOT=D" },
          { "0 note-on 1 48 100", "0 note-on 2 61 100", "1536 note-off 1 48 0", "1537 note-on 1 49 99",
            "2048 note-off 1 49 0", "2048 note-off 2 61 0" } },

        { "Follow Publisher switched off and on again follows the record at once",
          { "--set", "FOLLOW_PUBLISHER=off", "--note", "65@0+2048", "--set-at", "1024:FOLLOW_PUBLISHER=on" },
          { "0 note-on 1 65 100", "1024 note-off 1 65 0", "1025 note-on 1 64 99", "2048 note-off 1 64 0" }, 0, true },
    });
}

// Pressure on a key goes to the note that key sounds at that moment. Key 61 pressed at 100 gives
// poly-at on 60, and a filtered key's pressure is dropped. After the re-sound at 1025, pressure on
// key 65 at 1100 lands on 64.
TEST_F (HostTrackSettings, PolyPressureGoesToTheNoteItsKeySounds)
{
    checkCases ({
        { "C# sounds C: its pressure goes to C",
          { "--note", "61@0+200", "--pressure", "61=40@100" },
          { "0 note-on 1 60 100", "100 poly-at 1 60 40", "200 note-off 1 60 0" } },

        { "Filter silences C#: no pressure",
          { "--set", "CORRECTION=Filter", "--note", "61@0+200", "--pressure", "61=40@100", "--note", "64@0+200",
            "--pressure", "64=41@100" },
          { "0 note-on 1 64 100", "100 poly-at 1 64 41", "200 note-off 1 64 0" } },

        { "a key that passes on channel 2 presses on itself",
          { "--set", "CHANNEL=1", "--note", "61@0+200,ch=2", "--pressure", "61=40@100,ch=2" },
          { "0 note-on 2 61 100", "100 poly-at 2 61 40", "200 note-off 2 61 0" } },

        { "re-sounded by a scale change, F presses on E",
          { "--note", "65@0+2048", "--set-at", "1024:ROOT=D", "--pressure", "65=40@1100" },
          { "0 note-on 1 65 100", "1024 note-off 1 65 0", "1025 note-on 1 64 99", "1100 poly-at 1 64 40",
            "2048 note-off 1 64 0" } },
    });
}
