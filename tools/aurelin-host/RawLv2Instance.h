#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct LV2_Descriptor;

//==============================================================================
/** An LV2 plug-in driven the way an LV2 host such as Ardour drives it, with no
    framework layer in between: its binary's descriptor, the features a host offers,
    every port connected by the index its description gives, and patch messages on
    its control ports. It shows what such a host learns of the plug-in's parameter
    values: the answer to a patch:Get, and the patch:Set messages that the plug-in
    sends of its own accord (after a state restore, or when it follows the shared
    scale record).

    Message thread only: the host runs the plug-in's blocks on its own thread too.
*/
class RawLv2Instance final
{
public:
    ~RawLv2Instance();

    /** Loads the binary that the bundle's manifest names and instantiates the plug-in
        with the given URI; fails with a message that says what went wrong. */
    static std::unique_ptr<RawLv2Instance> open (const juce::File& bundle, const juce::String& uri,
                                                 double sampleRate, int blockSize, juce::String& error);

    /** A value the plug-in wrote to its control output as a patch:Set. */
    struct Announcement
    {
        juce::String property;     // the part of the parameter's URI after the plug-in's
        juce::String type;         // "Int", "Bool", "Float", ... the atom type's name
        double value = 0.0;
    };

    void activate();
    void deactivate();

    /** What Ardour 7.3 does to read an LV2 plug-in's latency, right after loading it and
        again after restoring its state, whether or not the plug-in is switched on in
        the project (LV2Plugin::latency_compute_run): activate, one run of a block with
        the audio ports on one buffer of silence and each atom port on a fresh empty
        sequence (the output one too, so that it has no room to write in), deactivate,
        and activate again when it was active. This host's own buffers are connected
        again afterwards, as a host connects its ports before its next run. */
    void measureLatency();

    /** The "enabled" port: off is the host's switch for the plug-in turned off (Ardour's
        mixer strip sets it, and saves it with the project). */
    void setEnabled (bool shouldBeEnabled) noexcept          { enabled = shouldBeEnabled ? 1.0f : 0.0f; }

    /** Runs one block of silence and no notes; with askForValues, a patch:Get with no
        subject and no property goes in first, as Ardour sends after loading a plug-in.
        Returns every patch:Set the plug-in wrote in that block, in order. */
    std::vector<Announcement> run (bool askForValues);

    /** The MIDI events of every block from now on, on the plug-in's input in the
        buffer's order, as many as the input buffer holds; written with URIDs mapped
        when the plug-in was opened, so nothing on the host's side allocates. */
    void setInputEvents (const juce::MidiBuffer& events) noexcept;

    /** Runs one block with the input set by setInputEvents (the audio as it was left);
        returns how many MIDI events the plug-in wrote. Nothing on the host's side
        allocates, so a block run by a thread of its own shows the plug-in's own work. */
    int process() noexcept;

    /** Restores the plug-in's own state bytes through its LV2 state interface, as a host
        does when it reopens a project. */
    juce::Result restoreState (const juce::MemoryBlock& pluginState);

private:
    RawLv2Instance() = default;

    juce::uint32 map (const std::string& uri);
    void connectPort (const std::string& symbol, void* data);
    void connectOwnBuffers();
    juce::String atomTypeName (juce::uint32 type) const;

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    void* handle = nullptr;
    bool active = false;
    juce::String pluginUri;
    int numSamples = 0;

    std::map<std::string, juce::uint32> uris;
    std::vector<std::string> urisById { "" };

    std::map<std::string, juce::uint32> portIndices;   // by symbol, from the plug-in's description
    std::vector<std::vector<float>> audio;
    std::vector<juce::uint64> controlIn, controlOut;     // 8-byte aligned atom buffers
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    struct Features;
    std::unique_ptr<Features> features;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawLv2Instance)
};
