#pragma once

#include "ListeningMemory.h"
#include "ScaleMap.h"

#include <array>
#include <cstdint>

//==============================================================================
/** Where Follow Playing takes the scale, block by block, from what a listener heard.

    It keeps a sense of home: over many memory lengths it gathers how long each pitch
    class sounded, and home is the diatonic collection that, with its relative
    minor's leading tone, leaves the least of it outside (home changes only when
    another leaves out clearly less). Home decides where the
    scale goes:
    - it leaves home, or the scale it is on, only when a pitch class that counts as
      played (ListeningMemory) lies outside, for the nearest scale to home on the map
      that holds everything that counts; so in A minor a G sharp takes A harmonic
      minor, an F sharp with it A melodic minor, both next to C diatonic;
    - it goes home as soon as home holds everything that counts again;
    - a note of home that the scale lacks, sounding, turns the music back: the pitch
      classes that the scale has and home lacks stop counting (until they sound
      again), so the F after a passing F sharp in C major, or the G natural after a
      G sharp in A minor, brings the scale home at once instead of a memory later.
    Leaving home needs a pitch class outside it to count as played; coming back
    needs nothing but a note of home, or the fading of what took it away. A scale
    just taken stays for settleShare of the memory (half a beat of the default four)
    whatever passes by, so that chromatic passing notes do not flick it back and
    forth. Nothing moves while nothing sounds.

    JUCE-free apart from the map. Threads: the audio thread owns it; nothing in it
    allocates, locks or blocks.
*/
class ScaleFollower final
{
public:
    /** How many memory lengths the sense of home listens back (its time constant). */
    static constexpr double homeMemories = 32.0;

    /** Another diatonic collection becomes home when what it lacks of what was heard
        is less than this share of what home lacks. */
    static constexpr double homeLeadRatio = 0.3;

    /** How long, in memory lengths, home must have heard music before it moves. */
    static constexpr double homeEvidenceMemories = 1.0;

    /** How long, in memory lengths, music must have fitted the scale the follower
        started from before that scale is trusted as much as one it moved to. */
    static constexpr double startTrustMemories = 4.0;

    /** The share of the memory a pitch class outside the scale must have sounded for
        to take the scale away, once the scale is trusted: the first move from a scale
        that nothing played has confirmed yet needs only that the pitch class counts. */
    static constexpr double awayShare = 0.5;

    /** The share of the memory a scale the follower took stays before it moves again. */
    static constexpr double settleShare = 0.125;

    explicit ScaleFollower (const ScaleMap& map) noexcept : scaleMap (map) {}

    /** Starts from this scale (an index of the map), set by hand or at the start: it
        is home too, until the music says otherwise. */
    void startFrom (int scale) noexcept;

    /** One block: what was heard by its end, the pitch classes that sounded at any
        moment of it, and its length in beats. Answers the scale to play from now on. */
    int follow (const ListeningMemory& heard, std::uint16_t soundedInBlock, double beats) noexcept;

    int getScale() const noexcept     { return scale; }
    int getHome() const noexcept      { return home; }

private:
    std::uint16_t maskOf (int index) const noexcept;
    std::uint16_t familyOf (int index) const noexcept;
    void listenForHome (std::uint16_t soundedInBlock, double beats, double memoryLength) noexcept;
    double shareOfHeard (std::uint16_t mask) const noexcept;
    int moveTo (int index) noexcept;
    bool startTrusted() const noexcept { return movedSinceStart || startConfirmed; }

    const ScaleMap& scaleMap;
    int scale = -1;
    int home = -1;
    std::array<double, ListeningMemory::numPitchClasses> longHeard {};   // beats, fading over homeMemories
    double longHeardTotal = 0.0;
    std::uint16_t cancelled = 0;
    double beatsSinceMove = 0.0;
    double beatsHeard = 0.0;       // since the start, while anything sounded
    bool homeHeard = false;
    bool startConfirmed = false;
    bool movedSinceStart = false;
};
