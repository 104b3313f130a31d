// aurelin-publish: writes the machine-wide scale record that every Aurelin instance
// follows. Every field is written first and the update counter last, so a reader
// that sees a new counter also sees the values that belong to it.

#include <juce_core/juce_core.h>

#include "CommandLine.h"
#include "ScaleUtils.h"
#include "SharedRecordWriter.h"
#include "SharedScaleState.h"

#include <iostream>
#include <optional>

#include <pwd.h>

namespace
{
    constexpr int pitchClasses = 12;

    const char* const usage =
        "usage: aurelin-publish COMMAND\n"
        "\n"
        "  scale ROOT CLASS                 publish a scale, e.g. 'scale D diatonic', 'scale C# octatonic'\n"
        "  chord NOTE... [--root NOTE] [--type TYPE]\n"
        "                                   publish a chord by its notes, e.g. 'chord C E G --root C --type _M7-0';\n"
        "                                   the root defaults to the first note, the type to none\n"
        "  chord --clear                    withdraw the chord\n"
        "  release                          let go of the record: sequence 0, every other field kept;\n"
        "                                   running instances keep their scale, new ones start from\n"
        "                                   their own settings\n"
        "  show                             print the record in words, and who wrote it\n"
        "\n"
        "Notes: C D E F G A B with sharps or flats (C#, Db, F##). Classes: acoustic, diatonic,\n"
        "harmonic_major, harmonic_minor, octatonic, hexatonic, whole_tone.\n";

    using CommandLine::UsageError;
    using CommandLine::requirePitchClass;
    using CommandLine::requireScaleClass;

    juce::String describeScale (const SharedScaleData& record)
    {
        const auto cls = (ScaleUtils::ScaleClass) record.scaleClass;

        if (! juce::isPositiveAndBelow (record.root, ScaleUtils::numRoots)
            || ! juce::isPositiveAndBelow (record.scaleClass, ScaleUtils::numScaleClasses))
            return "root " + juce::String (record.root) + ", class " + juce::String (record.scaleClass) + " (not a catalogue scale)";

        return ScaleUtils::noteToString ((ScaleUtils::NoteName) record.root) + " " + ScaleUtils::classKeyFor (cls);
    }

    juce::String describeChord (const SharedScaleData& record)
    {
        if (record.chordMask == 0)
            return "none";

        juce::StringArray notes;

        for (int k = 0; k < pitchClasses; ++k)
            if ((record.chordMask & (1u << k)) != 0)
                notes.add (ScaleUtils::noteToString ((ScaleUtils::NoteName) k));

        const auto type = juce::String::fromUTF8 (record.chordName, (int) chordNameLength (record));
        return notes.joinIntoString (" ") + ", root "
             + ScaleUtils::noteToString ((ScaleUtils::NoteName) juce::jlimit (0, 11, record.chordRoot))
             + (type.isNotEmpty() ? ", type " + type : juce::String (", no type"));
    }

    /** Why this user cannot read (or write) the record, and what to do about it. */
    juce::String explainUnusableRecord (bool needsWriting)
    {
        const auto path = juce::String ("/dev/shm") + SharedScaleState::objectName;
        struct stat info {};

        if (::stat (path.toRawUTF8(), &info) != 0)
            return "the shared scale record " + path + " does not exist and cannot be created (is /dev/shm there and writable?)";

        const juce::String sudo = info.st_uid == ::geteuid() ? "" : "sudo ";

        if (info.st_size < (off_t) SharedScaleState::recordSize)
            return "the shared scale record " + path + " is " + juce::String ((juce::int64) info.st_size)
                 + " bytes, too small for the " + juce::String ((int) SharedScaleState::recordSize)
                 + "-byte record (another program made it); remove it with `" + sudo + "rm " + path + "` and publish again";

        const auto* owner = ::getpwuid (info.st_uid);
        const auto ownerName = owner != nullptr ? juce::String (owner->pw_name) : "user " + juce::String ((int) info.st_uid);

        return "cannot " + juce::String (needsWriting ? "write" : "read") + " the shared scale record " + path
             + ": it is owned by " + ownerName + " with mode " + juce::String::formatted ("%04o", (unsigned) (info.st_mode & 07777))
             + ". Let every user read and write it with `" + sudo + "chmod 666 " + path
             + "`, or remove it with `" + sudo + "rm " + path + "` (instances already running then need reloading), and publish again";
    }

    juce::String describePublisher (const SharedScaleData& record)
    {
        const auto* name = publisherName (RecordProvenance::of (record).publisher);

        if (name == nullptr)
            return record.sequence == 0 ? "nothing yet" : "an unknown publisher";

        return juce::String (name) + (record.sequence == 0 ? " (released)" : "");
    }

    SharedScaleData parseChord (const juce::StringArray& args, SharedScaleData update)
    {
        if (args.size() == 2 && args[1] == "--clear")
        {
            update.chordMask = 0;
            update.chordRoot = 0;
            std::memset (update.chordName, 0, sizeof (update.chordName));
            return update;
        }

        juce::uint16 mask = 0;
        std::optional<int> root;
        juce::String type;

        for (int i = 1; i < args.size(); ++i)
        {
            if (args[i] == "--root" || args[i] == "--type")
            {
                if (i + 1 >= args.size())
                    throw UsageError { args[i] + " needs a value" };

                if (args[i] == "--root")
                    root = requirePitchClass (args[++i]);
                else
                    type = args[++i];
            }
            else
            {
                const auto pitchClass = requirePitchClass (args[i]);

                if (! root.has_value() && mask == 0)
                    root = pitchClass;

                mask = (juce::uint16) (mask | (1u << pitchClass));
            }
        }

        if (mask == 0)
            throw UsageError { "a chord needs at least one note (or --clear)" };

        const auto typeBytes = type.toUTF8();

        if (typeBytes.sizeInBytes() > SharedScaleData::chordNameSize)
            throw UsageError { "the chord type '" + type + "' is longer than "
                               + juce::String ((int) SharedScaleData::chordNameSize - 1) + " bytes" };

        update.chordMask = mask;
        update.chordRoot = *root;
        std::memset (update.chordName, 0, sizeof (update.chordName));
        std::memcpy (update.chordName, typeBytes.getAddress(), typeBytes.sizeInBytes() - 1);
        return update;
    }

    int run (const juce::StringArray& args)
    {
        if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        {
            (args.isEmpty() ? std::cerr : std::cout) << usage;
            return args.isEmpty() ? 1 : 0;
        }

        const auto& command = args[0];

        if (command != "scale" && command != "chord" && command != "show" && command != "release")
            throw UsageError { "unknown command '" + command + "'" };

        if (command == "scale" && args.size() != 3)
            throw UsageError { "'scale' takes a root and a class, e.g. 'scale D diatonic'" };

        if ((command == "show" || command == "release") && args.size() != 1)
            throw UsageError { "'" + command + "' takes no arguments" };

        // Everything is checked before the record is touched.
        std::optional<SharedScaleData> scaleUpdate;
        std::optional<juce::StringArray> chordArgs;

        if (command == "scale")
        {
            SharedScaleData update {};
            update.root = requirePitchClass (args[1]);
            update.scaleClass = requireScaleClass (args[2]);
            scaleUpdate = update;
        }
        else if (command == "chord")
        {
            parseChord (args, {});
            chordArgs = args;
        }

        const SharedScaleState shared;
        const auto needsWriting = command != "show";

        // A record this user cannot write is left exactly as it is.
        if (shared.data == nullptr || (needsWriting && ! shared.writable))
        {
            std::cerr << "aurelin-publish: " << explainUnusableRecord (needsWriting) << "\n";
            return 2;
        }

        auto& record = *shared.data;
        auto update = record;

        if (scaleUpdate)
        {
            update.root = scaleUpdate->root;
            update.scaleClass = scaleUpdate->scaleClass;
        }
        else if (chordArgs)
        {
            update = parseChord (*chordArgs, update);
        }

        if (command == "release")
            SharedRecordWriter::release (record);
        else if (command != "show")
            SharedRecordWriter (RecordPublisher::commandLine).publish (record, RecordContent::of (update));

        std::cout << "scale: " << describeScale (record) << "\n"
                  << "chord: " << describeChord (record) << "\n"
                  << "sequence: " << record.sequence << "\n"
                  << "written by: " << describePublisher (record) << "\n";
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const UsageError& error)
    {
        // Exit code 1, as scripts written for this tool expect; 2 says the record is unusable.
        CommandLine::printUsageError ("aurelin-publish", error);
        return 1;
    }
}
