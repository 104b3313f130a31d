// Text a user hands us to name a scale or a chord: for now the publisher's command
// lines (a line of the input is one word, so any word may hold spaces or any byte).
// Every line ends as a request whose scale and chord fit the record, or as a clear
// message; never a crash or a hang. The record it would write reads back in words.
//
// Text readers that join later (scale files among them) get the same bytes, each
// with a check of its own beside checkPublisherLine().

#include "FuzzSupport.h"
#include "PublishCommand.h"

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
    checkPublisherLine ({ reinterpret_cast<const char*> (data), size });
    return 0;
}
