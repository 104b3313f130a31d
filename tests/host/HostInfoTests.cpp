/*
 * Checks the VST3 build as a host sees it on loading: identity, buses, program list, parameters,
 * the factory and its classes, and the host tool's replies to bad command lines. listedParameters
 * parses info-report parameter lines into an ordered vector, keeping each index and splitting the
 * value list, so order and texts can be checked. defaultInfoReport runs the info command once and
 * shares its output between the tests. The command-line test builds broken bundles and files in a
 * temporary folder and requires each bad input to give one prefixed error line and its exit code.
 */
#include "HostTestSupport.h"

// The SDK header is included only for kVstVersionString; these warnings are silenced around it so
// the test builds under strict flags.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/vsttypes.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <regex>

using namespace HostTest;

namespace
{
    // index is the report's position number; values holds the split choice texts.
    struct ListedParameter
    {
        int index = -1;
        std::string id, name, defaultText, currentText;
        std::vector<std::string> values;
    };

    /** The plug-in's own parameter lines of an info report. */
    std::vector<ListedParameter> listedParameters (const juce::String& report)
    {
        // Unlike the format tests' pattern, the host ID must be digits, and the trailing ".*" lets
        // extra text follow the values list.
        static const std::regex format (R"re(^  (\d+): (\S+) \(host ID \d+\) "([^"]*)", default "([^"]*)", current "([^"]*)"(?:, values (".*"))?.*$)re");
        std::vector<ListedParameter> result;

        for (const auto& line : juce::StringArray::fromLines (report))
        {
            const auto text = line.toStdString();
            std::smatch parts;

            if (! std::regex_match (text, parts, format))
                continue;

            // Brace order follows the fields: index from group 1, then ID, name, default and
            // current text.
            ListedParameter parameter { std::stoi (parts[1].str()), parts[2], parts[3], parts[4], parts[5], {} };

            // The values are split on '|' with '"' as the quote character, then each is trimmed
            // and unquoted.
            if (parts[6].matched)
                for (const auto& value : juce::StringArray::fromTokens (juce::String (parts[6].str()), "|", "\""))
                    parameter.values.push_back (value.trim().unquoted().toStdString());

            result.push_back (parameter);
        }

        return result;
    }

    const juce::String& defaultInfoReport()
    {
        // The lambda runs once, on first use, as a function-local static. The exit code is not
        // checked here, so a failed run shows up as failed parses in the tests that use the
        // report.
        static const auto report = [] { return runHost ({ "info", getBundle().getFullPathName() }); }();
        return report.out;
    }
}

//==============================================================================
TEST (HostInfo, ShowsTheIdentityBusesMidiAndProgramAsADawSeesThem)
{
    const auto run = runHost ({ "info", getBundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto& report = run.out;

    EXPECT_EQ (valueAfter (report, "name"), "Aurelin");
    EXPECT_EQ (valueAfter (report, "vendor"), "Corvane LLC");
    EXPECT_EQ (valueAfter (report, "version"), "1.0.3");
    EXPECT_EQ (valueAfter (report, "category"), "Fx");
    EXPECT_EQ (valueAfter (report, "instrument"), "no");
    EXPECT_EQ (valueAfter (report, "MIDI in"), "yes");
    EXPECT_EQ (valueAfter (report, "MIDI out"), "yes");
    EXPECT_EQ (valueAfter (report, "MIDI effect"), "no");
    EXPECT_EQ (valueAfter (report, "editor"), "yes");

    const auto lines = juce::StringArray::fromLines (report);
    // The bus lines must match exactly, including the two leading spaces.
    EXPECT_TRUE (lines.contains ("  input 0: \"Input\", stereo (2 channels: L R), enabled by default")) << report;
    EXPECT_TRUE (lines.contains ("  output 0: \"Output\", stereo (2 channels: L R), enabled by default")) << report;

    // One program, and it has a name: a nameless one is rejected by validators and
    // shows as a blank preset. The framework's hosting lists programs only through a
    // program-change parameter, which one program does not get, so this comes from
    // the program list itself.
    EXPECT_TRUE (report.contains ("Program lists: 1,")) << report;
    EXPECT_TRUE (report.contains (", 1 program\n    0: \"Default\"\n")) << report;
}

TEST (HostInfo, ListsTheFiveParametersInOrderAndCountsTheWrappersOwn)
{
    const auto& report = defaultInfoReport();

    const std::vector<ListedParameter> expected {
        { 0, "SOURCE", "Source", "Scale", "Scale", { "Scale", "Chord" } },
        { 1, "CORRECTION", "Correction", "Corrective", "Corrective", { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" } },
        { 2, "INTERRUPT", "Interrupt", "On", "On", { "Off", "On" } },
        { 3, "ROOT", "Root", "C", "C", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { 4, "SCALE_CLASS", "Scale Class", "Diatonic", "Diatonic",
          { "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor", "Octatonic", "Hexatonic", "Whole Tone" } },
        { 5, "SNAP", "Snap", "Nearest", "Nearest", { "Nearest", "Down", "Up" } },
        { 6, "LOWEST_KEY", "Lowest Key", "C-1", "C-1", keyNames() },
        { 7, "HIGHEST_KEY", "Highest Key", "G9", "G9", keyNames() },
        { 8, "CHANNEL", "Channel", "Omni", "Omni",
          { "Omni", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" } },
        { 9, "FOLLOW_PUBLISHER", "Follow Publisher", "On", "On", { "Off", "On" } },
    };

    const auto listed = listedParameters (report);
    // Asserted so the indexed loop below never reads past the parsed list.
    ASSERT_EQ (listed.size(), expected.size()) << report;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (listed[i].index, expected[i].index);
        EXPECT_EQ (listed[i].id, expected[i].id);
        EXPECT_EQ (listed[i].name, expected[i].name);
        EXPECT_EQ (listed[i].defaultText, expected[i].defaultText);
        EXPECT_EQ (listed[i].currentText, expected[i].currentText);
        EXPECT_EQ (listed[i].values, expected[i].values);
    }

    // The wrapper adds a bypass and 16 channels x 130 hidden controller parameters,
    // through which VST3 hosts deliver MIDI controllers.
    EXPECT_TRUE (report.contains ("Parameters: 2091 in all: 10 of the plug-in, 1 bypass, 2080 hidden MIDI CC")) << report;
}

TEST (HostInfo, ReadsTheFactoryAndBothClassesStraightFromTheModule)
{
    const auto parsed = parseFactory (defaultInfoReport());

    // The factory's lines, from module entry through module exit, are read as "key: value" pairs.
    EXPECT_EQ (parsed.factory.at ("module entry"), "ModuleEntry returned true");
    EXPECT_EQ (parsed.factory.at ("vendor"), "Corvane LLC");
    EXPECT_EQ (parsed.factory.at ("url"), "");
    EXPECT_EQ (parsed.factory.at ("email"), "");
    EXPECT_EQ (parsed.factory.at ("flags"), "16 (unicode)");
    EXPECT_EQ (parsed.factory.at ("classes"), "2");
    EXPECT_EQ (parsed.factory.at ("module exit"), "ModuleExit returned true");

    // The SDK version string is whatever the framework's copy of the SDK carries.
    const std::string sdkVersion (kVstVersionString);
    // rfind with start position 0 is a starts-with test: only the "VST 3." prefix is checked.
    EXPECT_EQ (sdkVersion.rfind ("VST 3.", 0), 0u);

    // Both classes, in this order, with their IDs as the report prints them.
    const std::vector<std::pair<std::string, std::string>> classes {
        { "AB CD EF 01 91 82 FA EB 4D 61 6E 75 58 70 35 69", "Audio Module Class" },
        { "AB CD EF 01 12 34 AB CD 4D 61 6E 75 58 70 35 69", "Component Controller Class" },
    };

    // Asserted before the loop indexes parsed.classes.
    ASSERT_EQ (parsed.classes.size(), classes.size());

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& info = parsed.classes[i];
        SCOPED_TRACE (classes[i].second);

        EXPECT_EQ (info.at ("class ID"), classes[i].first);
        EXPECT_EQ (info.at ("category"), classes[i].second);
        EXPECT_EQ (info.at ("name"), "Aurelin");
        EXPECT_EQ (info.at ("cardinality"), "2147483647");
        EXPECT_EQ (info.at ("class flags"), "0");
        EXPECT_EQ (info.at ("sub-categories"), "Fx");
        EXPECT_EQ (info.at ("vendor"), "Corvane LLC");
        EXPECT_EQ (info.at ("version"), "1.0.3");
        EXPECT_EQ (info.at ("SDK version"), sdkVersion);
        // The report must have no separate "class ID (v2)" entry.
        EXPECT_EQ (info.count ("class ID (v2)"), 0u) << "getClassInfo2 disagrees with getClassInfo";
    }
}

//==============================================================================
TEST (HostCommandLine, BadInputGetsOneMessageAndAnExitCodeNeverACrash)
{
    const TempFolder temp;
    const auto bundle = getBundle().getFullPathName();
    // The first folder under Contents names the architecture, so the fake bundles copy the real
    // bundle's layout.
    const auto architecture = getBundle().getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false)
                                  .getFirst().getFileName();

    // Writes a binary at the path a bundle of this name would load, and returns the bundle folder.
    const auto makeBundle = [&] (const juce::String& name, const juce::MemoryBlock& binary)
    {
        const auto folder = temp.file (name + ".vst3");
        const auto file = folder.getChildFile ("Contents").getChildFile (architecture).getChildFile (name + ".so");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (binary.getData(), binary.getSize());
        return folder.getFullPathName();
    };

    const juce::String junk ("this is not what it claims to be\n");
    // A bundle whose binary is plain text.
    const auto brokenBundle = makeBundle ("Broken", juce::MemoryBlock (junk.toRawUTF8(), (size_t) junk.length()));
    // A folder without a binary, and a plain file posing as a bundle.
    temp.file ("Empty.vst3").createDirectory();
    temp.file ("Plain.vst3").replaceWithText (junk);
    temp.file ("junk.mid").replaceWithText (junk);
    temp.file ("junk.state").replaceWithText (junk);

    // A real shared object that is no plug-in: it loads, and has no factory.
    juce::MemoryBlock sharedObject;
    const auto someLibrary = juce::File ("/lib/x86_64-linux-gnu/libm.so.6");
    // If the library cannot be read on this machine, the bundle path stays empty, and its case is
    // skipped below.
    const auto noFactoryBundle = someLibrary.loadFileAsData (sharedObject) ? makeBundle ("NoFactory", sharedObject) : juce::String();

    struct Case
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };

    // Exit code 2 for command-line mistakes found before loading, 1 for failures while loading or
    // applying. "Unknown parameter mid-play" gives 1 because the name is only looked up when the
    // setting is applied at sample 512.
    const std::vector<Case> cases {
        { "no command", {}, 2, "no command given" },
        { "unknown command", { "frobnicate", bundle }, 2, "unknown command \"frobnicate\"" },
        { "no bundle", { "info" }, 2, "needs a bundle" },
        { "option of another command", { "info", bundle, "--note", "60@0" }, 2, "unknown option --note for the info command" },
        { "option without its value", { "play", bundle, "--block" }, 2, "option --block needs a value" },
        { "note out of range", { "play", bundle, "--note", "128@0" }, 2, "bad note number" },
        { "note without a time", { "play", bundle, "--note", "61" }, 2, "bad note \"61\"" },
        { "zero length", { "play", bundle, "--note", "61@0+0" }, 2, "bad length" },
        { "channel 17", { "play", bundle, "--note", "61@0,ch=17" }, 2, "bad channel" },
        { "block of 0", { "play", bundle, "--block", "0" }, 2, "bad block size" },
        { "setting without a value", { "play", bundle, "--set", "ROOT" }, 2, "bad setting" },
        { "pressure without a value", { "play", bundle, "--pressure", "61@0" }, 2, "bad pressure \"61@0\"" },
        { "timed setting without a sample", { "play", bundle, "--set-at", "ROOT=D" }, 2, "bad sample" },
        { "timed setting without a value", { "play", bundle, "--set-at", "512:ROOT" }, 2, "bad setting" },
        { "unknown parameter mid-play", { "play", bundle, "--note", "60@0+600", "--set-at", "512:NOPE=1" }, 1,
          "unknown parameter \"NOPE\"" },
        { "window without a screenshot", { "window", bundle }, 2, "needs --screenshot" },
        { "a third track", { "play", bundle, "--track", bundle, "--track", bundle }, 2, "--track may be given once" },
        { "block size after --track", { "play", bundle, "--track", bundle, "--block", "64" }, 2, "give it before --track" },
        { "missing bundle", { "info", temp.file ("Missing.vst3").getFullPathName() }, 1, "no such bundle" },
        { "file posing as a bundle", { "info", temp.file ("Plain.vst3").getFullPathName() }, 1, "is not a plug-in bundle" },
        { "bundle without its binary", { "info", temp.file ("Empty.vst3").getFullPathName() }, 1, "is missing" },
        { "binary that is no shared object", { "info", brokenBundle }, 1, "cannot load" },
        { "unknown parameter", { "play", bundle, "--set", "NOPE=1" }, 1, "unknown parameter \"NOPE\"" },
        { "unknown choice", { "play", bundle, "--set", "ROOT=H" }, 1, "unknown value \"H\" for Root" },
        { "choice index past the end", { "play", bundle, "--set", "SCALE_CLASS=7" }, 1, "unknown value \"7\" for Scale Class" },
        { "unknown on/off", { "play", bundle, "--set", "INTERRUPT=maybe" }, 1, "unknown value \"maybe\" for Interrupt" },
        { "missing MIDI file", { "play", bundle, "--midi", temp.file ("missing.mid").getFullPathName() }, 1, "cannot read MIDI file" },
        { "unreadable MIDI file", { "play", bundle, "--midi", temp.file ("junk.mid").getFullPathName() }, 1, "not a standard MIDI file" },
        { "missing state file", { "play", bundle, "--state", temp.file ("missing.state").getFullPathName() }, 1, "cannot read state file" },
        { "broken state file", { "info", bundle, "--state", temp.file ("junk.state").getFullPathName() }, 1, "not a state file" },
        { "shared object without a factory", { "info", noFactoryBundle }, 1, "exports no GetPluginFactory" },
    };

    for (const auto& c : cases)
    {
        // An empty argument marks a case whose fixture could not be built.
        if (c.args.contains ({}))
            continue;   // the fixture for this case could not be made here

        SCOPED_TRACE (c.name);
        const auto run = runHost (c.args);
        const auto lines = run.errorLines();

        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        // Exactly one error line: no second message, trace or crash output.
        ASSERT_EQ (lines.size(), 1) << run.err;
        // Each message starts with the tool's name prefix.
        EXPECT_TRUE (lines[0].startsWith ("aurelin-host: ")) << lines[0];
        EXPECT_TRUE (lines[0].contains (c.message)) << lines[0];
    }

    // Help is the one case with exit code 0, and it writes its usage to standard output, not to
    // the error stream.
    const auto help = runHost ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.out.contains ("Usage:"));
    EXPECT_TRUE (help.errorLines().isEmpty()) << help.err;
}
