#include "PublishCommand.h"

#include "ChordDisplay.h"
#include "ScaleUtils.h"

#include <cstring>
#include <optional>

using PublishCommand::UsageError;
using CommandLine::requirePitchClass;
using CommandLine::requireScaleClass;

const char* const PublishCommand::usage =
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

namespace
{
    constexpr int pitchClasses = 12;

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
}

//==============================================================================
juce::String PublishCommand::argumentText (const char* word)
{
    const auto numBytes = (int) std::strlen (word);

    if (! juce::CharPointer_UTF8::isValidString (word, numBytes))
        throw UsageError { "an argument is not UTF-8 text" };

    return juce::String::fromUTF8 (word, numBytes);
}

PublishCommand::Request PublishCommand::parse (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        return { Command::help, args };

    const auto& command = args[0];

    if (command != "scale" && command != "chord" && command != "show" && command != "release")
        throw UsageError { "unknown command '" + command + "'" };

    if (command == "scale" && args.size() != 3)
        throw UsageError { "'scale' takes a root and a class, e.g. 'scale D diatonic'" };

    if ((command == "show" || command == "release") && args.size() != 1)
        throw UsageError { "'" + command + "' takes no arguments" };

    if (command == "scale")
    {
        requirePitchClass (args[1]);
        requireScaleClass (args[2]);
        return { Command::scale, args };
    }

    if (command == "chord")
    {
        parseChord (args, {});
        return { Command::chord, args };
    }

    return { command == "show" ? Command::show : Command::release, args };
}

SharedScaleData PublishCommand::apply (const Request& request, SharedScaleData record)
{
    if (request.command == Command::scale)
    {
        record.root = requirePitchClass (request.arguments[1]);
        record.scaleClass = requireScaleClass (request.arguments[2]);
    }
    else if (request.command == Command::chord)
    {
        record = parseChord (request.arguments, record);
    }

    return record;
}

//==============================================================================
juce::String PublishCommand::describeScale (const SharedScaleData& record)
{
    const auto cls = (ScaleUtils::ScaleClass) record.scaleClass;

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

    const auto type = ChordDisplay::typeTextOf (record);
    return notes.joinIntoString (" ") + ", root "
         + ScaleUtils::noteToString ((ScaleUtils::NoteName) juce::jlimit (0, 11, record.chordRoot))
         + (type.isNotEmpty() ? ", type " + type : juce::String (", no type"));
}
