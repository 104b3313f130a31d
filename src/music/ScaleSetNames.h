#pragma once

#include <juce_core/juce_core.h>

#include "RecordScaleSet.h"

/** The names the windows give a set of any kind: "A Minor Pentatonic" for a library
    scale, "Own set on A" for another one, and its notes from the tonic up, spelled
    as the catalogue scale that stands in for it spells them (so E blues has its B♭,
    and a mode of a catalogue scale a letter for every note).

    Message thread (they build strings).
*/
namespace ScaleSetNames
{
    /** The set's name with its tonic; empty for an absent set. */
    juce::String nameOf (const RecordScaleSet& scaleSet);

    /** The notes from the tonic up, separated by spaces; empty for an absent set. */
    juce::String spelledNotes (const RecordScaleSet& scaleSet);

    /** One pitch class as the set's stand-in spells it. */
    juce::String spell (const RecordScaleSet& scaleSet, int pitchClass);
}
