/*
 * Draws a caption describing a key scope and, beside it, a keyboard across the full key range.
 * Keys from the scope's lowest to its highest key are lit in the accent colour, and the rest are
 * dimmed. setScope and setAccentColour repaint only when the value changes, while setFont always
 * repaints. describe and keyBounds are static, so the text and the geometry can be computed
 * without a strip.
 */
#include "KeyRangeStrip.h"

#include "KeyNames.h"
#include "WindowFrame.h"

namespace
{
    constexpr int whiteKeysPerOctave = 7;
    constexpr int numWhiteKeys = 75;    // C-1 to G9
    // Indexed by pitch class, it gives a white key's slot within its octave, or -1 for a black
    // key.
    constexpr std::array<int, 12> whitePosition { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    constexpr float blackKeyWidth = 0.6f, blackKeyLength = 0.6f;
    constexpr float dimmedAlpha = 0.18f, keyGap = 0.5f, captionInset = 4.0f;

    bool isBlack (int key) noexcept      { return whitePosition[(size_t) (key % 12)] < 0; }

    bool coversEverything (const KeyScope& scope) noexcept
    {
        // A scope only needs to reach both ends; wider bounds still count as every key.
        return scope.lowestKey <= Vocabulary::lowestKey && scope.highestKey >= Vocabulary::highestKey;
    }
}

KeyRangeStrip::KeyRangeStrip()
{
    // Clicks pass through the strip to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

void KeyRangeStrip::setScope (const KeyScope& newScope)
{
    // Skips the repaint when nothing changed, which relies on KeyScope's equality operator.
    if (newScope == scope)
        return;

    scope = newScope;
    repaint();
}

void KeyRangeStrip::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void KeyRangeStrip::setAccentColour (juce::Colour colour)
{
    if (colour == accent)
        return;

    accent = colour;
    repaint();
}

juce::String KeyRangeStrip::describe (const KeyScope& s)
{
    // An inverted range, with the lowest key above the highest, means no key is corrected. It is
    // checked before the channel, so such a scope never names one.
    if (s.lowestKey > s.highestKey)
        return "No key corrected";

    const auto channel = s.channel == Vocabulary::omniChannel ? juce::String ("every channel")
                                                              : "channel " + juce::String (s.channel);

    if (coversEverything (s))
        return "Every key, " + channel;

    // Example: channel 3 with keys 60 to 72 gives the two key names joined by " to ", followed by
    // ", channel 3".
    return KeyNames::nameOf (s.lowestKey) + " to " + KeyNames::nameOf (s.highestKey) + ", " + channel;
}

juce::Rectangle<float> KeyRangeStrip::keyBounds (int key, juce::Rectangle<float> keyboard)
{
    const auto whiteWidth = keyboard.getWidth() / (float) numWhiteKeys;
    // Example with key 61: its octave starts 35 white widths from the left. 61 % 12 is 1, a black
    // key, so its edge is at slot whitePosition[2], which is 1, and the key is centred at 36
    // widths. Black pitch classes go no higher than 10, so key % 12 + 1 stays inside the table.
    const auto octaveLeft = keyboard.getX() + (float) (key / 12 * whiteKeysPerOctave) * whiteWidth;

    if (! isBlack (key))
        return { octaveLeft + (float) whitePosition[(size_t) (key % 12)] * whiteWidth, keyboard.getY(),
                 whiteWidth - keyGap, keyboard.getHeight() };

    // A black key sits over the edge between the white keys either side of it.
    const auto edge = octaveLeft + (float) whitePosition[(size_t) (key % 12 + 1)] * whiteWidth;
    const auto width = blackKeyWidth * whiteWidth;
    // Black keys are narrower and shorter, covering only the upper part of the keyboard's height.
    return { edge - width * 0.5f, keyboard.getY(), width, blackKeyLength * keyboard.getHeight() };
}

void KeyRangeStrip::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    // The caption gets captionWidth and the keyboard the rest; the last drawText argument ends an
    // over-long caption with an ellipsis.
    const auto captionArea = area.removeFromLeft (captionWidth);

    g.setFont (font);
    g.setColour (juce::Colour (WindowFrame::captionArgb));
    g.drawText (describe (scope), captionArea.reduced (captionInset, 0.0f), juce::Justification::centredLeft, true);

    const auto keyboard = area.reduced (captionInset, 0.0f);
    const auto inRange = [this] (int key) { return key >= scope.lowestKey && key <= scope.highestKey; };

    // The white keys first, lit in range and dimmed outside; the black keys over them.
    for (const auto black : { false, true })
    {
        for (int key = Vocabulary::lowestKey; key <= Vocabulary::highestKey; ++key)
        {
            if (isBlack (key) != black)
                continue;

            // Black keys take the window's background colour whatever the scope, so only the white
            // keys show the range.
            g.setColour (black ? juce::Colour (WindowFrame::backgroundArgb) : accent.withAlpha (inRange (key) ? 1.0f : dimmedAlpha));
            g.fillRect (keyBounds (key, keyboard));
        }
    }
}
