#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded Inter faces: the one source of fonts for both windows, their views
    and the look-and-feel of their lists, so that no view needs an editor's header.

    Threads: message thread only. The two shared typefaces are made once per process,
    on the first call of get().
*/
namespace InterFont
{
    /** Weight 0 gives Inter Regular, any other weight Inter Bold, at height pixels,
        with the slightly tightened spacing the windows use. */
    juce::Font get (float height, int weight);

    /** A typeface of its own from embedded font data. In JUCE 7 it borrows the
        accidentals that Inter lacks from the system's sans-serif face. */
    juce::Typeface::Ptr makeTypeface (const char* data, int size);

    /** A font of the given typeface at height pixels with the windows' spacing. */
    juce::Font withTypeface (const juce::Typeface::Ptr& typeface, float height);
}
