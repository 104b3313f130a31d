/*
 * Turns aurelin-publish's arguments into a Request, writes a request onto a copy of the shared
 * record, and describes a record in words. parse checks every argument before the record is
 * touched and throws UsageError on the first problem. A scale request carries a catalogue root and
 * class and, for a library scale, file scale or set of notes, the set itself with its tonic; a
 * chord request carries only its arguments, which apply parses again against the current record.
 * apply returns the changed copy for the caller to publish, and the describe functions read a
 * record back for show and for the report after writing.
 */
#include "PublishCommand.h"

#include "ChordDisplay.h"
#include "ScaleFolder.h"
#include "ScaleLibrary.h"
#include "ScaleUtils.h"

#include <cstring>
#include <filesystem>
#include <optional>

using PublishCommand::UsageError;
using CommandLine::requirePitchClass;

// Printed on --help, and to standard error when no command is given.
const char* const PublishCommand::usage =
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
    "                                   the root defaults to the first note, the type to none; a library\n"
    "                                   scale or set published before gives way to its catalogue scale\n"
    "  chord --clear                    withdraw the chord\n"
    "  release                          let go of the record: sequence 0, every other field kept;\n"
    "                                   running instances keep their scale, new ones start from\n"
    "                                   their own settings\n"
    "  show                             print the record in words, and who wrote it\n"
    "\n"
    "Notes: C D E F G A B with sharps or flats (C#, Db, F##). Classes: acoustic, diatonic,\n"
    "harmonic_major, harmonic_minor, octatonic, hexatonic, whole_tone. A set of any kind is\n"
    "published with the catalogue scale nearest to it, which older readers play instead.\n";

namespace
{
    // Bit k of a set or chord mask stands for pitch class k, 0 to 11.
    constexpr int pitchClasses = 12;

    /** The set's notes upwards from its tonic. */
    juce::String spellSet (juce::uint16 set, int tonic)
    {
        // Walks twelve steps upwards from the tonic and wraps past 11, e.g. a set of bits 0, 4 and
        // 7 with tonic 4 gives pitch classes 4, 7, 0 in that order.
        juce::StringArray notes;

        for (int step = 0; step < pitchClasses; ++step)
            if ((set & (1u << ((tonic + step) % pitchClasses))) != 0)
                notes.add (ScaleUtils::noteToString ((ScaleUtils::NoteName) ((tonic + step) % pitchClasses)));

        return notes.joinIntoString (" ");
    }

    int requireLibraryScale (const juce::String& name)
    {
        // A negative index means no library scale has that name; the error then offers the three
        // nearest names.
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
        // i points at the option; on success it is left on the value, so the caller's loop
        // increment steps past both. Example: "--root A" at index 5 returns args[6] and leaves i
        // at 6.
        if (i + 1 >= args.size())
            throw UsageError { args[i] + " needs a value" };

        return args[++i];
    }

    /** A 'scale' request for a set: its stand-in as the catalogue scale. */
    PublishCommand::Request setRequest (const juce::StringArray& args, juce::uint16 set, int tonic)
    {
        // The tonic must be one of the set's notes, e.g. 'scale --notes C D E --root A' is
        // refused.
        if ((set & (1u << tonic)) == 0)
            throw UsageError { "the root " + ScaleUtils::noteToString ((ScaleUtils::NoteName) tonic) + " is not one of the notes" };

        // The request holds the catalogue scale standInFor gives for the set as root and class,
        // together with the set, its tonic and the library entry findBySet finds for it.
        const auto standIn = CatalogueSets::standInFor (set);
        PublishCommand::Request request { PublishCommand::Command::scale, args };
        request.root = standIn.root;
        request.scaleClass = standIn.scaleClass;
        request.scaleSet = { set, tonic, ScaleLibrary::findBySet (set, tonic) };
        return request;
    }

    PublishCommand::Request parseNotes (const juce::StringArray& args)
    {
        juce::uint16 set = 0;
        std::optional<int> root;
        std::optional<int> firstNote;

        // Starts at 2, past "scale --notes".
        for (int i = 2; i < args.size(); ++i)
        {
            if (args[i] == "--root")
            {
                // --root may come anywhere among the notes; the last one counts.
                root = requirePitchClass (takeValue (args, i));
                continue;
            }

            const auto pitchClass = requirePitchClass (args[i]);
            // Keeps the first note given; a note given twice only sets the same bit again.
            firstNote = firstNote.value_or (pitchClass);
            set = (juce::uint16) (set | (1u << pitchClass));
        }

        if (set == 0)
            throw UsageError { "a set needs at least one note, e.g. 'scale --notes C D E G A'" };

        // firstNote has a value here because set is nonzero, so at least one note was read.
        // Example: "C D E G A --root A" gives bits 0, 2, 4, 7 and 9 with tonic 9.
        return setRequest (args, set, root.value_or (*firstNote));
    }

    PublishCommand::Request parseFile (const juce::StringArray& args)
    {
        juce::String path, name;
        int tonic = 0;

        // The first free word is the file and the second the scale's name; a third free word is
        // refused.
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

        // The path is checked as it is read: as given, from the working folder.
        const std::filesystem::path file (path.toStdString());

        // The error_code overloads report a failure instead of throwing; a missing path and a
        // folder both get "no such file".
        if (std::error_code error; ! std::filesystem::exists (file, error) || std::filesystem::is_directory (file, error))
            throw UsageError { path + ": no such file" };

        const auto parsed = ScaleFolder::loadFile (file);

        if (! parsed.ok())
            throw UsageError { juce::String::fromUTF8 (parsed.error.c_str()) };

        // Without a name the first scale in the file is taken; with one, names are compared after
        // normalise. The scale's intervals are transposed onto the tonic, 0 unless --root was
        // given.
        for (const auto& scale : parsed.scales)
            if (name.isEmpty() || ScaleLibrary::normalise (scale.name) == ScaleLibrary::normalise (name.toStdString()))
                return setRequest (args, CatalogueSets::transpose (scale.intervals, tonic), tonic);

        juce::StringArray names;

        for (const auto& scale : parsed.scales)
            names.add ("'" + juce::String::fromUTF8 (scale.name.c_str()) + "'");

        // Reached only when a name was given and no scale in the file matched it.
        throw UsageError { path + " holds no scale named '" + name + "'; it holds " + names.joinIntoString (", ") };
    }

    PublishCommand::Request parseScale (const juce::StringArray& args)
    {
        // --notes and --file are checked before the words are read as notes.
        if (args.size() >= 2 && args[1] == "--notes")
            return parseNotes (args);

        if (args.size() >= 2 && args[1] == "--file")
            return parseFile (args);

        if (args.size() < 3)
            throw UsageError { "'scale' takes a root and a class or a library scale, e.g. 'scale D diatonic', "
                               "'scale A minor pentatonic'" };

        const auto tonic = requirePitchClass (args[1]);

        // A class is tried only for exactly three words: "scale D diatonic" is a class, while
        // "scale E blues" fails as a class and "scale A minor pentatonic" has four words, so both
        // go on as library names.
        if (const auto scaleClass = args.size() == 3 ? CommandLine::parseScaleClass (args[2]) : std::nullopt)
        {
            PublishCommand::Request request { PublishCommand::Command::scale, args };
            request.root = tonic;
            request.scaleClass = *scaleClass;
            return request;
        }

        // The words after the tonic are joined with single spaces into the library name, e.g.
        // "minor pentatonic".
        const auto index = requireLibraryScale (juce::StringArray (args.begin() + 2, args.size() - 2).joinIntoString (" "));
        return setRequest (args, ScaleLibrary::setOf (index, tonic), tonic);
    }

    // Takes the record by value and returns the changed copy; only the chord fields are set, the
    // rest of update is kept.
    SharedScaleData parseChord (const juce::StringArray& args, SharedScaleData update)
    {
        // --clear counts only when it is the sole argument after "chord".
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
            if (args[i] == "--root")
                root = requirePitchClass (takeValue (args, i));
            else if (args[i] == "--type")
                type = takeValue (args, i);
            else
            {
                const auto pitchClass = requirePitchClass (args[i]);

                // The first note becomes the root unless --root came before it; a --root after the
                // notes overwrites it.
                if (! root.has_value() && mask == 0)
                    root = pitchClass;

                mask = (juce::uint16) (mask | (1u << pitchClass));
            }
        }

        if (mask == 0)
            throw UsageError { "a chord needs at least one note (or --clear)" };

        const auto typeBytes = type.toUTF8();

        // sizeInBytes counts the terminating zero, so a type of up to chordNameSize - 1 bytes fits
        // and the field always keeps at least one zero byte.
        if (typeBytes.sizeInBytes() > SharedScaleData::chordNameSize)
            throw UsageError { "the chord type '" + type + "' is longer than "
                               + juce::String ((int) SharedScaleData::chordNameSize - 1) + " bytes" };

        update.chordMask = mask;
        // root has a value here: a nonzero mask means a note was read, and the first one sets root
        // if --root had not.
        update.chordRoot = *root;
        // The field is zeroed first and the type copied without its terminator, so every byte
        // after the type stays zero.
        std::memset (update.chordName, 0, sizeof (update.chordName));
        std::memcpy (update.chordName, typeBytes.getAddress(), typeBytes.sizeInBytes() - 1);
        return update;
    }
}

//==============================================================================
juce::String PublishCommand::argumentText (const char* word)
{
    // Every argument is checked for UTF-8 before any command is parsed, so bad text is refused
    // whatever its position.
    const auto numBytes = (int) std::strlen (word);

    if (! juce::CharPointer_UTF8::isValidString (word, numBytes))
        throw UsageError { "an argument is not UTF-8 text" };

    return juce::String::fromUTF8 (word, numBytes);
}

PublishCommand::Request PublishCommand::parse (const juce::StringArray& args)
{
    // No arguments at all is treated as a help request.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        return { Command::help, args };

    const auto& command = args[0];

    if (command != "scale" && command != "chord" && command != "show" && command != "release")
        throw UsageError { "unknown command '" + command + "'" };

    if ((command == "show" || command == "release") && args.size() != 1)
        throw UsageError { "'" + command + "' takes no arguments" };

    if (command == "scale")
        return parseScale (args);

    if (command == "chord")
    {
        // Parsed against an empty record only to check the arguments now; the result is thrown
        // away and apply parses them again onto the real record.
        parseChord (args, {});
        return { Command::chord, args };
    }

    return { command == "show" ? Command::show : Command::release, args };
}

// show and release requests return the record unchanged.
SharedScaleData PublishCommand::apply (const Request& request, SharedScaleData record)
{
    if (request.command == Command::scale)
    {
        record.root = request.root;
        record.scaleClass = request.scaleClass;
        // The request's set fields are written over the record's.
        request.scaleSet.writeTo (record);
    }
    else if (request.command == Command::chord)
    {
        record = parseChord (request.arguments, record);
        // A chord clears the record's set, so an earlier library scale or set of one's own gives
        // way to its catalogue scale, as the usage text says.
        RecordScaleSet {}.writeTo (record);
    }

    return record;
}

//==============================================================================
juce::String PublishCommand::describeScale (const SharedScaleData& record)
{
    // Without a set only the catalogue scale is described.
    const auto scaleSet = RecordScaleSet::of (record);

    if (! scaleSet.isPresent())
        return describeCatalogueScale (record);

    const auto tonicName = ScaleUtils::noteToString ((ScaleUtils::NoteName) scaleSet.tonic);
    // The library's name is used only when the stored entry really has this set on this tonic;
    // otherwise the set is called one's own.
    const auto known = ScaleLibrary::isEntryOf (scaleSet.libraryEntry, scaleSet.set, scaleSet.tonic);
    const auto name = known ? tonicName + " " + juce::String::fromUTF8 (ScaleLibrary::entry (scaleSet.libraryEntry).name)
                            : "a set of one's own on " + tonicName;

    return name + " (" + spellSet (scaleSet.set, scaleSet.tonic) + "); older readers play " + describeCatalogueScale (record);
}

juce::String PublishCommand::describeCatalogueScale (const SharedScaleData& record)
{
    const auto cls = (ScaleUtils::ScaleClass) record.scaleClass;

    // Out-of-range values are printed as numbers instead of being cast to enum values and named.
    if (! juce::isPositiveAndBelow (record.root, ScaleUtils::numRoots)
        || ! juce::isPositiveAndBelow (record.scaleClass, ScaleUtils::numScaleClasses))
        return "root " + juce::String (record.root) + ", class " + juce::String (record.scaleClass) + " (not a catalogue scale)";

    return ScaleUtils::noteToString ((ScaleUtils::NoteName) record.root) + " " + ScaleUtils::classKeyFor (cls);
}

juce::String PublishCommand::describeChord (const SharedScaleData& record)
{
    if (record.chordMask == 0)
        return "none";

    juce::StringArray notes;

    for (int k = 0; k < pitchClasses; ++k)
        if ((record.chordMask & (1u << k)) != 0)
            notes.add (ScaleUtils::noteToString ((ScaleUtils::NoteName) k));

    // The root is limited to 0..11 only for naming; the record keeps the value it holds.
    const auto type = ChordDisplay::typeTextOf (record);
    return notes.joinIntoString (" ") + ", root "
         + ScaleUtils::noteToString ((ScaleUtils::NoteName) juce::jlimit (0, 11, record.chordRoot))
         + (type.isNotEmpty() ? ", type " + type : juce::String (", no type"));
}
