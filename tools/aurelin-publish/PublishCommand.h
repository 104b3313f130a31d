#pragma once

#include <juce_core/juce_core.h>

#include "CommandLine.h"
#include "RecordScaleSet.h"
#include "SharedScaleState.h"

/** What aurelin-publish makes of its command line, and how it tells of a record: the
    words a user types, checked in full before the record is touched, and the record in
    words for 'show'. The one file read here is a scale file named on the command line;
    main() opens the record and writes it.

    Threads: any.
*/
namespace PublishCommand
{
    /** A command line that asks for nothing we can do; the message says why. */
    using UsageError = CommandLine::UsageError;

    /** One word of the command line as text. Throws UsageError for bytes that are not
        UTF-8: the framework's reading of them runs past the end of its own copy. */
    juce::String argumentText (const char* word);

    enum class Command { help, scale, chord, release, show };

    /** A command line that was understood. */
    struct Request
    {
        Request() = default;
        Request (Command c, juce::StringArray words) : command (c), arguments (std::move (words)) {}

        Command command = Command::help;
        juce::StringArray arguments;

        // For 'scale': the catalogue scale, or a set of any kind with its stand-in.
        int root = 0;
        int scaleClass = 0;
        RecordScaleSet scaleSet;
    };

    /** Reads the command line (without the program's name); throws UsageError for
        anything it does not understand. An empty line asks for help. */
    Request parse (const juce::StringArray& arguments);

    /** The record as the request would leave it: the scale or the chord changed, every
        other field as it was (help, release and show change nothing here). A
        catalogue scale or a chord clears a set the record carried. */
    SharedScaleData apply (const Request& request, SharedScaleData record);

    /** The record's scale and chord in words, for any bytes a publisher left there:
        a set of any kind by its name and notes, with the catalogue scale that older
        readers play instead. */
    juce::String describeScale (const SharedScaleData& record);
    juce::String describeCatalogueScale (const SharedScaleData& record);
    juce::String describeChord (const SharedScaleData& record);

    /** How the command line is used. */
    extern const char* const usage;
}
