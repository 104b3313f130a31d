#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HeldChordNames.h"
#include "ListeningMemory.h"
#include "PluginShell.h"
#include "ScaleHandOff.h"
#include "ScaleFollower.h"
#include "ScaleMap.h"
#include "ScaleSetChoice.h"
#include "SharedRecordWriter.h"

#include <array>
#include <atomic>

//==============================================================================
/** Aurelin Conductor: publishes the scale set by its Root and Scale Class parameters,
    and the chord held on its MIDI input, into the machine-wide record that every
    Aurelin instance follows, so that a project steers its own instances. Its MIDI
    passes through unchanged and its audio output is silent.

    A library scale chosen through Library Scale and Tonic is published as its set,
    with the catalogue scale that stands in for it in Root and Scale Class
    (ScaleSetChoice keeps them there), until Root or Scale Class move elsewhere: by
    hand, or by the playing (which moves only between catalogue scales).

    It publishes only while Publish is on: the scale when Root or Scale Class change
    (a restored state among them, in the next block) and once when processing starts;
    with Chord = Follow the held chord whenever it changes, within the block in which
    the notes changed. Processing has started with the second block after
    prepareToPlay, bypassed or not: a host that prepares the plug-in, runs one block
    and releases it (to measure its latency, or to probe it) moves nothing on the
    machine, and one switched on after running bypassed publishes in its first block.

    With Scale Source = Follow Playing it also listens (ListeningMemory, over Memory
    beats of the host's tempo) to the notes on its input, and the held chord, and
    moves the scale across the scale map where ScaleFollower takes it: to the key the
    first notes are heard in, away from home on lasting evidence that home no longer
    holds what is played, back home when the music returns; at most once per block,
    and publishes it once. Root and
    Scale Class hear of the move on the message thread (ScaleHandOff). A scale set by
    hand while following is kept, as home, until what is played after it
    contradicts it: what was heard before is forgotten.

    Every write is its complete
    state (scale and chord), by the record's rules (SharedRecordWriter). Turning
    Publish off, and removing the plug-in, release the record, but only when this
    instance wrote it last, so a host's scan that creates and destroys it changes
    nothing.

    Threads: construction, destruction, prepareToPlay (which opens the record), editor
    creation, the queries and the telling of a moved scale on the message thread; processBlock() and
    processBlockBypassed() on the audio thread, where the only writes to the record
    are plain stores and nothing allocates, locks or makes a system call; the
    getters for the window from any thread (atomics); state save and restore on any
    thread.
*/
class ConductorAudioProcessor final : public PluginShell
{
public:
    //==============================================================================
    ConductorAudioProcessor();
    ~ConductorAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    /** The chord this instance publishes (or would, with Publish off): its pitch
        classes, its root (-1 with no chord) and its chord-type text. */
    struct Chord
    {
        juce::uint16 mask = 0;
        int root = -1;
        juce::String type;
    };

    Chord getChord() const;

    /** What this instance has heard, for the window: each pitch class's weight as a
        share of the memory (0 to 1), those that count as played, and, while it follows
        the playing, those the following still counts (a turn home stops some). */
    struct Heard
    {
        ListeningMemory::Weights weights {};
        juce::uint16 played = 0;
        juce::uint16 counted = 0;
    };

    Heard getHeard() const noexcept;

    /** True while Scale Source is Follow Playing. */
    bool isFollowingPlaying() const noexcept;

    /** The scale the following hears as home, for the window: its root and class,
        or -1 for both before the following has started. */
    struct Home
    {
        int root = -1;
        int scaleClass = -1;
    };

    Home getHome() const noexcept;

    /** Sets Root and Scale Class to the scale the playing moved to, unless the host or
        the window changed them since. A timer calls this on the message thread, and
        saving state on whichever thread the host saves from. */
    void tellParametersOfMovedScale()                        { scale.tellParameters(); }

    /** The library scale the blocks publish (or would, with Publish off); absent
        while they publish a catalogue scale. */
    RecordScaleSet getScaleSet() const noexcept              { return scaleSetChoice.getPlayingSet(); }

    /** What the window should tell about the last restored state's library scale,
        while the catalogue scale it gave way to is published; empty when all is well. */
    juce::String getScaleNotice() const;

    /** The parameters' state, with a scale the playing just moved to in it, and the
        stand-in of a library scale just chosen. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores the parameters; a library scale this build does not know, or whose
        stand-in is not the saved Root and Scale Class, gives way to that catalogue scale. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The sequence of this instance's last write, 0 before its first. */
    juce::uint64 getLastWrittenSequence() const noexcept     { return lastWrittenSequence.load(); }

    /** True when the record's last write is this instance's. */
    bool wroteRecordLast() const noexcept;

    /** The record this instance writes, or null before prepareToPlay or without one. */
    const SharedScaleData* getRecord() const noexcept         { return record.load(); }

    /** True when the record exists but this process could map it for reading only:
        then the Conductor publishes nothing. */
    bool isRecordReadOnly() const noexcept                    { return recordReadOnly.load(); }

private:
    //==============================================================================
    void trackHeldNotes (const juce::MidiBuffer& midi, double beatsPerSample, int numSamples) noexcept;
    void pressOrRelease (size_t note, juce::uint16 channels, bool press) noexcept;
    void updateChord() noexcept;
    juce::uint16 soundingPitchClasses() const noexcept;
    double readBeatsPerSample() const noexcept;
    /** A block as the following hears it: the pitch classes that sounded at any moment
        of it, and its length in beats. */
    struct Block
    {
        juce::uint16 sounded = 0;
        double beats = 0.0;
    };

    Block listen (const juce::MidiBuffer& midi, int numSamples) noexcept;
    void followPlaying (Block) noexcept;
    RecordContent currentContent() const noexcept;
    void publishIfChanged (SharedScaleData& target) noexcept;
    void updateScaleSet() noexcept;

    static bool sameContent (const RecordContent& a, const RecordContent& b) noexcept;

    //==============================================================================
    const HeldChordNames& chordNames;
    SharedRecordWriter writer { RecordPublisher::conductor };
    std::atomic<SharedScaleData*> record { nullptr };
    std::atomic<bool> recordReadOnly { false };

    std::atomic<float>* rawChord = nullptr;
    std::atomic<float>* rawScaleSource = nullptr;
    std::atomic<float>* rawMemory = nullptr;
    juce::RangedAudioParameter* publishParameter = nullptr;

    /** The scale the blocks publish: set by hand, or moved by the playing. */
    ScaleHandOff scale { parameters };
    const ScaleMap& scaleMap;

    // Audio thread only: where the playing takes the scale. Home's map index for the
    // window (-1 for none).
    ScaleFollower follower { scaleMap };
    std::atomic<int> homeForWindow { -1 };

    // Audio thread only: the keys held, as a bit per channel for every note, and how
    // many keys hold each pitch class.
    std::array<juce::uint16, 128> channelsHolding {};
    std::array<int, 12> keysOnPitchClass {};
    bool heldNotesChanged = false;

    // Audio thread only: what it has heard. A copy of the weights for the window.
    ListeningMemory listening;
    std::array<std::atomic<float>, 12> weightsForWindow {};
    std::atomic<juce::uint16> playedForWindow { 0 };
    std::atomic<juce::uint16> countedForWindow { 0 };

    // The chord as last named (audio thread), and a copy for the window.
    juce::uint16 chordMask = 0;
    HeldChordNames::Choice chordChoice;
    int chordRootWithoutName = -1;
    std::atomic<juce::uint32> chordForWindow { 0 };

    RecordContent lastPublished;
    bool publishing = false;
    std::atomic<bool> startPending { true };
    std::atomic<bool> firstBlockSincePrepared { true };
    std::atomic<juce::uint64> lastWrittenSequence { 0 };

    /** The library scale chosen, kept in play until the block's scale moves away
        from its stand-in. */
    ScaleSetChoice scaleSetChoice { parameters };

    // Audio thread only: the block's scale when the choice of library scale last heard
    // of it, and the library scale in play with its stand-in, as the record takes them
    // (no set: a catalogue scale).
    int scaleSetRoot = -1;
    int scaleSetScaleClass = -1;
    RecordContent scaleSetContent;

    /** Root and Scale Class as the last restored state left them (-1 before one). */
    std::atomic<int> restoredRoot { -1 };
    std::atomic<int> restoredScaleClass { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConductorAudioProcessor)
};
