// Text a user hands us to name a scale or a chord: scale files downloaded from anywhere
// (the same bytes as a .reascale and as a .scl file), and the publisher's command lines
// (a line of the input is one word, so any word may hold spaces or any byte). Every
// file gives scales the library can play or one message naming the file and line; every
// command line ends as a request whose scale and chord fit the record, or as a clear
// message; never a crash or a hang. The record it would write reads back in words.

#include "FuzzSupport.h"
#include "PublishCommand.h"
#include "ScaleFile.h"

#include <string>

namespace
{
    /** The words of a command line as main() reads them: each ended by its first zero
        byte, as an argument of a program is. */
    juce::StringArray wordsOf (const std::string& text)
    {
        juce::StringArray words;

        for (std::size_t start = 0; ! text.empty() && start <= text.size();)
        {
            auto end = text.find ('\n', start);
            end = end == std::string::npos ? text.size() : end;
            words.add (PublishCommand::argumentText (text.substr (start, end - start).c_str()));
            start = end + 1;
        }

        return words;
    }

    void requireFitsTheRecord (const SharedScaleData& record)
    {
        FuzzSupport::require (juce::isPositiveAndBelow (record.root, 12) && juce::isPositiveAndBelow (record.scaleClass, 7),
                              "a command line gave a scale outside the catalogue's roots and classes");
        FuzzSupport::require ((record.chordMask & ~0xfffu) == 0, "a command line gave a chord with a pitch class above 11");
        FuzzSupport::require (juce::isPositiveAndBelow (record.chordRoot, 12), "a command line gave a chord root outside 0 to 11");
        FuzzSupport::require (chordNameLength (record) < SharedScaleData::chordNameSize,
                              "a command line gave a chord type that fills its field without an end");

        const auto scaleSet = RecordScaleSet::rawOf (record);
        FuzzSupport::require (! scaleSet.isPresent() || RecordScaleSet::of (record) == scaleSet,
                              "a command line gave a set that its own record does not carry");
    }

    void checkScaleFile (const std::string& text, const char* fileName)
    {
        const auto result = ScaleFile::parse (text, fileName);

        if (! result.ok())
        {
            FuzzSupport::require (result.scales.empty(), "a refused scale file still gave scales");
            FuzzSupport::require (result.error.rfind (fileName, 0) == 0, "a scale file was refused without naming the file");
            return;
        }

        FuzzSupport::require (! result.scales.empty(), "a scale file was read without a scale or a word of why");

        for (const auto& scale : result.scales)
            FuzzSupport::require ((scale.intervals & 1u) != 0 && (scale.intervals & ~0xfffu) == 0,
                                  "a scale file gave a scale without its tonic or with a step beyond the octave");
    }

    void checkPublisherLine (const std::string& text)
    {
        try
        {
            const auto request = PublishCommand::parse (wordsOf (text));
            SharedScaleData record {};
            record.scaleClass = 1;
            record = PublishCommand::apply (request, record);
            requireFitsTheRecord (record);
            PublishCommand::describeScale (record);
            PublishCommand::describeChord (record);
        }
        catch (const PublishCommand::UsageError& error)
        {
            FuzzSupport::require (error.message.isNotEmpty(), "a command line was refused without a word of why");
        }
    }

}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text { reinterpret_cast<const char*> (data), size };
    checkScaleFile (text, "fuzzed.reascale");
    checkScaleFile (text, "fuzzed.scl");
    checkPublisherLine (text);
    return 0;
}
