#pragma once

#include "Vocabulary.h"

/** Which keys a track corrects: those from lowestKey to highestKey (both included) on
    one MIDI channel, or on every channel. Every other key passes as it was played.
    A range whose lowest key lies above its highest corrects nothing.

    Plain data: any thread.
*/
struct KeyScope
{
    int lowestKey = Vocabulary::defaultLowestKey;
    int highestKey = Vocabulary::defaultHighestKey;
    int channel = Vocabulary::defaultChannel;      // 1-16, or omniChannel for all

    constexpr bool corrects (int keyChannel, int key) const noexcept
    {
        return key >= lowestKey && key <= highestKey
            && (channel == Vocabulary::omniChannel || channel == keyChannel);
    }

    constexpr bool operator== (const KeyScope& other) const noexcept
    {
        return lowestKey == other.lowestKey && highestKey == other.highestKey && channel == other.channel;
    }
};
