/*
 * Turns aurelin-live's command line into LiveOptions, checking each value as it is read. parse
 * takes one option per turn of its loop; choice words become indices into the vocabulary through
 * requireChoice, and port patterns are compiled once by requirePattern so that a bad one stops the
 * program before JACK is touched. Any problem is thrown as CommandLine::UsageError with the option
 * named.
 */
#include "LiveOptions.h"

#include "CommandLine.h"
#include "PortMatcher.h"

namespace
{
    using CommandLine::UsageError;

    /** The command-line spelling of each correction, in the order of the choices. */
    constexpr std::array<const char*, Vocabulary::correctionNames.size()> correctionWords { "corrective", "filter",
                                                                                            "stack-chrom", "stack-white" };
    // Index 0 is "scale" and 1 is "chord", the order Vocabulary::toSource takes.
    constexpr std::array<const char*, Vocabulary::sourceNames.size()> sourceWords { "scale", "chord" };

    // Gives the index of the word that text equals exactly, e.g. "filter" in correctionWords gives
    // 1; words are compared case by case, so "Filter" is not accepted.
    template <size_t numChoices>
    int requireChoice (const char* option, const juce::String& text, const std::array<const char*, numChoices>& words)
    {
        for (size_t i = 0; i < numChoices; ++i)
            if (text == words[i])
                return (int) i;

        // No word matched: the error lists every allowed word, e.g. "--source: 'x' is not one of
        // scale, chord".
        juce::StringArray choices;

        for (const auto* word : words)
            choices.add (word);

        throw UsageError { juce::String (option) + ": '" + text + "' is not one of " + choices.joinIntoString (", ") };
    }

    juce::String requirePattern (const char* option, const juce::String& pattern)
    {
        // checkPattern compiles with the same flags PortMatcher uses, so a pattern accepted here
        // also compiles when the matchers are built.
        if (const auto problem = PortMatcher::checkPattern (pattern.toStdString()); ! problem.empty())
            throw UsageError { juce::String (option) + ": '" + pattern + "' is not an extended regular expression ("
                               + juce::String (problem) + ")" };

        // The pattern is kept as text; JackLiveClient's PortMatchers compile it again from
        // options.connectIn and connectOut.
        return pattern;
    }
}

const char* LiveOptions::usage()
{
    // Printed by main for --help before any JACK client is opened.
    return "usage: aurelin-live [OPTION]...\n"
           "\n"
           "Runs Aurelin's note engine as a JACK MIDI client: every note into midi_in comes out of\n"
           "midi_out in key, in the same cycle at the same frame. Follows the scale and chord that\n"
           "aurelin-publish or Aurelin Conductor publish, like every Aurelin on the machine.\n"
           "\n"
           "  -n, --name NAME           the JACK client's name (default: aurelin)\n"
           "  -s, --server NAME         the JACK server to join (default: $JACK_DEFAULT_SERVER, or the default one)\n"
           "      --scale \"ROOT CLASS\"  the scale until one is published, e.g. \"D diatonic\" (default: C diatonic)\n"
           "      --correction MODE     corrective, filter, stack-chrom or stack-white (default: corrective)\n"
           "      --source FROM         scale or chord: move notes into the scale or the published chord (default: scale)\n"
           "      --no-interrupt        leave held notes alone when the scale or chord changes\n"
           "      --no-follow           ignore what is published; keep the scale given here\n"
           "      --connect-in REGEX    connect every MIDI output port whose full name (client:port) matches,\n"
           "                            now and whenever one appears, to midi_in (repeatable)\n"
           "      --connect-out REGEX   connect midi_out to every MIDI input port that matches (repeatable)\n"
           "      --list                print the JACK MIDI ports there are and exit\n"
           "  -q, --quiet               print nothing but errors\n"
           "  -h, --help                print this and exit\n"
           "  -V, --version             print the version and exit\n"
           "\n"
           "Classes: acoustic, diatonic, harmonic_major, harmonic_minor, octatonic, hexatonic, whole_tone.\n"
           "Stop it with Ctrl-C or SIGTERM: every sounding note is ended first. Exit codes: 0 stopped,\n"
           "1 the JACK server went away, 2 a bad option or no JACK server.\n";
}

LiveOptions LiveOptions::parse (int argc, const char* const* argv)
{
    // Starts from the defaults in LiveOptions; each option found overwrites its field, so with a
    // repeated option the last one counts.
    LiveOptions options;
    CommandLine::Arguments args (argc, argv);

    while (! args.atEnd())
    {
        if (args.take ("--name", "-n"))
        {
            // args.value() takes the option's argument.
            options.clientName = args.value();

            // An empty name is refused here, while an empty server name below is allowed and means
            // the default server.
            if (options.clientName.isEmpty())
                throw UsageError { "--name: the client's name may not be empty" };
        }
        else if (args.take ("--server", "-s"))
        {
            options.serverName = args.value();
        }
        else if (args.take ("--scale"))
        {
            // Only root and class change; correction, source and interrupt keep whatever earlier
            // options set.
            const auto scale = CommandLine::requireScale (args.value());
            options.settings.root = scale.root;
            options.settings.scaleClass = scale.scaleClass;
        }
        else if (args.take ("--correction"))
        {
            options.settings.correction = Vocabulary::toCorrection (requireChoice ("--correction", args.value(), correctionWords));
        }
        else if (args.take ("--source"))
        {
            options.settings.source = Vocabulary::toSource (requireChoice ("--source", args.value(), sourceWords));
        }
        else if (args.take ("--connect-in"))
        {
            // Unlike the other options, repeated --connect-in and --connect-out patterns
            // accumulate.
            options.connectIn.add (requirePattern ("--connect-in", args.value()));
        }
        else if (args.take ("--connect-out"))
        {
            options.connectOut.add (requirePattern ("--connect-out", args.value()));
        }
        else
        {
            // The switches.
            if (args.take ("--no-interrupt"))
                options.settings.interrupt = false;
            else if (args.take ("--no-follow"))
                options.follow = false;
            else if (args.take ("--quiet", "-q"))
                options.quiet = true;
            else if (args.take ("--list"))
                options.action = Action::list;
            else if (args.take ("--help", "-h"))
                options.action = Action::help;
            else if (args.take ("--version", "-V"))
                options.action = Action::version;
            else if (args.current().startsWith ("-"))
                throw UsageError { "unknown option '" + args.current() + "'" };
            else
                throw UsageError { "unexpected argument '" + args.current() + "' (every setting is an option)" };

            // Called after every switch, but after none of the value-taking options.
            args.noValue();
        }
    }

    return options;
}
