/*
 * Turns note names and scale-class keys into numbers, throwing UsageError with a message that
 * lists what would have been accepted, and walks argv option by option. Arguments keeps its place
 * in the words, the name of the option last taken and any "=VALUE" it carried. So a caller checks
 * atEnd, then calls take, and only after a successful take calls value or noValue.
 */
#include "CommandLine.h"

#include "ScaleUtils.h"

#include <iostream>

namespace CommandLine
{
    namespace
    {
        constexpr int pitchClasses = 12;
        constexpr juce::juce_wchar sharpSign = 0x266F;
        constexpr juce::juce_wchar flatSign = 0x266D;
    }

    std::optional<int> parsePitchClass (const juce::String& text)
    {
        // Indexed by the letter minus 'A', so A gives 9 and C gives 0.
        static constexpr int naturals[] { 9, 11, 0, 2, 4, 5, 7 };   // A B C D E F G

        if (text.isEmpty())
            return std::nullopt;

        // Only the letter is made upper case; the accidentals are matched as typed, so "cb" is C
        // flat but "CB" is rejected.
        const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);

        if (letter < 'A' || letter > 'G')
            return std::nullopt;

        auto pitchClass = naturals[letter - 'A'];

        for (auto accidental : text.substring (1))
        {
            if (accidental == '#' || accidental == sharpSign)
                ++pitchClass;
            else if (accidental == 'b' || accidental == flatSign)
                --pitchClass;
            else
                return std::nullopt;
        }

        // Wraps into 0..11 however far the accidentals push it: "Cb" gives -1, and (-1 % 12 + 12)
        // % 12 = 11; "B##" gives 13, which becomes 1.
        return ((pitchClass % pitchClasses) + pitchClasses) % pitchClasses;
    }

    int requirePitchClass (const juce::String& text)
    {
        if (const auto pitchClass = parsePitchClass (text))
            return *pitchClass;

        throw UsageError { "'" + text + "' is not a note name (try C, C#, Db, F##)" };
    }

    juce::String scaleClassKeys()
    {
        juce::StringArray keys;

        // Walks the classes in the same order as parseScaleClass, so the message lists exactly the
        // keys that parsing accepts.
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            keys.add (ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls));

        return keys.joinIntoString (", ");
    }

    std::optional<int> parseScaleClass (const juce::String& text)
    {
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            if (ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls) == text)
                return cls;

        return std::nullopt;
    }

    int requireScaleClass (const juce::String& text)
    {
        if (const auto cls = parseScaleClass (text))
            return *cls;

        throw UsageError { "'" + text + "' is not a scale class (" + scaleClassKeys() + ")" };
    }

    Scale requireScale (const juce::String& text)
    {
        const auto words = juce::StringArray::fromTokens (text, " \t", "");

        // Root and class must both be present and nothing more: "D" alone or "D major scale"
        // throws.
        if (words.size() != 2)
            throw UsageError { "'" + text + "' is not a scale: give a root and a class, e.g. 'D diatonic'" };

        return { requirePitchClass (words[0]), requireScaleClass (words[1]) };
    }

    void printUsageError (const char* program, const UsageError& error)
    {
        std::cerr << program << ": " << error.message << " (see '" << program << " --help')" << std::endl;
    }

    //==============================================================================
    Arguments::Arguments (int argc, const char* const* argv)
    {
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
    }

    juce::String Arguments::current() const
    {
        const auto& arg = args[position];
        // "--memory=4" gives "--memory". Short options, and long ones without '=', come back
        // whole.
        return arg.startsWith ("--") && arg.contains ("=") ? arg.upToFirstOccurrenceOf ("=", false, false) : arg;
    }

    bool Arguments::take (const char* longName, const char* shortName)
    {
        const auto& arg = args[position];
        const auto name = current();

        if (name != longName && (shortName == nullptr || name != shortName))
            return false;

        lastOption = name;
        // A value is kept only when current() cut off "=VALUE"; "--name=" keeps an empty value.
        // Otherwise the value is cleared, so none is left over from an earlier option.
        inlineValue = name.length() < arg.length() ? std::optional<juce::String> (arg.fromFirstOccurrenceOf ("=", false, false))
                                                   : std::nullopt;
        ++position;
        return true;
    }

    juce::String Arguments::value()
    {
        if (inlineValue.has_value())
            return *std::exchange (inlineValue, std::nullopt);

        if (atEnd())
            throw UsageError { lastOption + " needs a value" };

        return args[position++];
    }

    void Arguments::noValue()
    {
        if (inlineValue.has_value())
            throw UsageError { lastOption + " takes no value" };
    }
}
