/*
 * Draws one scale as a figure in its own box. setScale stores the root, class and colour, and
 * paint rebuilds the figure from the current size each time. paint fills both getBarBounds and
 * createPolygon, and for each class at most one of the two is non-empty, so the class alone picks
 * bar or polygon. paint then writes the root or transposition label in the upper half.
 * paintClassName writes the class name below it, in full or split depending on isCentre and the
 * name.
 */
#include "ScaleShape.h"

#include "InterFont.h"

namespace
{
    constexpr float barProportion = 0.7f;            // thickness of the two bars, and the parallelograms' side height
    constexpr float hexatonicStartAngle = -1.5707964f; // puts a vertex of the triangle at the middle of the left edge

    constexpr float nameFontHeight = 14.0f;
    constexpr float classFontHeight = 10.0f;
    constexpr int regularWeight = 0;

    constexpr int nameTop = 4;
    constexpr int hexatonicNameTop = 8;               // the triangle is narrow at the top
    constexpr int classBaselineOffset = 9;
    constexpr int hexatonicClassBaselineOffset = 10;
    constexpr int splitWordHeight = 10;
    constexpr int splitWordInset = 4;
    constexpr int hexBaselineOffset = 13;
}

//==============================================================================
ScaleShape::ScaleShape() = default;
ScaleShape::~ScaleShape() = default;

// isCentre is left as it is; its owner sets that separately.
void ScaleShape::setScale (ScaleUtils::NoteName newRoot, ScaleUtils::ScaleClass newScaleClass, juce::Colour newColour)
{
    root = newRoot;
    scaleClass = newScaleClass;
    colour = newColour;
    repaint();
}

//==============================================================================
juce::Rectangle<int> ScaleShape::getBarBounds (ScaleUtils::ScaleClass cls, int width, int height)
{
    if (cls == ScaleUtils::Acoustic)
    {
        // The bar is centred with integer division: a height of 50 gives a thickness of 35 at y =
        // 7.
        const auto thickness = (int) ((float) height * barProportion);
        return { 0, (height - thickness) / 2, width, thickness };
    }

    if (cls == ScaleUtils::WholeTone)
    {
        // The vertical bar is placed the same way: a width of 60 gives a thickness of 42 at x = 9.
        const auto thickness = (int) ((float) width * barProportion);
        return { (width - thickness) / 2, 0, thickness, height };
    }

    // An empty rectangle makes paint's fillRect draw nothing for the polygon classes.
    return {};
}

juce::Path ScaleShape::createPolygon (ScaleUtils::ScaleClass cls, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Point<float> centre (w * 0.5f, h * 0.5f);
    const auto radius = w * 0.5f;   // the owner keeps shapes square

    juce::Path path;

    switch (cls)
    {
        case ScaleUtils::Diatonic:
            path.addPolygon (centre, 6, radius, 0.0f);
            break;

        case ScaleUtils::HarmonicMajor:
            // The figure is a parallelogram with upright sides 0.7 h high that slants up to the
            // right. With h = 100 its corners are (0,100), (0,30), (w,0) and (w,70).
            path.startNewSubPath (0.0f, h);
            path.lineTo (0.0f, h + (-h) * barProportion);
            path.lineTo (w, 0.0f);
            path.lineTo (w, h * barProportion);
            path.closeSubPath();
            break;

        case ScaleUtils::HarmonicMinor:
            // This is the mirror image of the harmonic major figure, slanting up to the left.
            path.startNewSubPath (w, h);
            path.lineTo (w, h + (-h) * barProportion);
            path.lineTo (0.0f, 0.0f);
            path.lineTo (0.0f, h * barProportion);
            path.closeSubPath();
            break;

        case ScaleUtils::Octatonic:
            path.addPolygon (centre, 12, radius, 0.0f);
            break;

        case ScaleUtils::Hexatonic:
            path.addPolygon (centre, 3, radius, hexatonicStartAngle);
            break;

        // These cases return an empty path, so paint's fillPath draws nothing and the bar stands
        // alone.
        case ScaleUtils::Acoustic:
        case ScaleUtils::WholeTone:
        default:
            break;
    }

    return path;
}

//==============================================================================
void ScaleShape::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.setColour (colour);
    g.fillRect (getBarBounds (scaleClass, width, height));
    g.fillPath (createPolygon (scaleClass, width, height));

    g.setColour (juce::Colours::black);

    // Classes with a positive transpositionsOf count are labelled by transposition, and all others
    // by the root's name.
    const auto isLimited = ScaleUtils::transpositionsOf (scaleClass) > 0;
    const auto label = isLimited ? ScaleUtils::getLimitedTranspositionLabel (root, scaleClass)
                                 : ScaleUtils::noteToString (root);

    // The label sits in the upper half of the box, from top down. The class name's baseline lies 9
    // below the middle (10 for the centred hexatonic name).
    const auto halfHeight = (int) ((float) height * 0.5f);
    const auto top = scaleClass == ScaleUtils::Hexatonic ? hexatonicNameTop : nameTop;

    g.setFont (InterFont::get (nameFontHeight, regularWeight));
    g.drawText (label, juce::Rectangle<int> (0, top, width, halfHeight), juce::Justification::centred, true);

    paintClassName (g, halfHeight);
}

void ScaleShape::paintClassName (juce::Graphics& g, int halfHeight) const
{
    const auto width = getWidth();
    const auto name = ScaleUtils::classDisplayName (scaleClass).toLowerCase();
    const auto baseline = halfHeight + classBaselineOffset;

    g.setFont (InterFont::get (classFontHeight, regularWeight));

    // A large hexatonic shape needs its name fitted between the triangle's sides, which slant.
    if (isCentre && scaleClass == ScaleUtils::Hexatonic)
    {
        paintHexatonicCentreName (g, name, halfHeight + hexatonicClassBaselineOffset);
        return;
    }

    if (isCentre)
    {
        g.drawMultiLineText (name, 0, baseline, width, juce::Justification::centred, 0.0f);
        return;
    }

    // A neighbour is too small for the long names on one line.
    if (name == "whole tone")
    {
        g.drawMultiLineText ("whole\ntone", 0, baseline, width, juce::Justification::centred, 0.0f);
    }
    else if (name == "harmonic minor" || name == "harmonic major")
    {
        // "minor" leans right and "major" left, echoing the slant of their figures.
        const auto isMinor = name == "harmonic minor";
        // "harmonic" is centred just above the middle. The second word sits 9 pixels lower, kept 4
        // pixels from either edge.
        g.drawText ("harmonic", juce::Rectangle<int> (0, halfHeight - 2, width, splitWordHeight),
                    juce::Justification::centred, true);
        g.drawText (isMinor ? "minor" : "major",
                    juce::Rectangle<int> (splitWordInset, halfHeight + 7, width - 2 * splitWordInset, splitWordHeight),
                    isMinor ? juce::Justification::right : juce::Justification::left, true);
    }
    else if (scaleClass == ScaleUtils::Hexatonic)
    {
        g.drawMultiLineText ("hex", splitWordInset, halfHeight + hexBaselineOffset, width,
                             juce::Justification::centred, 0.0f);
    }
    else
    {
        g.drawMultiLineText (name, 0, baseline, width, juce::Justification::centred, 0.0f);
    }
}

void ScaleShape::paintHexatonicCentreName (juce::Graphics& g, const juce::String& name, int baseline) const
{
    // The triangle points left and its right side is upright, a quarter of the width
    // right of the centre; the black name has to stay on the figure, so it goes in
    // the middle of the figure's width at its lowest line, in a size that fits there.
    constexpr float sideSlope = 1.7320508f;     // run over rise of the slanted sides
    constexpr float smallestHeight = 7.0f, margin = 2.0f;

    const auto width = (float) getWidth();
    const auto rightSide = width * 0.75f;
    auto height = classFontHeight;
    auto font = InterFont::get (height, regularWeight);

    // The left slanted side lies at x = sqrt(3) times the vertical distance from the centre. That
    // distance is measured at the text's lowest line, a quarter of the font height below the
    // baseline. With a height of 120, a baseline of 70 and a font of 10, the distance is 12.5, so
    // the side is at about 21.7.
    const auto leftSideAt = [&] (float fontHeight)
    {
        const auto lowest = std::abs ((float) baseline + fontHeight * 0.25f - (float) getHeight() * 0.5f);
        return lowest * sideSlope;
    };

    // The font shrinks in steps of 0.5 until the name fits between the two sides less a 2-pixel
    // margin on each, stopping at 7. A smaller font also raises the lowest line, which widens the
    // room.
    while (height > smallestHeight && font.getStringWidthFloat (name) > rightSide - leftSideAt (height) - 2.0f * margin)
        font = InterFont::get (height -= 0.5f, regularWeight);

    const auto left = leftSideAt (height);
    g.setFont (font);
    // The box spans from one font height above the baseline to a quarter below it, the same line
    // on which leftSideAt measured.
    g.drawText (name, juce::Rectangle<float> (left, (float) baseline - height, rightSide - left, height * 1.25f),
                juce::Justification::centred, false);
}

// Nothing is laid out here, because paint derives everything from the current size.
void ScaleShape::resized() {}
