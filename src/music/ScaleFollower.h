#pragma once

#include "ListeningMemory.h"
#include "ScaleMap.h"

#include <array>
#include <cstdint>

//==============================================================================
/** Where Follow Playing takes the scale, block by block, from what a listener heard.

    It keeps a sense of home, a key. Over hundreds of beats, whatever the memory, it
    gathers how long each pitch class sounded, each block's time shared among the
    pitch classes in it; home's family is the diatonic collection that leaves the
    least of that outside (its relative minor's leading tone counting half; of equally
    good ones, the one whose major or minor profile matches best: tonic, fifth and
    third weigh the most), and within the family the major key or its relative minor,
    whichever profile matches better. Once home has settled, another family takes over
    only when it leaves out clearly less, both in proportion and as a share of all that
    was heard: a long stay in the dominant is not a new home. The other mode takes over
    only on a clear lead. A major key's home scale is its diatonic collection; a minor
    key has three forms, natural (the relative major's diatonic), harmonic and melodic
    minor, each of them home.

    Home decides where the scale goes:
    - among home's forms the notes that sound decide at once: a G sharp in A minor
      takes the harmonic form, the G natural after it the natural one;
    - while the scale is a home form that holds every pitch class that counts as
      played (ListeningMemory), it stays;
    - when a home form holds everything that counts, the scale goes there: at once
      when the scale lacks a note that counts; otherwise once a memory of music has
      sounded and, over all of it, the music sounds more like home's key than the
      scale's (always, once the start is trusted);
    - it leaves only on lasting evidence that the scale no longer holds what is
      played: every pitch class outside has sounded for awayShare of the memory, and
      over the last awayMemories the pitch classes outside took awayOutsideShare of
      all the time anything sounded. It goes to the nearest scale to home on the map
      that holds everything that counts;
    - a note of home that the scale lacks, sounding, turns the music back: the pitch
      classes that the scale has and home's natural form lacks stop counting (until
      they sound again), so the F after an F sharp in C major brings the scale home at
      once.
    Until the start is trusted (startTrustMemories of music, or a move), a note that
    counts and that the scale lacks moves it without more evidence: to home, the best
    guess so far, or, while a single pitch class is all there is to guess from, the
    nearest scale that holds it. A scale just taken stays for settleShare of the
    memory whatever passes by, so that chromatic passing notes do not flick it back and
    forth. Nothing moves while nothing sounds.

    JUCE-free apart from the map. Threads: the audio thread owns it; nothing in it
    allocates, locks or blocks.
*/
class ScaleFollower final
{
public:
    /** How many beats the sense of home listens back (its time constant). Where a
        piece lives is a matter of its form, not of how long one note counts, so it does
        not follow the memory. */
    static constexpr double homeBeats = 512.0;

    /** Another diatonic family becomes home's only when what it lacks of what was
        heard is less than this share of what home's lacks... */
    static constexpr double homeLeadRatio = 0.6;

    /** ...and less by this share of all that was heard. */
    static constexpr double homeLeadShare = 0.06;

    /** Over the first homeRampBeats of music, while little has been heard, the share
        of what home lacks that a rival may lack starts at homeLeadRatioAtStart, and
        the lead in share of all that was heard starts at nothing: a rival must be
        nearly whole to win on a few bars, and a home guessed from a few notes wrong
        can still give way to one that is. */
    static constexpr double homeLeadRatioAtStart = 0.3;
    static constexpr double homeRampBeats = 64.0;

    /** How much of the relative minor's leading tone counts as inside a family. */
    static constexpr double leadingToneShare = 0.5;

    /** How much a family's best profile match counts against what it lacks: it
        decides between families that hold what was heard equally well. */
    static constexpr double profileWeight = 0.01;

    /** Within one family, major and its relative minor take over from each other when
        one's profile matches what was heard better by this much (a difference of
        correlations). */
    static constexpr double homeLead = 0.1;

    /** How long, in memory lengths, music must have sounded before home takes over a
        scale that still holds what is played. */
    static constexpr double homeEvidenceMemories = 1.0;

    /** How many pitch classes must have sounded before home, guessed from them, is
        where a note the scale lacks takes it before the start is trusted. */
    static constexpr int pitchClassesForAKey = 2;

    /** How long, in memory lengths, music must have sounded before home holds its
        ground against another key. */
    static constexpr double homeSettleMemories = 0.5;

    /** How long, in memory lengths, music must have sounded before the scale the
        follower started from is trusted as much as one it moved to. */
    static constexpr double startTrustMemories = 4.0;

    /** The share of the memory a pitch class outside the scale must have sounded for
        to take the scale away, once the start is trusted. */
    static constexpr double awayShare = 0.5;

    /** How many memory lengths the evidence for leaving listens back (its time
        constant). */
    static constexpr double awayMemories = 4.0;

    /** The share of what sounded over awayMemories that must lie outside the scale
        for it to leave: a passing secondary dominant is not a new key. */
    static constexpr double awayOutsideShare = 0.35;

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

    /** The pitch classes that counted as played at the last block that sounded: the
        listener's, less those a turn home stopped counting. Every move goes to a
        scale that holds them. */
    std::uint16_t getCounted() const noexcept     { return counted; }

    /** Home as a scale of the map: the home form the scale is on, else home's
        natural form. */
    int getHome() const noexcept;

private:
    struct Key
    {
        int tonic = -1;         // -1: no key, home is the start scale alone
        bool minor = false;

        /** The tonic of the major key that shares its diatonic collection; -1 for none. */
        int majorTonic() const noexcept;
    };

    static constexpr int maxHomeForms = 3;

    std::uint16_t maskOf (int index) const noexcept;
    Key keyOf (int index) const noexcept;
    void setHome (Key key) noexcept;
    bool isHomeForm (int index) const noexcept;
    int homeFormHolding (std::uint16_t played) const noexcept;
    void listenForHome (std::uint16_t soundedInBlock, double beats, double memoryLength) noexcept;
    double leadToLeaveHome (int homeMajorTonic) const noexcept;
    void centreHeard() noexcept;
    double fitOf (Key key) const noexcept;
    static Key relativeMinorOf (int majorTonic) noexcept;
    double familyFitOf (int majorTonic) const noexcept;
    bool soundsMoreLikeHome() const noexcept;
    double outsideFamilyOf (int majorTonic) const noexcept;
    double recentShareOutside (std::uint16_t mask) const noexcept;
    int moveTo (int index) noexcept;
    int pitchClassesHeard() const noexcept;
    bool homeSettled (double memoryLength) const noexcept;
    bool startTrusted (double memoryLength) const noexcept;

    const ScaleMap& scaleMap;
    int scale = -1;
    int startScale = -1;
    Key homeKey;
    std::array<int, maxHomeForms> homeForms { -1, -1, -1 };     // the natural form first
    std::array<double, ListeningMemory::numPitchClasses> longHeard {};   // beats, fading over homeBeats
    std::array<double, ListeningMemory::numPitchClasses> heardAboveMean {};   // longHeard less its mean
    double heardSpread = 0.0;                                                  // the root of heardAboveMean's squares
    std::array<double, ListeningMemory::numPitchClasses> recentHeard {};  // beats, fading over awayMemories
    std::uint16_t cancelled = 0;
    std::uint16_t counted = 0;
    double beatsSinceMove = 0.0;
    double beatsHeard = 0.0;       // since the start, while anything sounded
    bool movedSinceStart = false;
};
