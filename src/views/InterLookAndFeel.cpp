/*
 * Sets the text, the label and the pop-up menu of every choice list in one typeface made in the
 * constructor, at a single fixed height; all three overrides return the same font from makeFont.
 */
#include "InterLookAndFeel.h"

#include "BinaryData.h"
#include "InterFont.h"

namespace
{
    constexpr float listFontHeight = 14.0f;
}

InterLookAndFeel::InterLookAndFeel()
    : typeface (InterFont::makeTypeface (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize))
{
}

InterLookAndFeel::~InterLookAndFeel() = default;

juce::Font InterLookAndFeel::makeFont() const                  { return InterFont::withTypeface (typeface, listFontHeight); }
juce::Font InterLookAndFeel::getPopupMenuFont()                 { return makeFont(); }
juce::Font InterLookAndFeel::getComboBoxFont (juce::ComboBox&)  { return makeFont(); }
juce::Font InterLookAndFeel::getLabelFont (juce::Label&)        { return makeFont(); }
