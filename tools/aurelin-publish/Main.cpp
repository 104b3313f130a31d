// aurelin-publish: writes the machine-wide scale record that every Aurelin instance
// follows. Every field is written first and the update counter last, so a reader
// that sees a new counter also sees the values that belong to it.

#include <juce_core/juce_core.h>

#include "CatalogueSets.h"
#include "ScaleFile.h"
#include "ScaleLibrary.h"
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
        "  scale TONIC NAME...              publish a library scale, e.g. 'scale A minor pentatonic', 'scale E blues'\n"
        "  scale --notes NOTE... [--root NOTE]\n"
        "                                   publish a set of one's own, e.g. 'scale --notes C D E G A --root A';\n"
        "                                   the root defaults to the first note\n"
        "  scale --file FILE [NAME] [--root NOTE]\n"
        "                                   publish a scale from a .reascale or twelve-tone .scl file (without\n"
        "                                   NAME the file's first scale), from the root (default C)\n"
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
        "harmonic_major, harmonic_minor, octatonic, hexatonic, whole_tone. A set of any kind is\n"
        "published with the catalogue scale nearest to it, which older readers play instead.\n";

    struct UsageError
    {
        juce::String message;
    };

    std::optional<int> parsePitchClass (const juce::String& text)
    {
        static constexpr int naturals[] { 9, 11, 0, 2, 4, 5, 7 };   // A B C D E F G

        if (text.isEmpty())
            return std::nullopt;

        const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);

        if (letter < 'A' || letter > 'G')
            return std::nullopt;

        auto pitchClass = naturals[letter - 'A'];

        for (auto accidental : text.substring (1))
        {
            if (accidental == '#' || accidental == 0x266F)
                ++pitchClass;
            else if (accidental == 'b' || accidental == 0x266D)
                --pitchClass;
            else
                return std::nullopt;
        }

        return ((pitchClass % pitchClasses) + pitchClasses) % pitchClasses;
    }

    int requirePitchClass (const juce::String& text)
    {
        if (const auto pitchClass = parsePitchClass (text))
            return *pitchClass;

        throw UsageError { "'" + text + "' is not a note name (try C, C#, Db, F##)" };
    }

    int requireScaleClass (const juce::String& text)
    {
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            if (ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls) == text)
                return cls;

        throw UsageError { "'" + text + "' is not a scale class (acoustic, diatonic, harmonic_major, "
                           "harmonic_minor, octatonic, hexatonic, whole_tone)" };
    }

    bool isScaleClassKey (const juce::String& text)
    {
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            if (ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls) == text)
                return true;

        return false;
    }

    juce::String spellSet (juce::uint16 set, int tonic)
    {
        juce::StringArray notes;

        for (int step = 0; step < pitchClasses; ++step)
            if ((set & (1u << ((tonic + step) % pitchClasses))) != 0)
                notes.add (ScaleUtils::noteToString ((ScaleUtils::NoteName) ((tonic + step) % pitchClasses)));

        return notes.joinIntoString (" ");
    }

    /** What `scale` publishes: a catalogue scale, or a set with its tonic. */
    struct ScaleChoice
    {
        int root = 0;
        int scaleClass = 1;
        RecordScaleSet scaleSet;
    };

    int requireLibraryScale (const juce::String& name)
    {
        const auto index = ScaleLibrary::find (name.toStdString());

        if (index >= 0)
            return index;

        juce::StringArray nearest;

        for (const auto& near : ScaleLibrary::nearestNames (name.toStdString(), 3))
            nearest.add (juce::String::fromUTF8 (near.c_str()));

        throw UsageError { "'" + name + "' is neither a scale class nor a library scale; nearest: "
                           + nearest.joinIntoString (", ") };
    }

    /** The option's value, or the missing value named. */
    juce::String takeValue (const juce::StringArray& args, int& i)
    {
        if (i + 1 >= args.size())
            throw UsageError { args[i] + " needs a value" };

        return args[++i];
    }

    ScaleChoice setChoice (juce::uint16 set, int tonic, int libraryEntry)
    {
        if ((set & (1u << tonic)) == 0)
            throw UsageError { "the root " + ScaleUtils::noteToString ((ScaleUtils::NoteName) tonic) + " is not one of the notes" };

        ScaleChoice choice;
        const auto standIn = CatalogueSets::standInFor (set);
        choice.root = standIn.root;
        choice.scaleClass = standIn.scaleClass;
        choice.scaleSet = { set, tonic, libraryEntry };
        return choice;
    }

    ScaleChoice parseNotes (const juce::StringArray& args)
    {
        juce::uint16 set = 0;
        std::optional<int> root;
        std::optional<int> firstNote;

        for (int i = 2; i < args.size(); ++i)
        {
            if (args[i] == "--root")
            {
                root = requirePitchClass (takeValue (args, i));
                continue;
            }

            const auto pitchClass = requirePitchClass (args[i]);
            firstNote = firstNote.value_or (pitchClass);
            set = (juce::uint16) (set | (1u << pitchClass));
        }

        if (set == 0)
            throw UsageError { "a set needs at least one note, e.g. 'scale --notes C D E G A'" };

        const auto tonic = root.value_or (*firstNote);
        return setChoice (set, tonic, ScaleLibrary::findBySet (set, tonic));
    }

    ScaleChoice parseFile (const juce::StringArray& args)
    {
        juce::String path, name;
        int tonic = 0;

        for (int i = 2; i < args.size(); ++i)
        {
            if (args[i] == "--root")
                tonic = requirePitchClass (takeValue (args, i));
            else if (path.isEmpty())
                path = args[i];
            else if (name.isEmpty())
                name = args[i];
            else
                throw UsageError { "'scale --file' takes one file and one name, not also '" + args[i] + "'" };
        }

        if (path.isEmpty())
            throw UsageError { "'scale --file' needs a file, e.g. 'scale --file my.reascale Dorian --root D'" };

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

        if (! file.existsAsFile())
            throw UsageError { path + ": no such file" };

        const auto text = file.loadFileAsString().toStdString();
        const auto parsed = ScaleFile::parse (text, path.toStdString());

        if (! parsed.ok())
            throw UsageError { juce::String::fromUTF8 (parsed.error.c_str()) };

        for (const auto& scale : parsed.scales)
        {
            if (name.isEmpty() || ScaleLibrary::normalise (scale.name) == ScaleLibrary::normalise (name.toStdString()))
            {
                const auto set = CatalogueSets::transpose (scale.intervals, tonic);
                return setChoice (set, tonic, ScaleLibrary::findBySet (set, tonic));
            }
        }

        juce::StringArray names;

        for (const auto& scale : parsed.scales)
            names.add ("'" + juce::String::fromUTF8 (scale.name.c_str()) + "'");

        throw UsageError { path + " holds no scale named '" + name + "'; it holds " + names.joinIntoString (", ") };
    }

    ScaleChoice parseScale (const juce::StringArray& args)
    {
        if (args.size() >= 2 && args[1] == "--notes")
            return parseNotes (args);

        if (args.size() >= 2 && args[1] == "--file")
            return parseFile (args);

        if (args.size() < 3)
            throw UsageError { "'scale' takes a root and a class or a library scale, e.g. 'scale D diatonic', "
                               "'scale A minor pentatonic'" };

        const auto tonic = requirePitchClass (args[1]);

        if (args.size() == 3 && isScaleClassKey (args[2]))
        {
            ScaleChoice choice;
            choice.root = tonic;
            choice.scaleClass = requireScaleClass (args[2]);
            return choice;
        }

        const auto name = juce::StringArray (args.begin() + 2, args.size() - 2).joinIntoString (" ");
        const auto index = requireLibraryScale (name);
        return setChoice (ScaleLibrary::setOf (index, tonic), tonic, index);
    }

    juce::String describeCatalogueScale (const SharedScaleData& record);

    juce::String describeScaleSet (const SharedScaleData& record)
    {
        const auto scaleSet = RecordScaleSet::of (record);

        if (! scaleSet.isPresent())
            return {};

        const auto tonicName = ScaleUtils::noteToString ((ScaleUtils::NoteName) scaleSet.tonic);
        const auto known = scaleSet.libraryEntry >= 0 && scaleSet.libraryEntry < ScaleLibrary::size()
                        && ScaleLibrary::setOf (scaleSet.libraryEntry, scaleSet.tonic) == scaleSet.set;
        const auto name = known ? tonicName + " " + juce::String::fromUTF8 (ScaleLibrary::entry (scaleSet.libraryEntry).name)
                                : "a set of one's own on " + tonicName;

        return name + " (" + spellSet (scaleSet.set, scaleSet.tonic) + ")";
    }

    juce::String describeScale (const SharedScaleData& record)
    {
        const auto scaleSet = describeScaleSet (record);

        if (scaleSet.isNotEmpty())
            return scaleSet + "; older readers play " + describeCatalogueScale (record);

        return describeCatalogueScale (record);
    }

    juce::String describeCatalogueScale (const SharedScaleData& record)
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

        if ((command == "show" || command == "release") && args.size() != 1)
            throw UsageError { "'" + command + "' takes no arguments" };

        // Everything is checked before the record is touched.
        std::optional<ScaleChoice> scaleUpdate;
        std::optional<juce::StringArray> chordArgs;

        if (command == "scale")
        {
            scaleUpdate = parseScale (args);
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
        auto content = RecordContent::of (record);

        // A catalogue scale or a chord clears a set that the record carried.
        if (scaleUpdate && scaleUpdate->scaleSet.isPresent())
            content.setScaleSet (scaleUpdate->scaleSet.set, scaleUpdate->scaleSet.tonic, scaleUpdate->scaleSet.libraryEntry);
        else if (scaleUpdate)
            content.setCatalogueScale (scaleUpdate->root, scaleUpdate->scaleClass);
        else if (chordArgs)
        {
            content = RecordContent::of (parseChord (*chordArgs, record));
            content.scaleSet = {};
        }

        if (command == "release")
            SharedRecordWriter::release (record);
        else if (command != "show")
            SharedRecordWriter (RecordPublisher::commandLine).publish (record, content);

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
        std::cerr << "aurelin-publish: " << error.message << "\n(see 'aurelin-publish --help')\n";
        return 1;
    }
}
