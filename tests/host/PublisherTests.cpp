/*
 * Runs the aurelin-publish tool through HostTest::runPublisher and checks what it wrote by reading
 * the shared record through this process's own SharedScaleState mapping. publishExpecting checks
 * each accepted call for exit 0, a sequence advanced by exactly one, and the expected root and
 * scale class. Rejected calls are checked against a byte copy of the whole record taken before
 * them. The permission tests run the tool as nobody inside a private mount namespace with its own
 * tmpfs /dev/shm, and one test plays the built bundle to see an instance follow a publish.
 */
#include "HostTestSupport.h"
#include "ScaleLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

namespace
{
    HostTest::PublishRun publish (const juce::StringArray& args)
    {
        return HostTest::runPublisher (args);
    }

    /** Runs the publisher with `args` as the user nobody against a record that root
        created with the publisher (under umask 022) and then gave to `owner` with
        `mode`, all in a private /dev/shm of its own (see FIELD-NOTES), so the real
        record is never touched. The output ends with lines "created with mode ...",
        "exit N" and "record unchanged" or "record changed"; it lacks the line
        "private /dev/shm" when no private /dev/shm could be had. Needs root. */
    juce::String publishAsNobody (const juce::String& owner, const juce::String& mode, const juce::StringArray& args)
    {
        // $1 is the publisher, $2 the owner and $3 the mode; after shift 3 the rest go to the
        // publisher. The marker is printed only once the tmpfs mount and the setpriv lookup
        // succeed, and any later setup failure exits 1 before 'exit N'. Root creates the record
        // under umask 022 and stat reports its mode. chown and chmod then hand it over, and a
        // snapshot is taken before nobody runs the tool with stderr merged. Finally cmp compares
        // the record with the snapshot.
        static constexpr const char* script = R"sh(
            mount -t tmpfs tmpfs /dev/shm || exit 1
            command -v setpriv >/dev/null || exit 1
            echo "private /dev/shm"
            bin=/dev/shm/aurelin-publish-test
            record=/dev/shm/CorvaneSharedState
            mkdir -m 755 "$bin" && cp "$1" "$bin/aurelin-publish" && chmod 755 "$bin/aurelin-publish" || exit 1
            owner=$2 mode=$3
            shift 3
            (umask 022 && "$bin/aurelin-publish" scale E diatonic >/dev/null) || exit 1
            echo "created with mode $(stat -c %a "$record")"
            chown "$owner" "$record" && chmod "$mode" "$record" && cp "$record" "$bin/before" || exit 1
            setpriv --reuid=nobody --regid=nogroup --clear-groups "$bin/aurelin-publish" "$@" 2>&1
            echo "exit $?"
            if cmp -s "$bin/before" "$record"; then echo "record unchanged"; else echo "record changed"; fi
        )sh";

        // 'sh' fills $0 of the script, so the publisher path lands in $1. unshare -m with private
        // propagation gives the child its own mount table, so the tmpfs mounted over /dev/shm
        // stays inside it.
        juce::StringArray command { "unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh",
                                    AURELIN_PUBLISH_PATH, owner, mode };
        command.addArray (args);

        juce::ChildProcess process;

        // A process that cannot start yields an empty string, which lacks the marker line, so
        // callers skip rather than fail.
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output;
    }

    juce::String chordName (const SharedScaleData& record)
    {
        // Converts only chordNameLength(record) bytes of the field as UTF-8, so the result stops
        // at that length whatever follows in the field.
        return juce::String::fromUTF8 (record.chordName, (int) chordNameLength (record));
    }

    /** The record as this process maps it, with a test's changes put back afterwards. */
    struct PublisherTest : ::testing::Test
    {
        HostTest::SharedRecordGuard guard;
        SharedScaleState mapping;
        SharedScaleData& record() { return *mapping.data; }

        /** Publishes, expecting success, a new sequence and the scale (root, scaleClass)
            in the record; returns what the publisher printed. */
        juce::String publishExpecting (const juce::StringArray& args, int root, int scaleClass)
        {
            const auto before = record().sequence;
            const auto run = publish (args);
            const auto what = args.joinIntoString (" ");

            EXPECT_EQ (run.exitCode, 0) << what << "\n" << run.output;
            EXPECT_EQ (record().sequence, before + 1) << what;
            EXPECT_EQ (record().root, root) << what;
            EXPECT_EQ (record().scaleClass, scaleClass) << what;
            return run.output;
        }
    };
}

// Cases run in order against one record, each building on the last. Chord publishes keep the scale
// fields of 'Eb harmonic_minor' (3, 3), 'scale B whole_tone' keeps the Db chord, and 'chord
// --clear' zeroes mask, root and name. C E G is 0x091, and Db F Ab (bits 1, 5, 8) is 0x122.
// Without --root the chord root is the first note given, so 'E G C' has root 4.
TEST_F (PublisherTest, WritesTheFieldsAndAdvancesTheSequence)
{
    ASSERT_NE (mapping.data, nullptr);

    struct Case { juce::StringArray args; int root, scaleClass; juce::uint16 mask; int chordRoot; juce::String type; };

    // A chord type with a non-ASCII character, written as raw UTF-8 bytes. The literal is split
    // because a hex escape would otherwise also take the following 5 as a hex digit.
    const juce::String flatFive = juce::CharPointer_UTF8 ("_m7\xe2\x99\xad" "5-25");

    const Case cases[] {
        { { "scale", "D", "diatonic" },                                   2, 1, 0,     0, "" },
        { { "scale", "C#", "octatonic" },                                 1, 4, 0,     0, "" },
        { { "scale", "Eb", "harmonic_minor" },                            3, 3, 0,     0, "" },
        { { "chord", "C", "E", "G", "--root", "C", "--type", "_M7-0" },   3, 3, 0x091, 0, "_M7-0" },
        { { "chord", "E", "G", "C" },                                     3, 3, 0x091, 4, "" },
        { { "chord", "Db", "F", "Ab", "--type", flatFive },              3, 3, 0x122, 1, flatFive },
        { { "scale", "B", "whole_tone" },                                 11, 6, 0x122, 1, flatFive },
        { { "chord", "--clear" },                                         11, 6, 0,     0, "" },
    };

    for (const auto& c : cases)
    {
        publishExpecting (c.args, c.root, c.scaleClass);
        const auto what = c.args.joinIntoString (" ");

        EXPECT_EQ (record().chordMask, c.mask) << what;
        EXPECT_EQ (record().chordRoot, c.chordRoot) << what;
        EXPECT_EQ (chordName (record()), c.type) << what;
        // reservedWord must read 12000 after every publish, so no write may touch that field.
        EXPECT_EQ (record().reservedWord, 12000) << what << ": the reserved fields are not the publisher's";
    }

    const auto shown = publish ({ "show" });
    EXPECT_EQ (shown.exitCode, 0);
    EXPECT_TRUE (shown.output.contains ("scale: B whole_tone")) << shown.output;
    EXPECT_TRUE (shown.output.contains ("chord: none")) << shown.output;
}

TEST_F (PublisherTest, BadInputLeavesTheRecordAlone)
{
    ASSERT_NE (mapping.data, nullptr);
    // Publishes a chord first, so the record holds non-zero chord fields that a stray write would
    // disturb.
    publish ({ "chord", "C", "E", "G" });

    const juce::StringArray cases[] {
        {},
        { "bogus" },
        { "scale", "H", "diatonic" },
        { "scale", "C", "minr" },
        { "scale", "C", "minor", "pentatonix" },
        { "scale", "--notes" },
        { "scale", "--notes", "C", "E", "--root", "D" },
        { "scale", "--notes", "C", "--root" },
        { "scale", "--file" },
        { "scale", "--file", "/nonexistent/scales.reascale" },
        { "scale", "C" },
        { "scale", "C", "diatonic", "extra" },
        { "chord" },
        { "chord", "C", "--root" },
        { "chord", "C", "--root", "X" },
        { "chord", "C", "--type", "0123456789012345678901234567890123" },
        { "chord", "C#x" },
        { "show", "extra" },
    };

    for (const auto& args : cases)
    {
        // auto deduces a plain SharedScaleData, so this is a copy, not a reference. The memcmp
        // below then compares every byte, the sequence included.
        const auto before = record();
        const auto run = publish (args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_EQ (std::memcmp (&before, &record(), sizeof (SharedScaleData)), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("aurelin-publish") || run.output.contains ("usage")) << run.output;
    }
}

// Nothing is set on the instance. With D diatonic published, F (65) held for 4800 samples sounds E
// (64), so the plug-in follows the publisher by default.
TEST_F (PublisherTest, EveryInstanceFollowsWhatItPublishes)
{
    ASSERT_EQ (publish ({ "scale", "D", "diatonic" }).exitCode, 0);

    const auto run = HostTest::runHost ({ "play", HostTest::getBundle().getFullPathName(), "--note", "65@0+4800" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto out = HostTest::midiEvents (run.out, "out");
    ASSERT_EQ (out.size(), 2u) << run.out;
    EXPECT_EQ (out[0], "0 note-on 1 64 100");
    EXPECT_EQ (out[1], "4800 note-off 1 64 0");
}

// Release sets the sequence to 0 but keeps the fields: root 4 (E), class 3, and the chord E G B as
// 0x890 (bits 4, 7, 11). The next publish must give published + 1. 'release now' must be rejected.
TEST_F (PublisherTest, ReleaseKeepsTheFieldsAndTheNextPublishGoesPastEverySequence)
{
    ASSERT_EQ (publish ({ "scale", "E", "harmonic_minor" }).exitCode, 0);
    ASSERT_EQ (publish ({ "chord", "E", "G", "B" }).exitCode, 0);
    const auto published = record().sequence;

    const auto shown = publish ({ "show" });
    EXPECT_TRUE (shown.output.contains ("written by: aurelin-publish")) << shown.output;

    const auto released = publish ({ "release" });
    EXPECT_EQ (released.exitCode, 0) << released.output;
    EXPECT_EQ (record().sequence, 0u);
    EXPECT_EQ (record().root, 4);
    EXPECT_EQ (record().scaleClass, 3);
    EXPECT_EQ (record().chordMask, 0x890);
    EXPECT_TRUE (released.output.contains ("written by: aurelin-publish (released)")) << released.output;

    ASSERT_EQ (publish ({ "scale", "F", "diatonic" }).exitCode, 0);
    EXPECT_EQ (record().sequence, published + 1) << "not 1, which an instance may have seen before the release";

    EXPECT_NE (publish ({ "release", "now" }).exitCode, 0);
}

TEST (PublisherPermissions, SaysWhoOwnsARecordItCannotWriteAndLeavesItAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test gives a record to another user in a private /dev/shm";

    struct Case { juce::String owner; juce::StringArray args; };

    const Case cases[] {
        { "root",   { "scale", "D", "diatonic" } },
        { "daemon", { "chord", "C", "E", "G", "--type", "_M7-0" } },
        { "daemon", { "chord", "--clear" } },
    };

    // In each case the record goes to the owner with mode 0644, so nobody cannot write it. The
    // checks: it was first created as 666 despite umask 022, and the refusal names owner and mode
    // and suggests chmod 666 or rm. The call exits 2 and the bytes are unchanged. A missing marker
    // skips the whole test.
    for (const auto& c : cases)
    {
        const auto output = publishAsNobody (c.owner, "0644", c.args);
        const auto what = c.owner + ": " + c.args.joinIntoString (" ") + "\n" + output;

        if (! output.contains ("private /dev/shm"))
            GTEST_SKIP() << "no private /dev/shm to be had (unshare, mount or setpriv refused):\n" << output;

        EXPECT_TRUE (output.contains ("created with mode 666")) << what;
        EXPECT_TRUE (output.contains ("aurelin-publish: cannot write the shared scale record /dev/shm/CorvaneSharedState: "
                                      "it is owned by " + c.owner + " with mode 0644")) << what;
        EXPECT_TRUE (output.contains ("`sudo chmod 666 /dev/shm/CorvaneSharedState`")) << what;
        EXPECT_TRUE (output.contains ("`sudo rm /dev/shm/CorvaneSharedState`")) << what;
        EXPECT_TRUE (output.contains ("and publish again")) << what;
        EXPECT_TRUE (output.contains ("exit 2")) << what;
        EXPECT_TRUE (output.contains ("record unchanged")) << what;
    }
}

TEST (PublisherPermissions, ShowsARecordItCannotWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test gives a record to another user in a private /dev/shm";

    // Reading needs no write access: show must print the E diatonic the script published as root,
    // exit 0 and leave the record unchanged.
    const auto output = publishAsNobody ("daemon", "0644", { "show" });

    if (! output.contains ("private /dev/shm"))
        GTEST_SKIP() << "no private /dev/shm to be had (unshare, mount or setpriv refused):\n" << output;

    EXPECT_TRUE (output.contains ("scale: E diatonic")) << output;
    EXPECT_TRUE (output.contains ("exit 0")) << output;
    EXPECT_TRUE (output.contains ("record unchanged")) << output;
}

//==============================================================================
namespace
{
    /** Bytes 61 to 63: the set, its tonic and its library entry. */
    std::array<int, 3> setBytes (const SharedScaleData& record)
    {
        // Reads raw bytes by offset, so it depends on the struct's layout. For A C D E G, the
        // members C, D, E and G (bits 0, 2, 4, 7) give 0x95. A (pitch class 9) is bit 1 of the low
        // nibble and also the tonic in the high nibble, giving 0x92.
        const auto* bytes = reinterpret_cast<const unsigned char*> (&record);
        return { bytes[61], bytes[62], bytes[63] };
    }

    int libraryByte (const char* name)
    {
        // One more than the index ScaleLibrary::find returns. In the cases, 0 in byte 63 marks a
        // set with no library entry, such as a set of one's own.
        return ScaleLibrary::find (name) + 1;
    }
}

TEST_F (PublisherTest, PublishesLibraryScalesSetsOfOnesOwnAndScalesFromFiles)
{
    ASSERT_NE (mapping.data, nullptr);

    HostTest::TempFolder folder;
    const auto reascale = folder.file ("shared scales.reascale");
    const auto scl = folder.file ("dorian.scl");
    ASSERT_TRUE (reascale.replaceWithText ("# from a friend\n0 \"Major\" 102034050607\n0 \"Five Notes\" 101001010010\n"));
    ASSERT_TRUE (scl.replaceWithText ("! dorian.scl\nDorian\n7\n200.0\n300.0\n500.0\n700.0\n900.0\n1000.0\n2/1\n"));

    struct Case
    {
        juce::StringArray args;
        int root, scaleClass;               // the stand-in
        std::array<int, 3> bytes;           // 61, 62, 63
        const char* shown;
    };

    // Bytes: 61 holds C to G, 62 G# to B (low nibble) and the tonic (high nibble).
    const Case cases[]
    {
        { { "scale", "A", "minor", "pentatonic" }, 0, 0, { 0x95, 0x92, libraryByte ("Minor Pentatonic") },
          "scale: A Minor Pentatonic (A C D E G); older readers play C acoustic" },
        { { "scale", "E", "BLUES" }, 0, 0, { 0x94, 0x4e, libraryByte ("Minor Blues") },
          "scale: E Minor Blues (E G A B\xe2\x99\xad B D); older readers play C acoustic" },
        { { "scale", "--notes", "C", "D", "E", "G", "A", "--root", "A" }, 0, 0, { 0x95, 0x92, libraryByte ("Minor Pentatonic") },
          "scale: A Minor Pentatonic (A C D E G)" },
        { { "scale", "--notes", "C" }, 0, 5, { 0x01, 0x00, 0 },
          "scale: a set of one's own on C (C); older readers play C hexatonic" },
        { { "scale", "--file", scl.getFullPathName(), "--root", "D" }, 0, 1, { 0xb5, 0x2a, libraryByte ("Dorian") },
          "scale: D Dorian (D E F G A B C); older readers play C diatonic" },
        { { "scale", "--file", reascale.getFullPathName(), "five notes", "--root", "G" }, 5, 0, { 0xa5, 0x72, 0 },
          "scale: a set of one's own on G (G A C D F); older readers play F acoustic" },
        { { "scale", "D", "diatonic" }, 2, 1, { 0, 0, 0 }, "scale: D diatonic\n" },
    };

    // Every case also goes through publishExpecting, so each must advance the sequence by one. The
    // plain 'D diatonic' case leaves bytes 61 to 63 at zero, and its expected text ends in a
    // newline, so no 'older readers' note may follow it.
    for (const auto& c : cases)
    {
        const auto output = publishExpecting (c.args, c.root, c.scaleClass);
        const auto what = c.args.joinIntoString (" ");

        EXPECT_EQ (setBytes (record()), c.bytes) << what;
        EXPECT_EQ (record().reservedWord, 12000) << what;
        EXPECT_TRUE (output.contains (juce::CharPointer_UTF8 (c.shown))) << what << "\n" << output;
    }

    // A chord clears the set, and its readers go back to the stand-in.
    ASSERT_EQ (publish ({ "scale", "A", "minor", "pentatonic" }).exitCode, 0);
    ASSERT_EQ (publish ({ "chord", "A", "C", "E" }).exitCode, 0);
    EXPECT_EQ (setBytes (record()), (std::array<int, 3> { 0, 0, 0 }));
    EXPECT_EQ (record().root, 0);
    EXPECT_EQ (record().scaleClass, 0);
}

// Unlike usage errors, these refusals must exit with exactly 1 and say why: the nearest library
// name for a misspelling, the line and step of a bad .scl, the names a .reascale holds, the size
// limit, a missing file, and a root outside the notes.
TEST_F (PublisherTest, NamesTheNearestScalesAndTheBrokenLineAndLeavesTheRecordAlone)
{
    ASSERT_NE (mapping.data, nullptr);
    // Publishes a library scale first, so the record holds set bytes and a sequence that a partial
    // write would change.
    ASSERT_EQ (publish ({ "scale", "E", "minor", "blues" }).exitCode, 0);

    HostTest::TempFolder folder;
    const auto quarterTones = folder.file ("quarter.scl");
    const auto names = folder.file ("names.reascale");
    ASSERT_TRUE (quarterTones.replaceWithText ("Quarter tones\n3\n100.0\n150.0\n2/1\n"));
    ASSERT_TRUE (names.replaceWithText ("0 \"Major\" 102034050607\n"));

    struct Case { juce::StringArray args; const char* message; };

    const Case cases[]
    {
        { { "scale", "A", "minor", "pentatonix" },
          "'minor pentatonix' is neither a scale class nor a library scale; nearest: Minor Pentatonic" },
        { { "scale", "--file", quarterTones.getFullPathName() },
          ":4: a step of 150 cents is not a whole number of equal-tempered semitones" },
        { { "scale", "--file", names.getFullPathName(), "Dorian" }, "holds no scale named 'Dorian'; it holds 'Major'" },
        { { "scale", "--file", "/dev/zero" }, "/dev/zero: longer than 1024 KiB, not a scale file" },
        { { "scale", "--file", folder.file ("").getFullPathName() }, ": no such file" },
        { { "scale", "--notes", "C", "E", "--root", "D" }, "the root D is not one of the notes" },
    };

    for (const auto& c : cases)
    {
        const auto before = record();
        const auto run = publish (c.args);
        const auto what = c.args.joinIntoString (" ");

        EXPECT_EQ (run.exitCode, 1) << what;
        EXPECT_TRUE (run.output.contains (c.message)) << what << "\n" << run.output;
        EXPECT_EQ (std::memcmp (&before, &record(), sizeof (SharedScaleData)), 0) << what;
    }
}
