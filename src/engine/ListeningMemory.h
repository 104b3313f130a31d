#pragma once

#include <array>
#include <cstdint>

/** What a listener remembers of the pitch classes it heard, in beats.

    Each pitch class gathers the time it sounded: while it sounds its weight grows by
    the time that passes, up to the length of the memory; once it stops, it fades out
    in a straight line and is gone one memory length after it stopped, however long it
    had sounded. A pitch class that keeps coming back gathers more than it loses, so
    the weights tell how much of the recent music each pitch class took.

    A pitch class counts as played while its weight is more than an eighth of the
    memory (half a beat of the default four beats): a quarter note does, for two beats
    after it ends; a passing eighth or sixteenth note does not, nor does a note of a
    phrase long gone; eighth notes that keep coming back do. So a longer memory listens
    longer before it believes a new pitch class, and remembers the old ones longer.

    JUCE-free, without allocation or locks: the audio thread owns it.
*/
class ListeningMemory final
{
public:
    static constexpr int numPitchClasses = 12;

    /** The share of the memory a pitch class must have sounded for, and more, to
        count as played. */
    static constexpr double playedShare = 0.125;

    using Weights = std::array<float, numPitchClasses>;

    //==============================================================================
    /** The length of the memory in beats (above zero). Weights longer than a new,
        shorter memory are cut to it. */
    void setLength (double beats) noexcept;
    double getLength() const noexcept                  { return length; }

    /** The pitch classes sounding from now on (bit k for pitch class k). */
    void setSounding (std::uint16_t mask) noexcept;
    std::uint16_t getSounding() const noexcept         { return sounding; }

    /** The pitch classes that sounded at any moment since the last call, a note that
        began and ended in between among them. */
    std::uint16_t takeSounded() noexcept;

    /** Lets time pass, with the pitch classes now sounding. */
    void advance (double beats) noexcept;

    /** Forgets everything heard so far; what sounds now starts again from nothing. */
    void forget() noexcept;

    //==============================================================================
    /** Each pitch class's weight as a share of the memory, 0 to 1. */
    Weights getWeights() const noexcept;

    /** The pitch classes that count as played. */
    std::uint16_t getPlayed() const noexcept;

private:
    bool isSounding (int pitchClass) const noexcept    { return ((sounding >> pitchClass) & 1u) != 0; }

    double length = 4.0;
    std::uint16_t sounding = 0;
    std::uint16_t soundedSinceTaken = 0;
    std::array<double, numPitchClasses> heard {};      // beats
    std::array<double, numPitchClasses> fadeRate {};   // beats lost per beat, once silent
};
