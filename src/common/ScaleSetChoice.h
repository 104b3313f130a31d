#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "RecordScaleSet.h"

#include <atomic>
#include <mutex>

//==============================================================================
/** Which set of any kind a block of Aurelin plays, if any, beside the catalogue
    scale of ROOT and SCALE_CLASS: a library scale chosen through LIBRARY_SCALE and
    TONIC, the instance's own set (LIBRARY_SCALE at "Own Set": intervals above TONIC
    that the window makes, with a name, kept in the saved state), or a set followed
    from the record. Whatever changed last wins, as with
    the catalogue scale: choosing a library scale, moving ROOT or SCALE_CLASS away
    from its stand-in, or a new record.

    ROOT and SCALE_CLASS always hold the stand-in of a chosen library scale, so that
    a host, a saved state and an older build see the catalogue scale nearest to it:
    a timer on the message thread sets them when a library scale is chosen, and
    puts LIBRARY_SCALE back to "Catalogue" when they are moved elsewhere.

    Threads: construct and destroy on the message thread; update() and letGoOfRecord()
    on the audio thread (no allocation, no lock); getPlayingSet() and ownSetChosen() on any thread;
    checkRestoredChoice(), restoreOwnSet(), createOwnSetXml() and keepStandInInStep()
    wherever the host saves and restores state from; the rest on the message thread.
*/
class ScaleSetChoice final : private juce::Timer
{
public:
    explicit ScaleSetChoice (juce::AudioProcessorValueTreeState& parameters);
    ~ScaleSetChoice() override;

    //==============================================================================
    /** At a block's start, once the catalogue scale (root, scaleClass) is known:
        parametersMovedScale when the host or the window just changed it, recordNews
        when the record has a new sequence (its set, absent for a catalogue scale).
        Returns the set the block plays, 0 for the catalogue scale. */
    std::uint16_t update (bool parametersMovedScale, int root, int scaleClass, const RecordScaleSet* recordNews) noexcept;

    /** Forgets the set followed from the record: the instance has stopped following it. */
    void letGoOfRecord() noexcept                           { recordSet = {}; }

    /** The set the last block played, with its tonic and library entry; absent for the
        catalogue scale. */
    RecordScaleSet getPlayingSet() const noexcept;

    //==============================================================================
    /** After savedState was restored: a library scale that this library does not
        have, or whose stand-in is not the saved ROOT and SCALE_CLASS (a state from a
        newer build, or a damaged one), gives way to that catalogue scale, and
        getNotice() says so. An older state, without LIBRARY_SCALE, plays its
        catalogue scale as it always did. */
    void checkRestoredChoice (const juce::XmlElement* savedState);

    /** What the window should tell about the last restored state; empty when all is well. */
    juce::String getNotice() const;

    /** Keeps ROOT and SCALE_CLASS at the chosen library scale's stand-in, or lets go
        of the library scale when they were moved elsewhere. */
    void keepStandInInStep();

    //==============================================================================
    /** The instance's own set: intervals above the tonic (bit 0, the tonic, always
        set; 0 before one was made) and its name. */
    struct OwnSet
    {
        std::uint16_t intervals = 0;
        juce::String name;
    };

    /** Message thread. Sets without their tonic are given it; an empty one is refused. */
    void setOwnSet (std::uint16_t intervals, const juce::String& name);
    OwnSet getOwnSet() const;

    /** True when LIBRARY_SCALE has "Own Set" among its choices and it is chosen. */
    bool ownSetChosen() const noexcept;

    /** Chooses "Own Set", made first from the pitch classes that sound now (the set,
        or else the catalogue scale of ROOT and SCALE_CLASS) when none was made yet.
        Message thread. */
    void chooseOwnSet();

    /** The own set as a saved state's extra child, and read back from a saved state
        (a missing or damaged child leaves none). */
    std::unique_ptr<juce::XmlElement> createOwnSetXml() const;
    void restoreOwnSet (const juce::XmlElement* savedState);

    /** The longest name kept for an own set, in characters. */
    static constexpr int maxOwnSetNameLength = 48;

private:
    //==============================================================================
    void timerCallback() override;

    RecordScaleSet readChosenSet() const noexcept;
    void letGoOfChosen() noexcept;
    RecordScaleSet setForChoice (int choice, int tonic) const noexcept;
    bool standInIsParameters (const RecordScaleSet& chosen) const;

    juce::AudioProcessorValueTreeState& tree;
    juce::AudioParameterChoice* libraryParameter = nullptr;
    juce::AudioParameterChoice* tonicParameter = nullptr;
    std::atomic<float>* rawLibrary = nullptr;
    std::atomic<float>* rawTonic = nullptr;
    bool listHasOwnSet = false;

    std::atomic<std::uint16_t> ownIntervals { 0 };

    // Audio thread only.
    RecordScaleSet lastChosen;
    RecordScaleSet recordSet;
    bool chosenInPlay = false;

    /** The playing set packed into one word for other threads (0: none). */
    std::atomic<juce::uint32> playingWord { 0 };

    /** A chosen set the blocks let go of, because the scale moved or the record spoke
        after it, packed likewise until the message thread lets go of it too. */
    std::atomic<juce::uint32> droppedWord { 0 };

    // Message thread and state restoring, under lock. It stays held while parameters
    // change, whose listeners (the window) may read the texts below.
    std::mutex lock;
    int lastLibraryIndex = 0;
    int lastTonic = 0;
    std::uint16_t lastOwnIntervals = 0;

    // Any thread but the audio thread, under textLock, which is never held while
    // anything else is called.
    mutable std::mutex textLock;
    juce::String ownName;
    juce::String notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleSetChoice)
};
