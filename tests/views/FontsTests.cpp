/*
 * Tests that the editor's static getInterFont and InterLookAndFeel hand out fonts on the embedded
 * Inter typeface, with weight 0 giving Regular, any other weight giving Bold, the requested height
 * and a fixed negative kerning. getInterFont reuses one typeface per style across calls, while
 * each InterLookAndFeel instance builds its own. For JUCE versions before 8, the flat and sharp
 * signs must draw as real outlines rather than the missing-glyph box. Once a ComboBox is laid out,
 * the look-and-feel's font reaches the label the box creates.
 */
#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
    // EXPECT_EQ compares floats exactly, so every Inter font must carry this precise kerning
    // value.
    constexpr float expectedKerning = -0.005f;

    void expectInter (const juce::Font& font, const juce::String& style, float height)
    {
        // If the typeface is null, ASSERT leaves the helper at once, so the dereferences below
        // never run.
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), style);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getExtraKerningFactor(), expectedKerning);
    }
}

// Weights 1 and 7 both give Bold, so only zero selects Regular.
TEST (InterFont, WeightZeroIsRegularAnyOtherWeightIsBold)
{
    const auto regular = CorvaneAudioProcessorEditor::getInterFont (11.0f, 0);
    const auto bold = CorvaneAudioProcessorEditor::getInterFont (20.0f, 1);
    const auto alsoBold = CorvaneAudioProcessorEditor::getInterFont (20.0f, 7);

    expectInter (regular, "Regular", 11.0f);
    expectInter (bold, "Bold", 20.0f);
    expectInter (alsoBold, "Bold", 20.0f);

    // The same typeface every time: the embedded data are turned into a face once.
    EXPECT_EQ (bold.getTypefacePtr(), alsoBold.getTypefacePtr());
    // Heights 11 and 14 share one typeface pointer, so the height does not pick a separate face;
    // only the style does.
    EXPECT_EQ (regular.getTypefacePtr(), CorvaneAudioProcessorEditor::getInterFont (14.0f, 0).getTypefacePtr());
    EXPECT_NE (regular.getTypefacePtr(), bold.getTypefacePtr());
}

TEST (InterFont, DrawsWithTheEmbeddedFaceNotTheSystemDefault)
{
    // Inter's glyphs differ from any installed fallback: the same text in the
    // default sans-serif face must come out with a different width.
    const auto inter = CorvaneAudioProcessorEditor::getInterFont (20.0f, 0);
    // A font built from a height alone uses the default typeface, which serves as the comparison
    // face.
    const juce::Font fallback (20.0f);

    EXPECT_GT (inter.getStringWidthFloat ("Aurelin"), 0.0f);
    // If getInterFont fell back to the default face, the two widths would be equal.
    EXPECT_NE (inter.getStringWidthFloat ("Aurelin"), fallback.getStringWidthFloat ("Aurelin"));
}

#if JUCE_MAJOR_VERSION < 8   // JUCE 8 falls back for missing glyphs by itself
TEST (InterFont, AccidentalsInterLacksAreBorrowedNotBoxed)
{
    // Inter has no ♭ or ♯; drawing them as its missing-glyph box would spoil every
    // note name with an accidental.
    const auto outlineOf = [] (const juce::Font& font, juce::juce_wchar character)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // The glyph array can come back empty, which the guard below handles before calling
        // getFirst.
        font.getTypefacePtr()->getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

        juce::Path outline;
        // The guard keeps getFirst off an empty array; the outline then stays empty, which the
        // first check on an accidental reports.
        if (! glyphs.isEmpty())
            font.getTypefacePtr()->getOutlineForGlyph (glyphs.getFirst(), outline);
        return outline;
    };

    // A code point the font is expected not to map, so its outline is the missing-glyph box that
    // every real glyph is compared against.
    constexpr juce::juce_wchar unmapped = 0x10fffd;

    for (const auto& font : { CorvaneAudioProcessorEditor::getInterFont (16.0f, 1),
                              CorvaneAudioProcessorEditor::getInterFont (14.0f, 0),
                              InterLookAndFeel().getPopupMenuFont() })
    {
        const auto missing = outlineOf (font, unmapped);

        // The flat and sharp signs named in the comment above.
        for (const auto accidental : { (juce::juce_wchar) 0x266d, (juce::juce_wchar) 0x266f })
        {
            const auto outline = outlineOf (font, accidental);
            EXPECT_FALSE (outline.isEmpty()) << font.getTypefaceStyle() << " " << (int) accidental;
            EXPECT_FALSE (outline == missing) << font.getTypefaceStyle() << " " << (int) accidental;
        }

        // Letters stay Inter's own.
        EXPECT_FALSE (outlineOf (font, 'D') == missing);
    }
}
#endif

TEST (InterLookAndFeel, ListTextMenuAndInnerLabelAreInterRegular14)
{
    InterLookAndFeel lookAndFeel;
    juce::ComboBox box;
    juce::Label label;
    // The label's own bold 20 font is set so a result of Regular 14 proves getLabelFont ignores
    // it.
    label.setFont (CorvaneAudioProcessorEditor::getInterFont (20.0f, 1));   // not consulted

    expectInter (lookAndFeel.getComboBoxFont (box), "Regular", 14.0f);
    expectInter (lookAndFeel.getPopupMenuFont(), "Regular", 14.0f);
    expectInter (lookAndFeel.getLabelFont (label), "Regular", 14.0f);

    // The label inside a list takes its font from the look-and-feel when laid out.
    box.setLookAndFeel (&lookAndFeel);
    // Giving the box bounds lays it out, and layout is where the inner label gets its font from
    // the look-and-feel.
    box.setBounds (0, 0, 120, 30);
    auto* innerLabel = [&box]() -> juce::Label*
    {
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                return l;
        return nullptr;
    }();

    ASSERT_NE (innerLabel, nullptr);
    expectInter (innerLabel->getFont(), "Regular", 14.0f);
    // Clears the box's pointer to the look-and-feel, so the box never holds a pointer to a
    // look-and-feel that has been destroyed.
    box.setLookAndFeel (nullptr);
}

TEST (InterLookAndFeel, EachInstanceMakesItsOwnTypeface)
{
    const auto shared = CorvaneAudioProcessorEditor::getInterFont (14.0f, 0).getTypefacePtr();

    juce::Typeface::Ptr first, second;
    {
        InterLookAndFeel a;
        // The Ptr keeps the typeface alive after a is destroyed, so b's typeface cannot reuse the
        // same address and make the two compare equal.
        first = a.getPopupMenuFont().getTypefacePtr();
    }
    {
        InterLookAndFeel b;
        second = b.getPopupMenuFont().getTypefacePtr();
    }

    EXPECT_NE (first, second);
    EXPECT_NE (first, shared);
    // Building and destroying two look-and-feels leaves the shared getInterFont typeface
    // unchanged.
    EXPECT_EQ (CorvaneAudioProcessorEditor::getInterFont (14.0f, 0).getTypefacePtr(), shared);
}
