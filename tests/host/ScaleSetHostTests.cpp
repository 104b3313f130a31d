// Sets of any kind through the built plug-in: every library scale, a set of one's own
// and scales from files, published to the record and followed by two instances at
// once (the VST3 and the LV2 as two tracks), in all four modes.

#include "FreshRecordTest.h"
#include "ScaleLibrary.h"

#include <gtest/gtest.h>

using namespace HostTest;

namespace
{
    constexpr int pitchClasses = 12;
    constexpr int middleC = 60;
    constexpr int dropped = -1;

    const juce::StringArray corrections { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" };
    const juce::StringArray tonicNames { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

    /** The keys each track plays, one after another: an octave from middle C and a
        key below it. */
    const std::vector<int> keys { 47, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 };
    constexpr int keySpacing = 200, keyLength = 100;

    int floorDiv (int a, int b)     { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    int mod (int a, int b)          { return ((a % b) + b) % b; }

    /** Where a key goes, by the rules as musicians read them (not the engine's code). */
    int expectedNote (std::uint16_t set, int correction, int key)
    {
        const auto has = [set] (int pitchClass) { return (set >> mod (pitchClass, pitchClasses) & 1) != 0; };
        std::vector<int> list;

        for (int k = 0; k < pitchClasses; ++k)
            if (has (k))
                list.push_back (k);

        const auto length = (int) list.size();
        int note = dropped;

        if (correction == 0)            // nearest member, down when both ways are as short
        {
            for (int distance = 0; distance <= pitchClasses / 2 && note == dropped; ++distance)
                note = has (key - distance) ? key - distance : has (key + distance) ? key + distance : dropped;
        }
        else if (correction == 1)       // only members sound
        {
            note = has (key) ? key : dropped;
        }
        else if (correction == 2)       // consecutive keys, consecutive members, from middle C
        {
            const auto step = key - middleC;
            note = middleC + pitchClasses * floorDiv (step, length) + list[(size_t) mod (step, length)];
        }
        else                            // consecutive white keys, consecutive members; black keys silent
        {
            static constexpr int whitePlace[] { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
            const auto place = whitePlace[mod (key, pitchClasses)];

            if (place >= 0)
            {
                const auto white = floorDiv (key, pitchClasses) * 7 + place;
                note = (white / length) * pitchClasses + list[(size_t) (white % length)];
            }
        }

        return note >= 0 && note <= 127 ? note : dropped;
    }

    std::vector<std::string> expectedEvents (std::uint16_t set, int correction)
    {
        std::vector<std::string> events;

        for (size_t i = 0; i < keys.size(); ++i)
        {
            const auto note = expectedNote (set, correction, keys[i]);

            if (note != dropped)
            {
                const auto start = (int) i * keySpacing;
                events.push_back (std::to_string (start) + " note-on 1 " + std::to_string (note) + " 100");
                events.push_back (std::to_string (start + keyLength) + " note-off 1 " + std::to_string (note) + " 0");
            }
        }

        return events;
    }

    juce::StringArray trackArgs (const juce::File& bundle, int correction)
    {
        juce::StringArray args { bundle.getFullPathName(), "--set", "CORRECTION=" + corrections[correction] };

        for (size_t i = 0; i < keys.size(); ++i)
            args.addArray ({ "--note", juce::String (keys[i]) + "@" + juce::String ((int) i * keySpacing) + "+" + juce::String (keyLength) });

        return args;
    }

    std::uint16_t transpose (std::uint16_t intervals, int tonic)
    {
        std::uint16_t set = 0;

        for (int k = 0; k < pitchClasses; ++k)
            if ((intervals >> k & 1) != 0)
                set = (std::uint16_t) (set | (1u << mod (k + tonic, pitchClasses)));

        return set;
    }

    /** A published set, played by the VST3 (track 1) and the LV2 (track 2) in two
        runs that between them give each format all four modes. */
    void checkPublishedSet (const juce::StringArray& publishArgs, std::uint16_t set, const std::string& what)
    {
        SCOPED_TRACE (what);
        const auto published = runPublisher (publishArgs);
        ASSERT_EQ (published.exitCode, 0) << published.output;

        for (const auto& [vst3Mode, lv2Mode] : { std::pair { 0, 2 }, std::pair { 1, 3 }, std::pair { 2, 0 }, std::pair { 3, 1 } })
        {
            auto args = juce::StringArray { "play" };
            args.addArray (trackArgs (getBundle(), vst3Mode));
            args.add ("--track");
            args.addArray (trackArgs (getLv2Bundle(), lv2Mode));

            const auto run = runHost (args);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            EXPECT_EQ (midiEvents (run.out, "out1"), expectedEvents (set, vst3Mode)) << "VST3, " << corrections[vst3Mode] << "\n" << run.out;
            EXPECT_EQ (midiEvents (run.out, "out2"), expectedEvents (set, lv2Mode)) << "LV2, " << corrections[lv2Mode] << "\n" << run.out;
            EXPECT_EQ (valueAfter (run.out, "track 1 sounding at the end"), "none") << run.out;
            EXPECT_EQ (valueAfter (run.out, "track 2 sounding at the end"), "none") << run.out;
        }
    }
}

//==============================================================================
class ScaleSetHost : public FreshRecordTest
{
};

TEST_F (ScaleSetHost, BothFormatsPlayEveryLibraryScaleInTheFourModes)
{
    for (int index = 0; index < ScaleLibrary::size(); ++index)
    {
        const auto& entry = ScaleLibrary::entry (index);
        const auto tonic = (index * 5) % pitchClasses;

        checkPublishedSet ({ "scale", tonicNames[tonic], juce::CharPointer_UTF8 (entry.name) },
                           transpose (entry.intervals, tonic), tonicNames[tonic].toStdString() + " " + entry.name);
    }
}

TEST_F (ScaleSetHost, BothFormatsPlaySetsOfOnesOwnAndScalesFromFiles)
{
    const auto reascale = temp.file ("mine.reascale");
    const auto scl = temp.file ("hexachord.scl");
    ASSERT_TRUE (reascale.replaceWithText ("0 \"Wide\" 100000100001\n0 \"Every other\" 101010101010\n"));
    ASSERT_TRUE (scl.replaceWithText ("! hexachord.scl\nHexachord\n6\n200.0\n400.0\n500.0\n700.0\n900.0\n2/1\n"));

    checkPublishedSet ({ "scale", "--notes", "F#" }, 1u << 6, "one note");
    checkPublishedSet ({ "scale", "--notes", "B", "C", "--root", "C" }, (1u << 11) | 1u, "two neighbours across the octave");
    checkPublishedSet ({ "scale", "--file", reascale.getFullPathName(), "wide", "--root", "D" },
                       (1u << 2) | (1u << 8) | (1u << 1), "a .reascale scale");
    checkPublishedSet ({ "scale", "--file", scl.getFullPathName(), "--root", "Bb" },
                       transpose (0b001010110101, 10), "a .scl scale");
}
