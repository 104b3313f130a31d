#include "ScaleFollower.h"

#include <cmath>

namespace
{
    constexpr int numRoots = 12;
    constexpr int diatonicClass = 1;
    constexpr int minorLeadingToneAboveRoot = 8;    // G sharp, for C diatonic and its A minor
}

void ScaleFollower::startFrom (int startScale) noexcept
{
    scale = startScale;
    home = startScale;
    longHeard.fill (0.0);
    longHeardTotal = 0.0;
    cancelled = 0;
    beatsSinceMove = 0.0;
    beatsHeard = 0.0;
    homeHeard = false;
    startConfirmed = false;
    movedSinceStart = false;
}

std::uint16_t ScaleFollower::maskOf (int index) const noexcept
{
    return index >= 0 && index < scaleMap.size() ? scaleMap.getScale (index).mask : (std::uint16_t) 0;
}

std::uint16_t ScaleFollower::familyOf (int index) const noexcept
{
    // A diatonic collection's relative minor raises its seventh as often as not: the
    // leading tone belongs to the family. Other scales are their own family.
    const auto mask = maskOf (index);

    if (index < 0 || index >= scaleMap.size() || scaleMap.getScale (index).scaleClass != diatonicClass)
        return mask;

    return (std::uint16_t) (mask | (1u << ((scaleMap.getScale (index).root + minorLeadingToneAboveRoot) % numRoots)));
}

double ScaleFollower::shareOfHeard (std::uint16_t mask) const noexcept
{
    auto inside = 0.0;

    for (size_t k = 0; k < longHeard.size(); ++k)
        if (((mask >> k) & 1u) != 0)
            inside += longHeard[k];

    return longHeardTotal > 0.0 ? inside / longHeardTotal : 0.0;
}

void ScaleFollower::listenForHome (std::uint16_t soundedInBlock, double beats, double memoryLength) noexcept
{
    const auto keep = std::exp (-beats / (homeMemories * memoryLength));
    longHeardTotal = 0.0;

    for (size_t k = 0; k < longHeard.size(); ++k)
    {
        longHeard[k] = longHeard[k] * keep + (((soundedInBlock >> k) & 1u) != 0 ? beats : 0.0);
        longHeardTotal += longHeard[k];
    }

    // Evidence is time with music in it, however many voices fill it.
    if (soundedInBlock != 0)
        beatsHeard += beats;

    homeHeard = beatsHeard >= homeEvidenceMemories * memoryLength;
    startConfirmed = beatsHeard >= startTrustMemories * memoryLength;

    if (! homeHeard)
        return;

    auto best = home;
    auto bestOutside = (1.0 - shareOfHeard (familyOf (home))) * homeLeadRatio;

    for (int root = 0; root < numRoots; ++root)
    {
        const auto candidate = scaleMap.indexOf (root, diatonicClass);

        if (const auto outside = 1.0 - shareOfHeard (familyOf (candidate)); candidate >= 0 && outside < bestOutside)
        {
            best = candidate;
            bestOutside = outside;
        }
    }

    home = best;
}

int ScaleFollower::follow (const ListeningMemory& heard, std::uint16_t soundedInBlock, double beats) noexcept
{
    if (scale < 0 || scale >= scaleMap.size())
        return scale;

    listenForHome (soundedInBlock, beats, heard.getLength());
    beatsSinceMove += beats;

    // Nothing moves in silence: what fades there is no news.
    if (soundedInBlock == 0)
        return scale;

    cancelled = (std::uint16_t) (cancelled & ~soundedInBlock);
    const auto scaleMask = maskOf (scale);
    const auto homeMask = maskOf (home);

    if ((soundedInBlock & ~scaleMask & homeMask) != 0)
        cancelled = (std::uint16_t) (cancelled | (scaleMask & ~homeMask & ~soundedInBlock));

    const auto played = (std::uint16_t) (heard.getPlayed() & ~cancelled);

    // A scale just taken stays a little, whatever passes by.
    if (beatsSinceMove < settleShare * heard.getLength())
        return scale;

    if (scale != home && (played & ~homeMask) == 0)
        return moveTo (home);

    const auto outside = (std::uint16_t) (played & ~scaleMask);

    if (outside == 0)
        return scale;

    // Away needs more than a passing sound, once there is a home to leave: every pitch
    // class outside has sounded for awayShare of the memory.
    const auto weights = heard.getWeights();

    if (startTrusted())
        for (size_t k = 0; k < weights.size(); ++k)
            if (((outside >> k) & 1u) != 0 && weights[k] <= awayShare)
                return scale;

    const auto to = scaleMap.destinationFor (home, played, weights);

    if (to >= 0 && to != scale && (played & ~maskOf (to)) == 0)
        return moveTo (to);

    return scale;
}

int ScaleFollower::moveTo (int to) noexcept
{
    beatsSinceMove = 0.0;
    movedSinceStart = true;
    return scale = to;
}
