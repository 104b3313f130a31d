#pragma once

#include <juce_core/juce_core.h>

#include "SharedScaleState.h"

/** The name a window shows for a published chord, the same in Aurelin's chord
    display and in the Conductor's: the root spelled as the current scale spells it,
    then the chord's symbol, from its published chord-type text or, without one,
    from the chord catalogue's entry for its pitch classes on its root.

    Threads: message thread (it builds the chord catalogue on first use).
*/
namespace ChordDisplay
{
    /** What shows while there is no chord: an em dash. */
    juce::String noChord();

    /** The chord's name under the scale (scaleRoot, scaleClass); noChord() for an
        empty mask, the root and " (unknown)" for a set that no entry names. */
    juce::String nameFor (juce::uint16 chordMask, int chordRoot, const juce::String& chordType,
                          int scaleRoot, int scaleClass);

    /** The record's chord-type text; empty when its bytes are not UTF-8 (any program
        may write the record, and the framework's reading of such bytes runs past the
        end of its own copy). */
    inline juce::String typeTextOf (const SharedScaleData& record)
    {
        const auto length = (int) chordNameLength (record);

        if (! juce::CharPointer_UTF8::isValidString (record.chordName, length))
            return {};

        return juce::String::fromUTF8 (record.chordName, length);
    }

    /** The same for the chord fields of a record. */
    juce::String nameFor (const SharedScaleData& record, int scaleRoot, int scaleClass);
}
