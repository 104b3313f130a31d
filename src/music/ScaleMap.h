#pragma once

#include <juce_core/juce_core.h>

#include "ListeningMemory.h"

#include <array>
#include <cstdint>

//==============================================================================
/** The scale catalogue as a map: every scale with its pitch classes, and for every
    scale the whole catalogue in the order a walk outward from it meets the others
    (its adjacent scales first, then those two steps away, and so on, each scale's
    neighbours taken in the catalogue's order), so that finding where the music has
    gone is a bounded scan of a table.

    Threads: built once, on the message thread (getInstance() builds the process's
    map on first use); afterwards read-only, and every query may run on the audio
    thread: none allocates, locks or blocks.
*/
class ScaleMap final
{
public:
    static constexpr int capacity = 64;     // the catalogue holds 57 scales
    static constexpr int unreachable = -1;

    struct Scale
    {
        int root = 0;               // for the classes of limited transposition, the transposition index
        int scaleClass = 0;
        std::uint16_t mask = 0;     // bit k for pitch class k
    };

    using Weights = ListeningMemory::Weights;

    //==============================================================================
    /** The map of a catalogue's "scales" array; an unusable catalogue gives an empty map. */
    explicit ScaleMap (const juce::var& scales);

    /** The process's map of the embedded catalogue. */
    static const ScaleMap& getInstance();

    int size() const noexcept                               { return numScales; }
    const Scale& getScale (int index) const noexcept        { return scales[(size_t) index]; }

    /** The scale that ROOT and SCALE_CLASS name (the root reduced for the classes of
        limited transposition), or -1. */
    int indexOf (int root, int scaleClass) const noexcept;

    /** Steps on the map from one scale to another: 0 for itself, 1 for a neighbour. */
    int distance (int from, int to) const noexcept;

    //==============================================================================
    /** Where the scale goes when these pitch classes were played: the scale itself
        while it holds them all; else the nearest scale on the map that holds them
        all, and among equally near ones the one whose pitch classes carry the most
        weight (everything heard, passing tones too); among those, the one a walk
        outward from the scale meets first. When no scale of the catalogue holds every
        played pitch class, the scale stays: the music is more chromatic than any of
        them, and a guess would only wander. */
    int destinationFor (int from, std::uint16_t played, const Weights& weights) const noexcept;

private:
    int numScales = 0;
    std::array<Scale, capacity> scales {};
    std::array<std::array<std::int8_t, 7>, 12> byRootAndClass {};
    std::array<std::array<std::int8_t, capacity>, capacity> walks {};       // scale indices, nearest first
    std::array<std::array<std::int8_t, capacity>, capacity> distances {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleMap)
};
