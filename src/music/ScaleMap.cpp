/*
 * Builds a fixed-size map from a catalogue array. It records each scale's pitch-class mask and a
 * root-and-class index. For every scale it also records a breadth-first walk order and step
 * distances over the adjacency lists. All of these tables are filled in the constructor and only
 * read afterwards. destinationFor scans a scale's walk nearest first.
 */
#include "ScaleMap.h"

#include "ScaleUtils.h"

#include <vector>

ScaleMap::ScaleMap (const juce::var& catalogue)
{
    for (auto& row : byRootAndClass)
        row.fill (-1);

    // These are filled before the early return, so even an empty map holds its -1 markers.
    for (auto& row : distances)
        row.fill (unreachable);

    const auto* records = catalogue.getArray();

    // More records than capacity would overflow the fixed arrays, so such a catalogue gives an
    // empty map.
    if (records == nullptr || records->size() > capacity)
        return;

    juce::StringArray names;

    for (const auto& record : *records)
    {
        auto& scale = scales[(size_t) numScales++];
        scale.root = (int) record.getProperty ("root", {});
        names.add (record.getProperty ("name", {}).toString());

        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
            if (record.getProperty ("scale_class", {}).toString() == ScaleUtils::classKeyFor ((ScaleUtils::ScaleClass) cls))
                scale.scaleClass = cls;

        // Pitch classes outside 0..numRoots - 1 are dropped.
        if (const auto* pitchClasses = record.getProperty ("pitch_classes", {}).getArray())
            for (const auto& pitchClass : *pitchClasses)
                if (juce::isPositiveAndBelow ((int) pitchClass, ScaleUtils::numRoots))
                    scale.mask = (std::uint16_t) (scale.mask | (1u << (int) pitchClass));
    }

    // Neighbours by index, in the catalogue's order.
    std::vector<std::vector<int>> neighbours ((size_t) numScales);

    // Adjacent scales are named by text and resolve to the first record with that name. Unknown
    // names are skipped.
    for (int i = 0; i < numScales; ++i)
        if (const auto* adjacent = records->getReference (i).getProperty ("adjacent_scales", {}).getArray())
            for (const auto& name : *adjacent)
                if (const auto j = names.indexOf (name.toString()); j >= 0)
                    neighbours[(size_t) i].push_back (j);

    for (int i = 0; i < numScales; ++i)
    {
        const auto& scale = scales[(size_t) i];

        // A later record with the same root and class overwrites an earlier one. A record with an
        // out-of-range root gets no slot.
        if (juce::isPositiveAndBelow (scale.root, ScaleUtils::numRoots))
            byRootAndClass[(size_t) scale.root][(size_t) scale.scaleClass] = (std::int8_t) i;
    }

    // Breadth first from every scale: the order in which the walk meets the others
    // is the order in which equally good destinations are preferred.
    for (int from = 0; from < numScales; ++from)
    {
        auto& walk = walks[(size_t) from];
        auto& distance = distances[(size_t) from];
        walk.fill (-1);
        walk[0] = (std::int8_t) from;
        distance[(size_t) from] = 0;

        // walk doubles as the queue: head reads from it and tail appends to it. A scale is
        // appended only when it is first reached, so distances never decrease along walk. If A has
        // neighbours B and C, and B has neighbour D, the walk is A B C D with distances 0 1 1 2.
        // Unreached scales keep -1.
        for (int head = 0, tail = 1; head < tail; ++head)
        {
            const auto current = walk[(size_t) head];

            for (const auto next : neighbours[(size_t) current])
            {
                if (distance[(size_t) next] == unreachable)
                {
                    distance[(size_t) next] = (std::int8_t) (distance[(size_t) current] + 1);
                    walk[(size_t) tail++] = (std::int8_t) next;
                }
            }
        }
    }
}

const ScaleMap& ScaleMap::getInstance()
{
    // A function-local static, built from the embedded catalogue on the first call.
    static const ScaleMap map { ScaleUtils::getScalesJson() };
    return map;
}

int ScaleMap::indexOf (int root, int scaleClass) const noexcept
{
    if (! juce::isPositiveAndBelow (root, ScaleUtils::numRoots) || ! juce::isPositiveAndBelow (scaleClass, ScaleUtils::numScaleClasses))
        return -1;

    return byRootAndClass[(size_t) ScaleUtils::reduceRoot (root, scaleClass)][(size_t) scaleClass];
}

int ScaleMap::distance (int from, int to) const noexcept
{
    if (! juce::isPositiveAndBelow (from, numScales) || ! juce::isPositiveAndBelow (to, numScales))
        return unreachable;

    return distances[(size_t) from][(size_t) to];
}

int ScaleMap::destinationFor (int from, std::uint16_t played, const Weights& weights) const noexcept
{
    // The scale stays put when its mask already covers played, which includes an empty played set.
    // So does an out-of-range from.
    if (! juce::isPositiveAndBelow (from, numScales) || (played & ~scales[(size_t) from].mask) == 0)
        return from;

    const auto weightOf = [&weights] (std::uint16_t mask)
    {
        auto sum = 0.0f;

        for (size_t k = 0; k < weights.size(); ++k)
            if (((mask >> k) & 1u) != 0)
                sum += weights[k];

        return sum;
    };

    auto best = from;
    auto bestDistance = unreachable;
    auto bestWeight = 0.0f;

    // walk[0] is from itself and fails the containment test here. Once a match is found, the first
    // farther candidate ends the scan. If played fits X and Y, both at distance 1, with weights
    // 2.5 and 3.0, Y wins and scales at distance 2 are never examined.
    for (const auto candidate : walks[(size_t) from])
    {
        if (candidate < 0)
            break;

        const auto d = distances[(size_t) from][(size_t) candidate];

        if (bestDistance != unreachable && d > bestDistance)
            break;

        const auto mask = scales[(size_t) candidate].mask;

        if ((played & ~mask) != 0)
            continue;

        // Strictly more: an equal weight keeps the scale met first.
        if (const auto weight = weightOf (mask); bestDistance == unreachable || weight > bestWeight)
        {
            best = candidate;
            bestDistance = d;
            bestWeight = weight;
        }
    }

    // best is still from when no scale in the walk holds every played pitch class.
    return best;
}
