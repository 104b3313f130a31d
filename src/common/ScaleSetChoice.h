#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "RecordScaleSet.h"

#include <atomic>
#include <mutex>

//==============================================================================
/** Which set of any kind a block of Aurelin plays, if any, beside the catalogue
    scale of ROOT and SCALE_CLASS: a library scale chosen through LIBRARY_SCALE and
    TONIC, or a set followed from the record. Whatever changed last wins, as with
    the catalogue scale: choosing a library scale, moving ROOT or SCALE_CLASS away
    from its stand-in, or a new record.

    ROOT and SCALE_CLASS always hold the stand-in of a chosen library scale, so that
    a host, a saved state and an older build see the catalogue scale nearest to it:
    a timer on the message thread sets them when a library scale is chosen, and
    puts LIBRARY_SCALE back to "Catalogue" when they are moved elsewhere.

    Threads: construct and destroy on the message thread; update() and letGoOfRecord() on the audio
    thread (no allocation, no lock); getPlayingSet() on any thread; checkRestoredChoice()
    wherever the host restores state from; keepStandInInStep() on the message thread.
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

private:
    //==============================================================================
    void timerCallback() override;

    RecordScaleSet readChosenSet() const noexcept;
    bool standInIsParameters (const RecordScaleSet& chosen) const;

    juce::AudioProcessorValueTreeState& tree;
    juce::AudioParameterChoice* libraryParameter = nullptr;
    juce::AudioParameterChoice* tonicParameter = nullptr;
    std::atomic<float>* rawLibrary = nullptr;
    std::atomic<float>* rawTonic = nullptr;

    // Audio thread only.
    RecordScaleSet lastChosen;
    RecordScaleSet recordSet;
    bool chosenInPlay = false;

    /** The playing set packed into one word for other threads (0: none). */
    std::atomic<juce::uint32> playingWord { 0 };

    // Message thread and state restoring, under lock.
    mutable std::mutex lock;
    int lastLibraryIndex = 0;
    int lastTonic = 0;
    juce::String notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleSetChoice)
};
