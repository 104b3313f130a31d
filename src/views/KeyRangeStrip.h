#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KeyScope.h"

//==============================================================================
/** Which keys the track corrects, at a glance: a line that names the range and the
    channel, beside the whole MIDI keyboard (keys 0 to 127) in miniature, its keys
    outside the range dimmed. Keys that pass unchanged sound as played.

    Threads: message thread only.
*/
class KeyRangeStrip final : public juce::Component
{
public:
    KeyRangeStrip();

    void setScope (const KeyScope& scope);
    void setFont (const juce::Font& font);
    void setAccentColour (juce::Colour colour);

    /** "C2 to G9, channel 1", "Every key, every channel", "No key corrected" ... */
    static juce::String describe (const KeyScope& scope);

    /** Where key `key` lies in a keyboard of `width` pixels: white keys side by side,
        each black key over the edge between its neighbours. */
    static juce::Rectangle<float> keyBounds (int key, juce::Rectangle<float> keyboard);

    void paint (juce::Graphics& g) override;

    static constexpr float captionWidth = 170.0f;

private:
    KeyScope scope;
    juce::Font font;
    juce::Colour accent { 0xffc0e8e8 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyRangeStrip)
};
