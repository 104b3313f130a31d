// The strip under the keyboard that says which keys and which channel are corrected.

#include "KeyRangeStrip.h"
#include "ViewRendering.h"

#include <gtest/gtest.h>

TEST (KeyRangeStrip, NamesTheRangeAndTheChannel)
{
    struct Case { KeyScope scope; const char* text; };

    for (const auto& c : { Case { {}, "Every key, every channel" },
                           Case { { 0, 127, 10 }, "Every key, channel 10" },
                           Case { { 60, 127, 0 }, "C4 to G9, every channel" },
                           Case { { 0, 59, 1 }, "C-1 to B3, channel 1" },
                           Case { { 61, 61, 0 }, "C#4 to C#4, every channel" },
                           Case { { 70, 50, 0 }, "No key corrected" } })
        EXPECT_EQ (KeyRangeStrip::describe (c.scope), c.text);
}

TEST (KeyRangeStrip, DimsTheKeysOutsideTheRange)
{
    const juce::Colour background (0xff0a0a0f), accent (0xffc0e8e8);
    KeyRangeStrip strip;
    strip.setAccentColour (accent);
    strip.setBounds (0, 0, 442, 18);
    strip.setScope ({ 60, 71, 0 });     // C4 to B4

    const auto image = ViewRendering::render (strip, background);
    const auto keyboard = strip.getLocalBounds().toFloat().withTrimmedLeft (KeyRangeStrip::captionWidth).reduced (4.0f, 0.0f);

    // Low on a white key, below the black keys.
    const auto sample = [&] (int key)
    {
        const auto bounds = KeyRangeStrip::keyBounds (key, keyboard);
        return image.getPixelAt ((int) bounds.getCentreX(), (int) (bounds.getBottom() - 2.0f));
    };

    for (const auto key : { 60, 64, 71 })
        EXPECT_EQ (sample (key), accent) << "key " << key << " is lit";

    for (const auto key : { 0, 59, 72, 127 })
    {
        const auto pixel = sample (key);
        EXPECT_LT (pixel.getBrightness(), accent.getBrightness() * 0.5f) << "key " << key << " is dimmed";
        EXPECT_GT (pixel.getBrightness(), background.getBrightness()) << "key " << key << " is still drawn";
    }

    // Every key of the keyboard fits in the strip, G9 at its right end.
    EXPECT_LE (KeyRangeStrip::keyBounds (127, keyboard).getRight(), keyboard.getRight());
    EXPECT_GE (KeyRangeStrip::keyBounds (0, keyboard).getX(), keyboard.getX());
}
