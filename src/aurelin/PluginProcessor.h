#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MidiEventWriter.h"
#include "NoteEngine.h"
#include "PluginShell.h"
#include "ScaleHandOff.h"
#include "TrackParameters.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class SharedScaleState;

//==============================================================================
/** The plug-in Aurelin: the parameters and their saved state, the machine-wide scale
    record it follows, and the held notes' snapshot for the window, around the note
    engine (NoteEngine), to which each block hands its settings and its events.

    The record is followed at once: the block that sees a new record plays its scale.
    ROOT and SCALE_CLASS hear of it afterwards, on the message thread (a timer), so
    that the hosts, the window's attachments and saved states see the followed scale
    while the audio thread never wakes a listener, a lock or a message queue. Whatever
    changed the scale last wins: the record, or the host or the window through the
    parameters.

    Threads: construction, destruction, editor creation, programs and bus queries on
    the message thread; processBlock() and processBlockBypassed() on the audio thread,
    where nothing allocates, locks, blocks or touches a file; getActiveNotes() on the
    message thread, concurrently with the audio thread; state save and restore on any
    thread (both take the parameter tree's lock, as the framework's saving does).
*/
class CorvaneAudioProcessor final : public PluginShell,
                                    public juce::AudioProcessorParameter::Listener
{
public:
    //==============================================================================
    CorvaneAudioProcessor();
    ~CorvaneAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;

    /** The parameters' state, with a scale just followed from the record in it. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    /** The note number to send for an incoming note, or a negative number to drop it,
        by the current Source and Correction and the scale and chord of the last block.
        The stacking and corrective moves may give numbers above 127; callers that
        send MIDI treat those as dropped too. */
    int getRemappedMidiNote (int note) const;

    /** Bit k set for every active pitch class k. */
    juce::uint16 getPitchClassMask() const;

    /** The running index of a white key counted from note 0, or -1 for a black key. */
    int getWhiteKeyIndex (int note) const;

    /** A consistent snapshot of the held notes, in the order their keys went down. */
    std::vector<ActiveNote> getActiveNotes() const;

    /** Sets ROOT and SCALE_CLASS to the scale the audio thread last followed from the
        record, unless the host or the window changed them since. A timer
        calls this on the message thread, and saving state on whichever thread the host
        saves from. */
    void tellParametersOfFollowedScale();

    /** Snap, the keys and channel corrected, and whether the publisher is followed. */
    const TrackParameters& getTrackParameters() const noexcept     { return track; }

    /** The held keys themselves: on the audio thread, or while no block runs. */
    const HeldNotes& getHeldNotes() const noexcept     { return engine.getHeldNotes(); }

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    /** Run when a change gesture starts on ROOT, on SCALE_CLASS, or on SOURCE or
        CORRECTION. Installed by the editor, which empties them before it goes. */
    std::function<void()> onRootGestureStart;
    std::function<void()> onScaleClassGestureStart;
    std::function<void()> onModeGestureStart;

    /** One record per key of every channel: the held notes never need more. */
    static constexpr int heldNoteCapacity = NoteEngine::capacity;

private:
    //==============================================================================
    /** The held notes as last published by the audio thread: a triple buffer, so
        neither side ever waits for the other. */
    class HeldNoteSnapshots
    {
    public:
        void publish (const HeldNotes& held) noexcept;
        std::vector<ActiveNote> read() const;

    private:
        struct Slot
        {
            std::array<ActiveNote, heldNoteCapacity> notes;
            int count = 0;
        };

        static constexpr int freshBit = 4;

        std::array<Slot, 3> slots {};
        mutable std::atomic<int> middle { 1 };
        int back = 0;               // audio thread only
        mutable int front = 2;      // readers only, under readerLock
        mutable std::mutex readerLock;
    };

    Vocabulary::Source readSource() const noexcept;
    Vocabulary::Correction readCorrection() const noexcept;
    NoteEngine::Settings readSettings() const noexcept;

    /** The scale this block plays: the last change of the parameters or the record
        (while the record is followed). */
    void updateBlockScale (const SharedScaleState& shared);
    void finishBlock (juce::MidiBuffer& midiMessages);

    //==============================================================================
    NoteEngine engine;
    juce::uint64 lastSharedSequence = 0;
    juce::uint16 chordMask = 0;

    /** The scale the blocks play: the last change of the parameters or the record. */
    ScaleHandOff scale { parameters };

    juce::AudioParameterChoice* sourceParameter = nullptr;
    juce::AudioParameterChoice* correctionParameter = nullptr;
    juce::RangedAudioParameter* interruptParameter = nullptr;
    juce::RangedAudioParameter* rootParameter = nullptr;
    juce::RangedAudioParameter* scaleClassParameter = nullptr;
    TrackParameters track { parameters };
    bool followedPublisher = Vocabulary::defaultFollowPublisher;

    HeldNoteSnapshots heldNoteSnapshots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};
