/*
 * Checks that the VST3 and LV2 builds behave alike, and the LV2 build's own state and bundle
 * handling, by running the host tool on each bundle and comparing its reports. listedParameters
 * parses an info report's parameter lines into a map by parameter ID and ignores the host IDs,
 * which differ between formats; savedXml picks out the plug-in's saved text. bothBundles fixes the
 * order VST3 first and LV2 second, which the tests index as [0] and [1]. The fixture keeps the
 * scale record unpublished and gives each test a folder for its state files.
 */
#include "FreshRecordTest.h"

#include <gtest/gtest.h>

#include <regex>

using namespace HostTest;

namespace
{
    /** A parameter line of an info report, whatever the format's host IDs look like. */
    struct ListedParameter
    {
        // values is kept as the raw quoted list, since only equality between formats is checked.
        std::string name, defaultText, currentText, values;

        bool operator== (const ListedParameter& other) const
        {
            // std::tie compares all four fields in order.
            return std::tie (name, defaultText, currentText, values)
                == std::tie (other.name, other.defaultText, other.currentText, other.values);
        }
    };

    /** The plug-in's own parameters of an info report, by parameter ID. */
    std::map<std::string, ListedParameter> listedParameters (const juce::String& report)
    {
        // "host ID [^)]*" accepts either format's IDs. When the values group does not match, it
        // converts to an empty string, so parameters without a list compare equal across formats.
        static const std::regex format (R"re(^  \d+: (\S+) \(host ID [^)]*\) "([^"]*)", default "([^"]*)", current "([^"]*)"(?:, values (".*"))?$)re");
        std::map<std::string, ListedParameter> result;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            const auto text = line.toStdString();
            std::smatch parts;

            if (std::regex_match (text, parts, format))
                result[parts[1]] = { parts[2], parts[3], parts[4], parts[5] };
        }

        return result;
    }

    /** The plug-in's own saved text, as the info report shows it. */
    juce::String savedXml (const juce::String& report)
    {
        // The first line whose text after leading space starts with "<?xml" is taken, trimmed;
        // with no such line an empty String is returned.
        for (const auto& line : juce::StringArray::fromLines (report))
            if (line.trimStart().startsWith ("<?xml"))
                return line.trim();

        return {};
    }

    const std::vector<juce::File>& bothBundles()
    {
        // Built once per process; the order decides which report is [0] (VST3) and which is [1]
        // (LV2).
        static const std::vector<juce::File> bundles { getBundle(), getLv2Bundle() };
        return bundles;
    }
}

//==============================================================================
class HostFormats : public FreshRecordTest
{
};

TEST_F (HostFormats, TheSameNotesGiveTheSameOutputInBothFormats)
{
    // Five notes written as key@start+length with optional channel and velocity: one short note on
    // channel 2, and the top one on channel 16 at velocity 1.
    const juce::StringArray phrase { "--note", "60@0+9000", "--note", "61@1200+9000", "--note", "65@2400+9000,vel=90",
                                     "--note", "66@3600+300,ch=2", "--note", "70@4800+9000,ch=16,vel=1" };

    struct Case
    {
        const char* name;
        juce::StringArray settings;
    };

    // The cases go through all four corrections, a block size of 64 and bypass switched on
    // part-way through the phrase.
    const std::vector<Case> cases {
        { "C diatonic, Corrective", { "--set", "ROOT=C", "--set", "SCALE_CLASS=Diatonic" } },
        { "D harmonic minor, Filter", { "--set", "ROOT=D", "--set", "SCALE_CLASS=Harmonic Minor", "--set", "CORRECTION=Filter" } },
        { "E acoustic, Stack (Chrom)", { "--set", "ROOT=E", "--set", "SCALE_CLASS=Acoustic", "--set", "CORRECTION=Stack (Chrom)" } },
        { "whole tone, Stack (White)", { "--set", "ROOT=C#", "--set", "SCALE_CLASS=Whole Tone", "--set", "CORRECTION=Stack (White)" } },
        { "octatonic with small blocks", { "--set", "SCALE_CLASS=Octatonic", "--block", "64" } },
        { "hexatonic, bypassed from the middle on", { "--set", "SCALE_CLASS=Hexatonic", "--set", "INTERRUPT=off", "--bypass-from", "3000" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::vector<std::string>> outputs;

        for (const auto& bundle : bothBundles())
        {
            auto args = juce::StringArray { "play", bundle.getFullPathName() };
            args.addArray (c.settings);
            args.addArray (phrase);

            const auto run = runHost (args);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            // No note may still sound at the end, and the audio must be reported silent even
            // though its input level was 0.5.
            EXPECT_EQ (valueAfter (run.out, "sounding at the end"), "none") << run.out;
            EXPECT_EQ (valueAfter (run.out, "audio out"), "silent (input level 0.5)") << run.out;
            outputs.push_back (midiEvents (run.out, "out"));
        }

        // Checked first so two empty outputs cannot pass as equal.
        EXPECT_FALSE (outputs[0].empty());
        EXPECT_EQ (outputs[0], outputs[1]);
    }
}

TEST_F (HostFormats, BothFormatsShowTheSameParametersAndSaveTheSameState)
{
    std::vector<juce::String> reports;

    for (const auto& bundle : bothBundles())
    {
        const auto run = runHost ({ "info", bundle.getFullPathName(), "--set", "ROOT=F#", "--set", "CORRECTION=Stack (White)",
                                    "--set", "LOWEST_KEY=C4" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // A clean load: nothing at all on the error stream.
        EXPECT_TRUE (run.errorLines().isEmpty()) << run.err;
        EXPECT_EQ (valueAfter (run.out, "name"), "Aurelin");
        EXPECT_EQ (valueAfter (run.out, "vendor"), "Corvane LLC");
        EXPECT_EQ (valueAfter (run.out, "MIDI in"), "yes");
        EXPECT_EQ (valueAfter (run.out, "MIDI out"), "yes");
        reports.push_back (run.out);
    }

    const auto vst3 = listedParameters (reports[0]);
    // The expected ten own parameters must match in both formats, by ID, name, default, current
    // text and values.
    EXPECT_EQ (vst3.size(), 10u) << reports[0];
    EXPECT_EQ (listedParameters (reports[1]), vst3) << reports[1];
    // F# is note 6, which is why the saved text below holds ROOT as 6.0.
    EXPECT_EQ (vst3.at ("ROOT").currentText, "F#");
    EXPECT_EQ (vst3.at ("LOWEST_KEY").currentText, "C4");

    // The plug-in's own bytes are the same in both; only the wrapping differs.
    EXPECT_TRUE (savedXml (reports[0]).contains ("<PARAM id=\"ROOT\" value=\"6.0\"/>")) << reports[0];
    // Both formats must produce the identical saved text.
    EXPECT_EQ (savedXml (reports[1]), savedXml (reports[0]));
    // The LV2 report also names the plug-in's URI.
    EXPECT_EQ (valueAfter (reports[1], "URI"), "https://corvane.example/plugins/aurelin");
}

TEST_F (HostFormats, Lv2StateRoundTripsAndBadStateChangesNothing)
{
    const auto bundle = getLv2Bundle().getFullPathName();
    const auto state = temp.file ("lv2.state");

    // Three non-default settings saved from a play run, then read back by a separate info run.
    const auto saving = runHost ({ "play", bundle, "--set", "ROOT=D", "--set", "CORRECTION=Filter", "--set", "INTERRUPT=off",
                                   "--save-state", state.getFullPathName() });
    ASSERT_EQ (saving.exitCode, 0) << saving.err;

    const auto restored = runHost ({ "info", bundle, "--state", state.getFullPathName() });
    ASSERT_EQ (restored.exitCode, 0) << restored.err;
    const auto parameters = listedParameters (restored.out);
    EXPECT_EQ (parameters.at ("ROOT").currentText, "D");
    EXPECT_EQ (parameters.at ("CORRECTION").currentText, "Filter");
    // INTERRUPT shows "Off" with a capital, as the choice text, though it was set as "off".
    EXPECT_EQ (parameters.at ("INTERRUPT").currentText, "Off");

    // D diatonic with Filter: C is dropped, C# passes.
    const auto playing = runHost ({ "play", bundle, "--state", state.getFullPathName(), "--note", "60@0+100", "--note", "61@0+100" });
    ASSERT_EQ (playing.exitCode, 0) << playing.err;
    EXPECT_EQ (midiEvents (playing.out, "out"), (std::vector<std::string> { "0 note-on 1 61 100", "100 note-off 1 61 0" }));

    // A host hands the plug-in whatever its project holds; what is not our state
    // leaves every setting as it was.
    const auto text = state.loadFileAsString();
    // The state file holds the encoded state as a quoted literal after this property; the text up
    // to the next quote is the encoding.
    const auto property = juce::String ("<https://corvane.example/plugins/aurelin:StateString> \"");
    ASSERT_TRUE (text.contains (property)) << text;
    const auto encoded = text.fromFirstOccurrenceOf (property, false, false).upToFirstOccurrenceOf ("\"", false, false);

    // Three bad encodings: text that is no base64, an empty string, and the first half of the real
    // encoding.
    for (const auto& replacement : { juce::String ("not base64 at all"), juce::String(), encoded.substring (0, encoded.length() / 2) })
    {
        SCOPED_TRACE (replacement.toStdString());
        const auto bad = temp.file ("bad.state");
        // Swaps the encoding inside an otherwise unchanged file, so only the state data is bad.
        bad.replaceWithText (text.replace (encoded, replacement));

        const auto run = runHost ({ "info", bundle, "--state", bad.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto kept = listedParameters (run.out);
        // The restore must leave the defaults C and Corrective, not the saved D and Filter.
        EXPECT_EQ (kept.at ("ROOT").currentText, "C");
        EXPECT_EQ (kept.at ("CORRECTION").currentText, "Corrective");
    }

    // A state of the other format is no state of this plug-in.
    const auto vst3State = temp.file ("vst3.state");
    ASSERT_EQ (runHost ({ "play", getBundle().getFullPathName(), "--save-state", vst3State.getFullPathName() }).exitCode, 0);
    const auto crossed = runHost ({ "info", bundle, "--state", vst3State.getFullPathName() });
    // Feeding the VST3 state to the LV2 plug-in is a failure with exit code 1, not a silent no-op.
    EXPECT_EQ (crossed.exitCode, 1);
    EXPECT_TRUE (crossed.err.contains ("is not a state file written by aurelin-host --save-state for this LV2 plug-in")) << crossed.err;
}

TEST_F (HostFormats, Lv2BundleProblemsGetOneClearMessage)
{
    const auto built = getLv2Bundle();

    temp.file ("Empty.lv2").createDirectory();
    temp.file ("NoPlugin.lv2").createDirectory();
    // A manifest with only a prefix line, so it declares no plug-in.
    temp.file ("NoPlugin.lv2").getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");

    // A copy installed where LV2 hosts look first takes the built bundle's place.
    const auto home = temp.file ("home");
    // The copy gets the built bundle's URI under home/.lv2, the path the third case's HOME points
    // at.
    ASSERT_TRUE (built.copyDirectoryTo (home.getChildFile (".lv2").getChildFile ("Installed.lv2")));

    struct Case
    {
        const char* name;
        juce::File bundle;
        juce::StringArray environment;
        const char* message;
    };

    const std::vector<Case> cases {
        { "bundle without a manifest", temp.file ("Empty.lv2"), {}, "manifest.ttl is missing" },
        { "manifest without a plug-in", temp.file ("NoPlugin.lv2"), {}, "its manifest declares no plug-in" },
        { "the same URI installed first", built, { "HOME=" + home.getFullPathName() }, "is also installed at" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runHost ({ "info", c.bundle.getFullPathName() }, c.environment);
        const auto lines = run.errorLines();

        EXPECT_EQ (run.exitCode, 1) << run.err;
        // Exactly one error line per problem, carrying the expected message.
        ASSERT_EQ (lines.size(), 1) << run.err;
        EXPECT_TRUE (lines[0].contains (c.message)) << lines[0];
    }

    // The installed copy itself loads.
    const auto installed = runHost ({ "info", home.getChildFile (".lv2").getChildFile ("Installed.lv2").getFullPathName() },
                                    { "HOME=" + home.getFullPathName() });
    // With the same HOME, pointing at the installed copy itself is not reported as a clash.
    EXPECT_EQ (installed.exitCode, 0) << installed.err;
}

TEST (HostFormatsLv2Tools, Lv2InfoReadsTheBundleWithoutComplaint)
{
    const juce::File lv2info ("/usr/bin/lv2info");

    // Skipped, not failed, where the tool is absent.
    if (! lv2info.existsAsFile())
        GTEST_SKIP() << "no lv2info (Debian's lilv-utils) on this machine";

    juce::ChildProcess process;
    const juce::TemporaryFile errors;
    // Runs through sh so LV2_PATH can be set and stderr sent to a file. "sh" becomes $0 and the
    // four values arrive as $1 to $4, so the shell never re-splits the paths. LV2_PATH is the
    // bundle's parent folder, where lilv looks for bundles.
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c", "LV2_PATH=\"$1\" \"$2\" \"$3\" 2>\"$4\"", "sh",
                                                    getLv2Bundle().getParentDirectory().getFullPathName(), lv2info.getFullPathName(),
                                                    "https://corvane.example/plugins/aurelin", errors.getFile().getFullPathName() }));
    const auto out = process.readAllProcessOutput();
    // Waits up to 60 seconds.
    process.waitForProcessToFinish (60000);

    EXPECT_EQ (process.getExitCode(), 0u);
    // Even warnings on stderr fail the test.
    EXPECT_EQ (errors.getFile().loadFileAsString(), "");
    EXPECT_TRUE (out.contains ("Name:              Aurelin")) << out;
    EXPECT_TRUE (out.contains ("Author:            Corvane LLC")) << out;
    EXPECT_FALSE (out.contains ("Author Homepage")) << "an empty link resolves to the description file itself";
    EXPECT_TRUE (out.contains ("Extension Data:    http://lv2plug.in/ns/ext/state#interface")) << out;
}
