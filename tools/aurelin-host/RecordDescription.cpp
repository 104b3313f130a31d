/*
 * Formats the shared scale record as one line: the root and scale class by name, the chord (or
 * "none" when its mask is 0) with its root, name and hex mask, and the sequence number.
 */
#include "RecordDescription.h"

#include "SharedRecordReader.h"
#include "Vocabulary.h"

juce::String describeRecord (const SharedScaleData& record)
{
    const auto nameOf = [] (const auto& names, int index)
    {
        // An index past the names table prints as the number itself.
        return juce::isPositiveAndBelow (index, (int) names.size()) ? juce::String (names[(size_t) index]) : juce::String (index);
    };

    const auto chordName = juce::String (record.chordName, chordNameLength (record));
    return "scale " + nameOf (Vocabulary::rootNames, record.root) + " " + nameOf (Vocabulary::scaleClassNames, record.scaleClass)
         + ", chord " + (record.chordMask == 0 ? juce::String ("none")
                                                 : nameOf (Vocabulary::rootNames, record.chordRoot) + " \"" + chordName + "\" mask 0x"
                                                     + juce::String::toHexString ((int) record.chordMask))
         + ", sequence " + juce::String ((juce::int64) SharedRecordReader::readSequence (record));
}
