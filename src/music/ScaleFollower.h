#pragma once

#include "ListeningMemory.h"
#include "ScaleMap.h"

#include <cstdint>

//==============================================================================
/** Where Follow Playing takes the scale: block by block, from what a listener heard,
    across the scale map.

    Threads: the audio thread owns it; nothing in it allocates, locks or blocks.
*/
class ScaleFollower final
{
public:
    explicit ScaleFollower (const ScaleMap& map) noexcept : scaleMap (map) {}

    /** Starts from this scale (an index of the map), set by hand or at the start. */
    void startFrom (int scale) noexcept;

    /** One block: what was heard by its end, the pitch classes that sounded at any
        moment of it, and its length in beats. Answers the scale to play from now on. */
    int follow (const ListeningMemory& heard, std::uint16_t soundedInBlock, double beats) noexcept;

    int getScale() const noexcept     { return scale; }

private:
    const ScaleMap& scaleMap;
    int scale = -1;
};
