#include "ScaleFollower.h"

void ScaleFollower::startFrom (int startScale) noexcept
{
    scale = startScale;
}

int ScaleFollower::follow (const ListeningMemory& heard, std::uint16_t, double) noexcept
{
    const auto to = scaleMap.destinationFor (scale, heard.getPlayed(), heard.getWeights());

    if (to >= 0)
        scale = to;

    return scale;
}
