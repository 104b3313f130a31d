#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HeldChordNames.h"
#include "PluginShell.h"
#include "SharedRecordWriter.h"

#include <array>
#include <atomic>

//==============================================================================
/** Aurelin Conductor: publishes the scale set by its Root and Scale Class parameters,
    and the chord held on its MIDI input, into the machine-wide record that every
    Aurelin instance follows, so that a project steers its own instances. Its MIDI
    passes through unchanged and its audio output is silent.

    It publishes only while Publish is on: the scale when Root or Scale Class change
    (a restored state among them, in the next block) and once when processing starts; with Chord = Follow the held chord whenever it
    changes, within the block in which the notes changed. Every write is its complete
    state (scale and chord), by the record's rules (SharedRecordWriter). Turning
    Publish off, and removing the plug-in, release the record, but only when this
    instance wrote it last, so a host's scan that creates and destroys it changes
    nothing.

    Threads: construction, destruction, prepareToPlay (which opens the record), editor
    creation and the queries on the message thread; processBlock() and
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
    void trackHeldNotes (const juce::MidiBuffer& midi) noexcept;
    void updateChord() noexcept;
    RecordContent currentContent() const noexcept;
    void publishIfChanged (SharedScaleData& target) noexcept;

    static bool sameContent (const RecordContent& a, const RecordContent& b) noexcept;

    //==============================================================================
    const HeldChordNames& chordNames;
    SharedRecordWriter writer { RecordPublisher::conductor };
    std::atomic<SharedScaleData*> record { nullptr };
    std::atomic<bool> recordReadOnly { false };

    std::atomic<float>* rawRoot = nullptr;
    std::atomic<float>* rawScaleClass = nullptr;
    std::atomic<float>* rawChord = nullptr;
    juce::RangedAudioParameter* publishParameter = nullptr;

    // Audio thread only: the keys held, as a bit per channel for every note.
    std::array<juce::uint16, 128> channelsHolding {};
    bool heldNotesChanged = false;

    // The chord as last named (audio thread), and a copy for the window.
    juce::uint16 chordMask = 0;
    HeldChordNames::Choice chordChoice;
    int chordRootWithoutName = -1;
    std::atomic<juce::uint32> chordForWindow { 0 };

    RecordContent lastPublished;
    bool publishing = false;
    std::atomic<bool> startPending { true };
    std::atomic<juce::uint64> lastWrittenSequence { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConductorAudioProcessor)
};
