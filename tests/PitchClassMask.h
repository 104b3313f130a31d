#pragma once

#include <cstdint>
#include <initializer_list>

/** A set of pitch classes written as musicians count them: maskOf ({ 0, 4, 7 }). */
inline std::uint16_t maskOf (std::initializer_list<int> pitchClasses)
{
    std::uint16_t mask = 0;

    for (auto k : pitchClasses)
        mask = (std::uint16_t) (mask | (1u << k));

    return mask;
}
