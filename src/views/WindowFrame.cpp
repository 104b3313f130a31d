/*
 * Paints the window's background and footer and places the shared header, footer and column parts.
 * layOutHeaderAndFooter cuts the footer and header from an area taken by reference, which leaves
 * the space between them to the caller. placeColumn splits a column into a caption on top and a
 * control below.
 */
#include "WindowFrame.h"

namespace
{
    constexpr int creditsInsetY = 6;
    constexpr int titleInsetX = 10, titleInsetY = 8, titleLineHeight = 22, brandTopTrim = 2;
    constexpr int switchWidth = 110, switchInsetX = 10, switchInsetY = 8;
    constexpr int captionGap = 2, controlBottomGap = 2;
}

void WindowFrame::addLabel (juce::Component& parent, juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
{
    // dontSendNotification keeps the label's listeners from being called while it is set up.
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    parent.addAndMakeVisible (label);
}

void WindowFrame::paint (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.fillAll (juce::Colour (backgroundArgb));

    g.setColour (juce::Colour (footerArgb));
    g.fillRect (bounds.removeFromBottom (paintedFooterHeight));
}

juce::Rectangle<int> WindowFrame::layOutHeaderAndFooter (juce::Rectangle<int>& area, int titleWidth,
                                                         juce::Component& credits, juce::Component& brand,
                                                         juce::Component& product, juce::Component& headerSwitch)
{
    // The footer comes off first and then the header, and each removal shrinks area, so area ends
    // up holding only what lies between them.
    credits.setBounds (area.removeFromBottom (footerHeight).reduced (0, creditsInsetY));

    auto header = area.removeFromTop (headerHeight);
    auto titleArea = header.removeFromLeft (titleWidth).reduced (titleInsetX, titleInsetY);
    brand.setBounds (titleArea.removeFromTop (titleLineHeight).withTrimmedTop (brandTopTrim));
    product.setBounds (titleArea.removeFromTop (titleLineHeight));
    headerSwitch.setBounds (header.removeFromRight (switchWidth).reduced (switchInsetX, switchInsetY));

    // The caller gets the header's middle, between the title and the switch, inset vertically like
    // the switch.
    return header.reduced (0, switchInsetY);
}

void WindowFrame::placeColumn (juce::Rectangle<int> column, int inset, juce::Component& caption, juce::Component& control)
{
    // A column shorter than the caption becomes all caption. jmax then keeps the control's height
    // at 0 instead of negative.
    const auto captionHeight = juce::jmin (rowCaptionHeight, column.getHeight());
    const auto controlY = column.getY() + captionHeight + captionGap;
    const auto controlHeight = juce::jmax (0, column.getHeight() - captionHeight - captionGap - controlBottomGap);
    const auto x = column.getX() + inset;
    const auto width = juce::jmax (0, column.getWidth() - 2 * inset);

    caption.setBounds (x, column.getY(), width, captionHeight);
    control.setBounds (x, controlY, width, controlHeight);
}
