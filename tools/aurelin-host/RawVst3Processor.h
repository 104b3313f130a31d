#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace Steinberg
{
    class IPluginFactory;
}

//==============================================================================
/** A VST3 plug-in's audio processor, driven the way a DAW's audio engine drives it:
    its component created from the module's factory, every audio and event bus
    activated, set up for one block size and sample rate, active and processing; then
    one block at a time with the host's own event lists, audio buffers and transport.
    Everything the host side needs is made before the first block, so whatever
    allocates while a block runs is the plug-in's.

    Threads: create and destroy on the message thread, with the module still open;
    setInputEvents, process and getNumOutputEvents on one audio thread.
*/
class RawVst3Processor final
{
public:
    ~RawVst3Processor();

    /** The factory's first audio processor class, ready for its first block; fails
        with a message that says what went wrong. */
    static std::unique_ptr<RawVst3Processor> create (Steinberg::IPluginFactory& factory, double sampleRate,
                                                     int blockSize, juce::String& error);

    /** The most events a block carries in either direction. */
    static constexpr int maxEvents = 8192;

    /** The notes of every block from now on, as a host hands them over (note-ons and
        note-offs, in the buffer's order; other messages are left out, and anything
        past maxEvents). */
    void setInputEvents (const juce::MidiBuffer& events) noexcept;

    /** Runs one block of silence with the events set; false when the plug-in refuses it. */
    bool process() noexcept;

    /** How many events the plug-in wrote in the last block. */
    int getNumOutputEvents() const noexcept;

private:
    RawVst3Processor();

    struct Host;
    std::unique_ptr<Host> host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawVst3Processor)
};
