/*
 * Paints what is heard as twelve columns from C to B, with a strip of pitch-class names under them
 * and a dashed line across them. setState keeps a copy of the State and repaints only when that
 * copy changes. paint works out every rectangle from the current bounds on each call.
 */
#include "ListeningView.h"

#include "InterFont.h"
#include "ListeningMemory.h"
#include "ScaleUtils.h"
#include "WindowFrame.h"

namespace
{
    constexpr int regular = 0, bold = 1;
    constexpr float nameHeight = 11.0f, nameAreaHeight = 16.0f;
    constexpr float columnGap = 4.0f, cornerSize = 3.0f;

    constexpr juce::uint32 groundArgb = 0xff16161f;
    constexpr juce::uint32 scaleGroundArgb = 0xff262633;
    constexpr float faintAlpha = 0.4f, lineAlpha = 0.6f;

    // Bit k of a mask stands for pitch class k, so a mask of 0x91 holds 0, 4 and 7.
    bool holds (juce::uint16 mask, int pitchClass)   { return ((mask >> pitchClass) & 1u) != 0; }
}

void ListeningView::setState (const State& newState)
{
    // The comparison covers all four fields, so setting the same state again causes no repaint.
    if (newState == state)
        return;

    state = newState;
    repaint();
}

void ListeningView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto columns = bounds.withTrimmedBottom (nameAreaHeight);
    // Eleven gaps lie between the twelve columns, so a width of 200 gives (200 - 44) / 12 = 13
    // pixels per column.
    const auto columnWidth = (columns.getWidth() - columnGap * (numPitchClasses - 1)) / (float) numPitchClasses;

    for (int pc = 0; pc < numPitchClasses; ++pc)
    {
        const auto inScale = holds (state.scale, pc);
        const auto played = holds (state.played, pc);
        const auto column = columns.withX (columns.getX() + (float) pc * (columnWidth + columnGap)).withWidth (columnWidth);

        g.setColour (juce::Colour (inScale ? scaleGroundArgb : groundArgb));
        g.fillRoundedRectangle (column, cornerSize);

        // The clamp keeps the bar inside its column. The bar rises from the bottom, so a weight of
        // 0.5 on an 80-pixel column fills the lower 40.
        const auto weight = juce::jlimit (0.0f, 1.0f, state.weights[(size_t) pc]);

        if (weight > 0.0f)
        {
            const auto colour = inScale ? state.scaleColour : juce::Colour (outsideArgb);
            g.setColour (played ? colour : colour.withAlpha (faintAlpha));
            g.fillRoundedRectangle (column.withTop (column.getBottom() - weight * column.getHeight()), cornerSize);
        }

        g.setColour (juce::Colour (played ? WindowFrame::textArgb : WindowFrame::captionArgb));
        g.setFont (InterFont::get (nameHeight, played ? bold : regular));
        g.drawText (ScaleUtils::noteToString ((ScaleUtils::NoteName) pc),
                    column.withY (columns.getBottom()).withHeight (nameAreaHeight), juce::Justification::centredBottom, false);
    }

    // How much counts as played.
    const auto lineY = columns.getBottom() - (float) ListeningMemory::playedShare * columns.getHeight();
    // The line uses the same scale as the bars, so a bar whose weight equals playedShare just
    // reaches it.
    g.setColour (juce::Colour (WindowFrame::captionArgb).withAlpha (lineAlpha));
    const float dashes[] { 3.0f, 3.0f };
    g.drawDashedLine ({ columns.getX(), lineY, columns.getRight(), lineY }, dashes, 2, 1.0f);
}
