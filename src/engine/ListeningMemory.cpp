#include "ListeningMemory.h"

#include <algorithm>

void ListeningMemory::setLength (double beats) noexcept
{
    if (! (beats > 0.0) || beats == length)
        return;

    length = beats;

    for (int k = 0; k < numPitchClasses; ++k)
    {
        auto& weight = heard[(size_t) k];
        weight = std::min (weight, length);

        // A fading pitch class is gone one new memory length from now.
        if (! isSounding (k))
            fadeRate[(size_t) k] = weight / length;
    }
}

void ListeningMemory::setSounding (std::uint16_t mask) noexcept
{
    mask &= (1u << numPitchClasses) - 1u;

    for (int k = 0; k < numPitchClasses; ++k)
        if (isSounding (k) && ((mask >> k) & 1u) == 0)
            fadeRate[(size_t) k] = heard[(size_t) k] / length;

    sounding = mask;
    soundedSinceTaken = (std::uint16_t) (soundedSinceTaken | mask);
}

std::uint16_t ListeningMemory::takeSounded() noexcept
{
    const auto sounded = (std::uint16_t) (soundedSinceTaken | sounding);
    soundedSinceTaken = sounding;
    return sounded;
}

void ListeningMemory::advance (double beats) noexcept
{
    if (! (beats > 0.0))
        return;

    for (int k = 0; k < numPitchClasses; ++k)
    {
        auto& weight = heard[(size_t) k];
        weight = isSounding (k) ? std::min (length, weight + beats)
                                : std::max (0.0, weight - fadeRate[(size_t) k] * beats);
    }
}

void ListeningMemory::forget() noexcept
{
    heard.fill (0.0);
    fadeRate.fill (0.0);
}

ListeningMemory::Weights ListeningMemory::getWeights() const noexcept
{
    Weights weights {};

    for (size_t k = 0; k < weights.size(); ++k)
        weights[k] = (float) (heard[k] / length);

    return weights;
}

std::uint16_t ListeningMemory::getPlayed() const noexcept
{
    // A note of exactly an eighth of the memory, summed from block lengths, may come
    // out a hair above it: it still counts as a passing tone.
    constexpr double tolerance = 1.0e-6;
    std::uint16_t played = 0;

    for (int k = 0; k < numPitchClasses; ++k)
        if (heard[(size_t) k] > playedShare * length + tolerance)
            played = (std::uint16_t) (played | (1u << k));

    return played;
}
