#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

//==============================================================================
/** The scale a block plays, between the two things that may change it: ROOT and
    SCALE_CLASS (set by the host or the window), and the audio thread itself (Aurelin
    following the record, the Conductor following what is played).

    The audio thread changes the scale at once and leaves it in one atomic word; the
    parameters hear of it afterwards from tellParameters(), which a timer calls on the
    message thread every few milliseconds, so
    that hosts, the windows' attachments and saved states see it while the audio
    thread never wakes a listener, a lock or a message queue. Whatever changed the
    scale last wins.

    Threads: construct and destroy on the message thread; takeParameters(), follow() and the getters
    on the audio thread; tellParameters() on the message thread or wherever the host
    saves state from (it takes a lock of its own, which the audio thread never does).
*/
class ScaleHandOff final : private juce::Timer
{
public:
    /** Starts telling the parameters, from a timer on the message thread. */
    explicit ScaleHandOff (juce::AudioProcessorValueTreeState& parameters);
    ~ScaleHandOff() override;

    //==============================================================================
    /** Takes a change the host or the window made to ROOT or SCALE_CLASS since the
        last block, unless a scale the audio thread chose still waits to be told (then
        the parameters' changes are that telling, and what changed meanwhile shows once
        it is done). True when the block's scale is now another one. */
    bool takeParameters() noexcept;

    /** The block plays this scale from now on; the parameters hear of it later. */
    void follow (int root, int scaleClass) noexcept;

    int getRoot() const noexcept          { return blockRoot; }
    int getScaleClass() const noexcept    { return blockScaleClass; }

    //==============================================================================
    /** Sets ROOT and SCALE_CLASS to the scale the audio thread last chose, unless the
        host or the window changed them since. */
    void tellParameters();

private:
    //==============================================================================
    void timerCallback() override;

    std::atomic<float>* rawRoot = nullptr;
    std::atomic<float>* rawScaleClass = nullptr;
    juce::RangedAudioParameter* rootParameter = nullptr;
    juce::RangedAudioParameter* scaleClassParameter = nullptr;

    // Audio thread only: the scale being played, and the parameters' values that it
    // last took (or, while a chosen scale waits for the message thread, the values
    // they had when the audio thread chose it).
    int blockRoot = 0;
    int blockScaleClass = 0;
    int lastRootParameter = -1;
    int lastScaleClassParameter = -1;

    /** A chosen scale that the parameters have not heard of yet (packed; 0 for none):
        written by the audio thread, taken by tellParameters(). */
    std::atomic<juce::uint32> chosenScale { 0 };

    // What the parameters were last told, under tellingLock (a timer and a host's
    // state save may tell at once).
    std::mutex tellingLock;
    int toldRoot = -1;
    int toldScaleClass = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleHandOff)
};
