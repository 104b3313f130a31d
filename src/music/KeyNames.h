#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The names of the 128 MIDI keys as the window and the host's controls show them:
    a pitch class as the Root list names it and an octave number with middle C (60)
    as C4, so key 0 is C-1 and key 127 is G9.

    Threads: any; nothing here touches shared state.
*/
namespace KeyNames
{
    /** "C-1" ... "G9"; a number outside 0-127 is named as the nearest key. */
    juce::String nameOf (int key);

    /** A key from its name as nameOf() writes it, in any letter case, also with a flat
        ("Db4", "D♭4") or a sharp sign ("C♯4"), or from its number ("60"). Nothing for
        text that names no key from 0 to 127. */
    std::optional<int> keyFromText (const juce::String& text);
}
