#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The look-and-feel of the windows' choice lists: their text, the label inside
    each list and their pop-up menus are set in the embedded Inter Regular at
    height 14. Everything else, colours included, is LookAndFeel_V4's.

    Each instance makes its own typeface from the embedded data and releases it
    with itself.

    Threads: message thread only.
*/
class InterLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    InterLookAndFeel();
    ~InterLookAndFeel() override;

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    juce::Font makeFont() const;

    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterLookAndFeel)
};
