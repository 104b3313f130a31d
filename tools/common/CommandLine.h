#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What our command-line programs share: reading note and scale names the same way,
    walking options the same way, and saying what was wrong in one line.

    Threads: the main thread of a command-line program.
*/
namespace CommandLine
{
    /** A mistake in what the user typed; `message` names the option or value. */
    struct UsageError
    {
        juce::String message;
    };

    /** A note name as a pitch class: C D E F G A B, either case, with any number of
        sharps or flats (#, b, or the signs themselves), e.g. C#, Db, F##. */
    std::optional<int> parsePitchClass (const juce::String& text);

    int requirePitchClass (const juce::String& text);

    /** A scale class by its key in the catalogue (diatonic, harmonic_minor, ...). */
    std::optional<int> parseScaleClass (const juce::String& text);

    int requireScaleClass (const juce::String& text);

    struct Scale
    {
        int root = 0;
        int scaleClass = 0;
    };

    /** A scale as one argument, root and class apart: "D diatonic", "C# octatonic". */
    Scale requireScale (const juce::String& text);

    /** The classes' keys, for messages: "acoustic, diatonic, ...". */
    juce::String scaleClassKeys();

    /** Prints "program: message (see 'program --help')" on one line to stderr. */
    void printUsageError (const char* program, const UsageError& error);

    /** The exit code of a usage error, as the best Unix tools have it. */
    constexpr int usageExitCode = 2;

    //==============================================================================
    /** Walks argv, option by option. An option's value may follow it as the next
        argument or after '=' (--name=VALUE); short options take theirs as the next
        argument. */
    class Arguments final
    {
    public:
        Arguments (int argc, const char* const* argv);

        bool atEnd() const noexcept     { return position >= args.size(); }

        /** The option at hand, without any "=VALUE" it carries. */
        juce::String current() const;

        /** True, and moves on, when the option at hand is one of these names. */
        bool take (const char* longName, const char* shortName = nullptr);

        /** The value of the option just taken; a missing value is a usage error. */
        juce::String value();

        /** For an option that takes no value: "--quiet=yes" is a usage error. */
        void noValue();

    private:
        juce::StringArray args;
        int position = 0;
        std::optional<juce::String> inlineValue;
        juce::String lastOption;
    };
}
