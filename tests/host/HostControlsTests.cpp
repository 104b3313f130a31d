/*
 * Checks what a host builds controls and automation lanes from, by running the host tool and
 * reading its text reports or the LV2 bundle's dsp.ttl. controllerParameters and declaredRanges
 * turn the VST3 controller report and the LV2 parameter blocks into maps keyed by title or ID,
 * which the tests compare with hand-written tables. announced pulls the indented patch:Set lines
 * under one heading of a values report. The values tests hold FreshRecordTest's guard on the
 * machine-wide scale record, so the values they see come only from the plug-in and from what a
 * test publishes itself.
 */
#include "FreshRecordTest.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

#include <regex>

using namespace HostTest;

// What a host builds its controls and automation lanes from: the VST3 controller's
// parameter information, the LV2 description's parameter ranges, and the values an
// LV2 plug-in reports in patch messages.
namespace
{
    // One parsed controller line; stepTexts stays empty when the line has no "steps read" part.
    struct ControllerParameter
    {
        std::string title, flags, defaultText;
        int steps = -1;
        std::vector<std::string> stepTexts;
    };

    std::map<std::string, ControllerParameter> controllerParameters (const juce::String& report)
    {
        // Whole-line match for lines such as `  3: "Root", steps 11, flags automatable, list,
        // default "C", steps read "C" | "C#"`; the groups are title, steps, flags, default and the
        // optional quoted step texts, and flags may hold commas because only a quote ends it.
        static const std::regex format (R"re(^  \d+: "([^"]*)", steps (\d+), flags ([^"]*), default "([^"]*)"(?:, steps read (".*"))?$)re");
        std::map<std::string, ControllerParameter> result;

        // Only lines after the first "Controller parameters" heading are searched; without that
        // heading the searched text is empty and the map comes back empty.
        for (const auto& line : juce::StringArray::fromLines (report.fromFirstOccurrenceOf ("Controller parameters", false, false)))
        {
            const auto text = line.toStdString();
            std::smatch parts;

            if (! std::regex_match (text, parts, format))
                continue;

            // The brace order follows the struct's fields, not the group numbers: title from group
            // 1, flags from 3, default from 4, then steps from group 2.
            ControllerParameter parameter { parts[1], parts[3], parts[4], std::stoi (parts[2].str()), {} };

            // Texts are split on '|' with '"' as the quote character, so a '|' inside a quoted
            // text stays in one token; each token is then trimmed and unquoted.
            if (parts[5].matched)
                for (const auto& value : juce::StringArray::fromTokens (juce::String (parts[5].str()), "|", "\""))
                    parameter.stepTexts.push_back (value.trim().unquoted().toStdString());

            // Keyed by title, so if two lines share a title the later one wins.
            result[parameter.title] = parameter;
        }

        return result;
    }

    // One row of an expected table; flags and defaultText must equal the report's text exactly.
    struct ExpectedControl
    {
        const char* title;
        int steps;
        const char* flags;
        const char* defaultText;
        std::vector<std::string> stepTexts;
    };

    // A choice's step count is its text count minus one: 12 note names give Root 11 steps.
    const std::vector<std::string> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Omni comes first, so 17 texts and 16 steps for Channel.
    const std::vector<std::string> channelNames { "Omni", "1", "2", "3", "4", "5", "6", "7", "8",
                                                  "9", "10", "11", "12", "13", "14", "15", "16" };


    // Seven classes, so Scale Class has 6 steps.
    const std::vector<std::string> classNames { "Acoustic", "Diatonic", "Harmonic Major", "Harmonic Minor",
                                                "Octatonic", "Hexatonic", "Whole Tone" };

    // Runs the info command on one bundle and checks each expected control. A failed ASSERT in
    // this void helper returns only from the helper, so the caller goes on with the next bundle.
    void expectControllerParameters (const juce::File& bundle, const std::vector<ExpectedControl>& expected)
    {
        const auto run = runHost ({ "info", bundle.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto parameters = controllerParameters (run.out);

        for (const auto& control : expected)
        {
            SCOPED_TRACE (control.title);
            // The count must be exactly 1 before at() is used, so a missing title fails here
            // instead of throwing.
            ASSERT_EQ (parameters.count (control.title), 1u) << run.out;
            const auto& parameter = parameters.at (control.title);
            EXPECT_EQ (parameter.steps, control.steps);
            EXPECT_EQ (parameter.flags, control.flags);
            EXPECT_EQ (parameter.defaultText, control.defaultText);
            EXPECT_EQ (parameter.stepTexts, control.stepTexts);
        }

        // Checked after the per-control checks; it catches parameters the report has but the table
        // lacks.
        EXPECT_EQ (parameters.size(), expected.size()) << run.out;
    }

    //==============================================================================
    struct DeclaredRange
    {
        std::string range;
        double defaultValue, minimum, maximum;

        // Lets EXPECT_EQ compare whole maps. Doubles are compared exactly, which holds here
        // because both sides come from short decimal text such as 0.5 and 16.
        bool operator== (const DeclaredRange& other) const
        {
            return range == other.range && defaultValue == other.defaultValue
                && minimum == other.minimum && maximum == other.maximum;
        }
    };

    // Found by gtest through argument-dependent lookup to print a mismatch, e.g. "Float 4 in
    // 0.5..16".
    void PrintTo (const DeclaredRange& r, std::ostream* os)
    {
        *os << r.range << " " << r.defaultValue << " in " << r.minimum << ".." << r.maximum;
    }

    /** Each parameter's declared range in the bundle's dsp.ttl, by the ID its IRI ends in. */
    std::map<std::string, DeclaredRange> declaredRanges (const juce::File& bundle)
    {
        // Depends on the block's exact layout: the subject line, then a tab-indented "a
        // lv2:Parameter ;", then, after text without a period, the range, default, minimum and
        // maximum on consecutive tab-indented lines. [^.]*? keeps one match from running past the
        // end of a Turtle statement into the next, and a block laid out any other way is not
        // found.
        static const std::regex block (R"re(plug:(\w+)\n\ta lv2:Parameter ;[^.]*?rdfs:range atom:(\w+) ;\n\tlv2:default (\S+) ;\n\tlv2:minimum (\S+) ;\n\tlv2:maximum (\S+))re");
        const auto text = bundle.getChildFile ("dsp.ttl").loadFileAsString().toStdString();
        std::map<std::string, DeclaredRange> result;

        for (auto it = std::sregex_iterator (text.begin(), text.end(), block); it != std::sregex_iterator(); ++it)
            result[(*it)[1]] = { (*it)[2], std::stod ((*it)[3]), std::stod ((*it)[4]), std::stod ((*it)[5]) };

        return result;
    }

    //==============================================================================
    /** The patch:Set lines under one heading of a values report, as "ID = VALUE (Type)". */
    std::vector<std::string> announced (const juce::String& report, const juce::String& heading)
    {
        const auto lines = juce::StringArray::fromLines (report);

        for (int index = 0; index < lines.size(); ++index)
        {
            // The heading must open the line and be followed by ": ", so "with a patch:Get" does
            // not match a line that begins "first block, with a patch:Get".
            if (! lines[index].startsWith (heading + ": "))
                continue;

            std::vector<std::string> result;

            // Collects the following lines indented by two spaces and stops at the first that is
            // not, so a block with no entries gives an empty list.
            for (int i = index + 1; i < lines.size() && lines[i].startsWith ("  "); ++i)
                result.push_back (lines[i].trim().toStdString());

            return result;
        }

        // A missing heading gives this one-item list, not an empty one, so a block the report
        // lacks never passes as "nothing announced".
        return { "(no block \"" + heading.toStdString() + "\")" };
    }

    using ValuesTest = FreshRecordTest;
}

//==============================================================================
TEST (HostControls, Vst3ChoicesAreListsAndSwitchesHaveOneStepWithTexts)
{
    // Choices are flagged "list"; switches such as Interrupt have 1 step with texts Off and On;
    // the key ranges have 127 steps over 128 key names. The VST3 build adds Bypass with its own
    // flag.
    expectControllerParameters (getBundle(), {
        { "Source",      1,  "automatable, list", "Scale",      { "Scale", "Chord" } },
        { "Correction",  3,  "automatable, list", "Corrective", { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" } },
        { "Interrupt",   1,  "automatable",       "On",         { "Off", "On" } },
        { "Root",        11, "automatable, list", "C",          noteNames },
        { "Scale Class", 6,  "automatable, list", "Diatonic",   classNames },
        { "Snap",        2,  "automatable, list", "Nearest",    { "Nearest", "Down", "Up" } },
        { "Lowest Key",  127, "automatable",      "C-1",        keyNames() },
        { "Highest Key", 127, "automatable",      "G9",         keyNames() },
        { "Channel",     16, "automatable, list", "Omni",       channelNames },
        { "Follow Publisher", 1, "automatable",   "On",         { "Off", "On" } },
        { "Bypass",      1,  "automatable, bypass", "Off",      { "Off", "On" } },
    });

    // Memory is the only continuous control: 0 steps and no texts, with its default shown as "4".
    expectControllerParameters (getConductorBundle(), {
        { "Root",        11, "automatable, list", "C",        noteNames },
        { "Scale Class", 6,  "automatable, list", "Diatonic", classNames },
        { "Chord",       1,  "automatable, list", "Follow",   { "Off", "Follow" } },
        { "Publish",     1,  "automatable",       "On",       { "Off", "On" } },
        { "Scale Source", 1, "automatable, list", "Manual",   { "Manual", "Follow Playing" } },
        { "Memory",      0,  "automatable",       "4",        {} },
        { "Bypass",      1,  "automatable, bypass", "Off",    { "Off", "On" } },
    });
}

TEST (HostControls, Lv2RangesAreWholeStepsAndSwitches)
{
    // Each expected triple is default, minimum and maximum: switches are Bool from 0 to 1, Root's
    // 0..11 covers 12 notes, and Channel's 0..16 puts Omni at 0.
    const std::map<std::string, DeclaredRange> aurelin {
        { "SOURCE",      { "Int", 0, 0, 1 } },
        { "CORRECTION",  { "Int", 0, 0, 3 } },
        { "INTERRUPT",   { "Bool", 1, 0, 1 } },
        { "ROOT",        { "Int", 0, 0, 11 } },
        { "SCALE_CLASS", { "Int", 1, 0, 6 } },
        { "SNAP",        { "Int", 0, 0, 2 } },
        { "LOWEST_KEY",  { "Int", 0, 0, 127 } },
        { "HIGHEST_KEY", { "Int", 127, 0, 127 } },
        { "CHANNEL",     { "Int", 0, 0, 16 } },
        { "FOLLOW_PUBLISHER", { "Bool", 1, 0, 1 } },
    };
    // Equality of whole maps, so the LV2 description must declare exactly these IDs and no bypass
    // parameter.
    EXPECT_EQ (declaredRanges (getLv2Bundle()), aurelin);

    // MEMORY is the only Float, from 0.5 to 16 with a default of 4.
    const std::map<std::string, DeclaredRange> conductor {
        { "ROOT",        { "Int", 0, 0, 11 } },
        { "SCALE_CLASS", { "Int", 1, 0, 6 } },
        { "CHORD",       { "Int", 1, 0, 1 } },
        { "PUBLISH",     { "Bool", 1, 0, 1 } },
        { "SCALE_SOURCE", { "Int", 0, 0, 1 } },
        { "MEMORY",      { "Float", 4, 0.5, 16 } },
    };
    EXPECT_EQ (declaredRanges (getConductorLv2Bundle()), conductor);
}

//==============================================================================
TEST_F (ValuesTest, Lv2AnswersPatchGetWithEveryValueInItsTypeAndStaysQuietOtherwise)
{
    const auto run = runHost ({ "values", getLv2Bundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const std::vector<std::string> everyValue { "SOURCE = 0 (Int)", "CORRECTION = 0 (Int)", "INTERRUPT = 1 (Bool)",
                                                "ROOT = 0 (Int)", "SCALE_CLASS = 1 (Int)", "SNAP = 0 (Int)",
                                                "LOWEST_KEY = 0 (Int)", "HIGHEST_KEY = 127 (Int)", "CHANNEL = 0 (Int)",
                                                "FOLLOW_PUBLISHER = 1 (Bool)" };
    // A patch:Get is answered with every parameter, each value tagged with its type.
    EXPECT_EQ (announced (run.out, "first block, with a patch:Get"), everyValue) << run.out;
    // Nothing changed between the blocks, so the second block announces nothing.
    EXPECT_EQ (announced (run.out, "second block"), std::vector<std::string>()) << run.out;
    EXPECT_EQ (announced (run.out, "first block after deactivate and activate"), std::vector<std::string>()) << run.out;
    // A later block that also carries a patch:Get is answered in full again.
    EXPECT_EQ (announced (run.out, "with a patch:Get"), everyValue) << run.out;
}

TEST_F (ValuesTest, Lv2AnnouncesWhatARestoredStateChanges)
{
    // G is entry 7 of the note names and "off" gives Bool 0; only these two values differ from the
    // defaults, so only they are announced.
    const auto run = runHost ({ "values", getLv2Bundle().getFullPathName(), "--set", "ROOT=G", "--set", "INTERRUPT=off" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (announced (run.out, "first block after the state is restored"),
               (std::vector<std::string> { "INTERRUPT = 0 (Bool)", "ROOT = 7 (Int)" })) << run.out;
}

TEST_F (ValuesTest, Lv2ReportsTheScaleItFollowsUnasked)
{
    // Publishes root 2 and class 3 before the host starts, so the plug-in's parameters become D
    // and Harmonic Minor.
    ASSERT_TRUE (record.publish (2, 3));

    const auto run = runHost ({ "values", getLv2Bundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // The first block plays the published scale; its parameters follow on the plug-in's
    // message thread, and the next block tells the host.
    EXPECT_EQ (announced (run.out, "second block"), (std::vector<std::string> { "ROOT = 2 (Int)", "SCALE_CLASS = 3 (Int)" }))
        << run.out;
}

TEST (ConductorValues, Lv2ConductorRepublishesWhenActivatedAgainAsInVst3)
{
    // Uses its own guard, not the fixture, and maps the shared record to read its publish count.
    SharedRecordGuard guard;
    SharedScaleState mapping;
    ASSERT_NE (mapping.data, nullptr);
    // The count is read before the run, so the check at the end is relative to it.
    const auto before = RecordProvenance::of (*mapping.data).count;

    const auto run = runHost ({ "values", getConductorLv2Bundle().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (announced (run.out, "first block, with a patch:Get"),
               (std::vector<std::string> { "ROOT = 0 (Int)", "SCALE_CLASS = 1 (Int)", "CHORD = 1 (Int)", "PUBLISH = 1 (Bool)",
                                           "SCALE_SOURCE = 0 (Int)", "MEMORY = 4 (Float)" }))
        << run.out;

    // Once when it starts, once more when it is activated again; nothing in between.
    EXPECT_EQ (RecordProvenance::of (*mapping.data).count, before + 2);
}
