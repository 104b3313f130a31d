/*
 * Lays out a map of scales from the catalogue JSON. setScaleName finds the entry for a root and
 * class, shows it in the centre figure and builds one small figure for each name in its
 * adjacent_scales list. resized places those figures evenly on a circle that starts straight below
 * the centre. The view listens to mouse events on each neighbour figure, and mouseUp on one calls
 * setScaleName with that figure's root and class, so the map recentres on it before reporting the
 * choice. adjacentShapes owns the neighbour figures and replaces them all on each rebuild.
 */
#include "CorvaneInterface.h"

#include <cmath>

namespace
{
    // The three proportions scale the figure sizes and the ring radius from the smaller of the
    // view's width and height, so the map stays round at any aspect.
    constexpr float centreProportion = 0.35f;      // of the smaller side
    constexpr float neighbourProportion = 0.22f;
    constexpr float maxRadiusProportion = 0.38f;
    constexpr float ringMargin = 5.0f;
    constexpr float fullTurn = 6.2831855f;
    constexpr float firstAngle = 3.1415927f;       // the first neighbour sits straight below the centre

    /** The class a catalogue key names; a key the catalogue does not use reads as acoustic. */
    ScaleUtils::ScaleClass classForKey (const juce::String& key)
    {
        // Linear search over every class; the first class whose key matches wins.
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            if (key == ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls))
                return (ScaleUtils::ScaleClass) cls;

        return ScaleUtils::Acoustic;
    }

    juce::var findByName (const juce::var& scales, const juce::String& name)
    {
        // Returns the first entry with that name. A catalogue that is not an array, or a name it
        // lacks, gives a void var.
        if (const auto* array = scales.getArray())
            for (const auto& scale : *array)
                if (scale.getProperty ("name", {}).toString() == name)
                    return scale;

        return {};
    }
}

//==============================================================================
CorvaneInterface::CorvaneInterface()
    : scalesJson (ScaleUtils::getScalesJson())
{
    addAndMakeVisible (centreShape);
}

CorvaneInterface::~CorvaneInterface() = default;

juce::Colour CorvaneInterface::getShapeColour (int root, ScaleUtils::ScaleClass cls)
{
    // Classes with limited transpositions take the grey of their transposition rather than a root
    // colour; for them root is read as a transposition index.
    if (ScaleUtils::transpositionsOf (cls) > 0)
        return ScaleUtils::getLimitedTranspositionColour (root, cls);

    // A negative root, or one at numRoots or above, falls through to black instead of indexing
    // past the table.
    if (juce::isPositiveAndBelow (root, ScaleUtils::numRoots))
        return juce::Colour (ScaleUtils::ROOT_COLOURS[(size_t) root]);

    return juce::Colours::black;
}

//==============================================================================
void CorvaneInterface::setScaleName (ScaleUtils::NoteName root, ScaleUtils::ScaleClass scaleClass)
{
    currentRoot = root;
    currentScaleClass = scaleClass;

    const auto key = ScaleUtils::classKeyFor (scaleClass);
    // The catalogue is searched by the reduced root, so for a class with limited transpositions
    // the entry is found by its transposition index.
    const auto lookupRoot = ScaleUtils::reduceRoot (root, scaleClass);

    juce::var found;

    // There is no break, so if several entries match, the last one wins.
    if (const auto* array = scalesJson.getArray())
        for (const auto& scale : *array)
            if ((int) scale.getProperty ("root", {}) == lookupRoot
                && scale.getProperty ("scale_class", {}).toString() == key)
                found = scale;

    // The remembered root and class were updated above, so the getters report the new pair even
    // when the figures stay on the old scale.
    if (found.isVoid())
        return;

    // The centre keeps the root it was given, so an octatonic centre asked for with
    // root 5 still reports 5; its label and grey follow the transposition.
    centreShape.setScale (root, scaleClass, getShapeColour (root, scaleClass));
    centreShape.isCentre = true;

    // clear(true) deletes the old neighbour figures, and each one leaves this component as it is
    // destroyed.
    adjacentShapes.clear (true);

    if (const auto* neighbours = found.getProperty ("adjacent_scales", {}).getArray())
    {
        for (const auto& neighbourName : *neighbours)
        {
            const auto neighbour = findByName (scalesJson, neighbourName.toString());
            // A name the catalogue lacks gives a void entry. The figure is still added, with root
            // 0 and whatever class an empty key maps to.
            const auto cls = classForKey (neighbour.getProperty ("scale_class", {}).toString());
            // Catalogue roots are reduced again before drawing, so a neighbour's figure and any
            // later selection of it both use the transposition index for those classes.
            const auto neighbourRoot = ScaleUtils::reduceRoot ((int) neighbour.getProperty ("root", {}), cls);

            auto* shape = adjacentShapes.add (std::make_unique<ScaleShape>());
            shape->setScale ((ScaleUtils::NoteName) neighbourRoot, cls, getShapeColour (neighbourRoot, cls));
            shape->isCentre = false;
            // Listening to each figure lets this component's mouseUp see clicks on the neighbours.
            // A click on the centre or on the background finds no index there and does nothing.
            shape->addMouseListener (this, false);
            addAndMakeVisible (shape);
        }
    }

    // Called directly because the set of children changed while the view's own size did not, so no
    // layout would otherwise run.
    resized();
}

//==============================================================================
void CorvaneInterface::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Example: in a 400 by 300 view, size is 300, so the centre figure is 105 square and each
    // neighbour 66.
    const auto size = (float) juce::jmin (width, height);

    const auto centreSize = centreProportion * size;
    centreShape.setBounds (juce::roundToInt (((float) width - centreSize) * 0.5f),
                           juce::roundToInt (((float) height - centreSize) * 0.5f),
                           juce::roundToInt (centreSize),
                           juce::roundToInt (centreSize));

    const auto count = adjacentShapes.size();

    if (count == 0)
        return;

    const auto neighbourSize = neighbourProportion * size;
    // The first bound keeps the neighbours inside the square with ringMargin to spare, and the
    // second caps the radius. For size 300 that is 150 - 33 - 5 = 112 against 114, so the radius
    // is 112.
    const auto radius = juce::jmin (size * 0.5f - neighbourSize * 0.5f - ringMargin, size * maxRadiusProportion);
    // Four neighbours get a quarter turn each, at π, 3π/2, 2π and 5π/2: below, left of, above and
    // right of the centre.
    const auto step = fullTurn / (float) count;
    auto angle = firstAngle;

    for (auto* shape : adjacentShapes)
    {
        shape->setBounds (juce::roundToInt (((float) width * 0.5f + radius * std::sin (angle)) - neighbourSize * 0.5f),
                          juce::roundToInt (((float) height * 0.5f - radius * std::cos (angle)) - neighbourSize * 0.5f),
                          juce::roundToInt (neighbourSize),
                          juce::roundToInt (neighbourSize));
        angle += step;
    }
}

void CorvaneInterface::paint (juce::Graphics&) {}

//==============================================================================
void CorvaneInterface::mouseUp (const juce::MouseEvent& e)
{
    // Only neighbour figures are in adjacentShapes. dynamic_cast yields null for any other
    // component, and indexOf finds no null entry, so it returns -1.
    const auto index = adjacentShapes.indexOf (dynamic_cast<ScaleShape*> (e.eventComponent));

    if (index < 0)
        return;

    // setScaleName deletes the clicked figure with the others, so read it first.
    const auto* clicked = adjacentShapes.getUnchecked (index);
    const auto root = clicked->getRoot();
    const auto cls = clicked->getScaleClass();

    // Rebuilding first makes the clicked neighbour the centre before the callback runs, so a
    // callback that reads getCurrentRoot sees the new scale.
    setScaleName (root, cls);

    if (onScaleSelected != nullptr)
        onScaleSelected (root, cls);
}
