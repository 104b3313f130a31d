#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The frame that Aurelin's window and the Conductor's share: the dark background
    with its footer strip, the header with the names on the left and a switch on the
    right, the credits line, and the captioned columns of the settings row.

    Threads: message thread only.
*/
namespace WindowFrame
{
    inline constexpr juce::uint32 backgroundArgb = 0xff0a0a0f;
    inline constexpr juce::uint32 captionArgb = 0xff8888aa;
    inline constexpr juce::uint32 textArgb = 0xffffffff;
    inline constexpr juce::uint32 footerArgb = 0xff12121a;
    inline constexpr juce::uint32 versionAndCreditsArgb = 0xff666666;

    /** The measures of the frame, in pixels. */
    inline constexpr int headerHeight = 56, footerHeight = 36, paintedFooterHeight = 50;
    inline constexpr int rowCaptionHeight = 16;

    /** Sets a label's text (without notification), font and text colour, and adds
        it to parent as a visible child. */
    void addLabel (juce::Component& parent, juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour);

    /** Fills the background and the footer strip. */
    void paint (juce::Graphics&, juce::Rectangle<int> bounds);

    /** Places the credits at the bottom of area, and the two names and the switch in
        the header at its top, taking both from area; returns what is left of the
        header between the names and the switch. */
    juce::Rectangle<int> layOutHeaderAndFooter (juce::Rectangle<int>& area, int titleWidth,
                                                juce::Component& credits, juce::Component& brand,
                                                juce::Component& product, juce::Component& headerSwitch);

    /** Places a captioned control in its column of the settings row: the caption on
        top, the control below it, both inset from the column's sides. */
    void placeColumn (juce::Rectangle<int> column, int inset, juce::Component& caption, juce::Component& control);
}
