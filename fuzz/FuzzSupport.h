#pragma once

#include "EventBuffer.h"
#include "MidiBytes.h"
#include "SharedScaleState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

// libFuzzer's entry points, which every target defines (Initialize where it needs one).
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** What the fuzz targets share: a record of the process's own, the check that a stream
    of notes leaving a plug-in is well formed, and the building of MIDI blocks from the
    fuzzer's bytes.

    Each target is one process on one thread; nothing here is meant for the audio
    thread of a plug-in.
*/
namespace FuzzSupport
{
    /** Stops the run, so that the fuzzer keeps the input that got here. */
    [[noreturn]] inline void fail (const char* what)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }

    inline void require (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    //==============================================================================
    /** Points the process's record at a name of its own, before anything opens it, so a
        run neither follows nor disturbs the machine's record or another run's; the
        object goes when the process ends. */
    inline void usePrivateRecord()
    {
        static const std::string name = "/AurelinFuzz-" + std::to_string (::getpid());
        SharedScaleState::useProcessObjectName (name.c_str());
        std::atexit ([] { ::shm_unlink (name.c_str()); });
    }

    /** The framework's message manager, which the processors' parameters and timers
        need (no timer fires: nothing runs the message loop). makeEverything() makes
        what the targets will use once, so that the framework's own statics are there
        before the shutdown is registered, and outlive it at exit. */
    template <typename MakeEverything>
    void startFramework (MakeEverything&& makeEverything)
    {
        juce::initialiseJuce_GUI();
        makeEverything();
        std::atexit ([] { juce::shutdownJuce_GUI(); });
    }

    //==============================================================================
    /** Reads what a plug-in sends, block by block, and stops the run at the first
        event that a synth would take wrongly: a note number or velocity outside 0 to
        127, an event outside its block or out of time order, a note-on for a pitch
        that already sounds, or a note-off for one that does not. Panics are a
        synth's to obey and are not counted. */
    class NoteStreamCheck
    {
    public:
        void checkBlock (const std::uint8_t* events, std::size_t numBytes, int numSamples)
        {
            auto lastPosition = 0;

            EventLayout::forEach (events, numBytes, [&] (const std::uint8_t* bytes, int size, int position)
            {
                require (position >= lastPosition, "events leave out of time order");
                require (position < numSamples, "an event leaves after the end of its block");
                lastPosition = position;
                checkEvent (bytes, size);
            });
        }

        bool isSilent() const noexcept
        {
            return numSounding == 0;
        }

    private:
        void checkEvent (const std::uint8_t* bytes, int size)
        {
            const auto kind = MidiBytes::kindOf (bytes[0]);

            if (MidiBytes::isPanic (bytes, size))
            {
                const auto first = sounding.begin() + (MidiBytes::channelOf (bytes[0]) - 1) * 128;

                numSounding -= (int) std::count (first, first + 128, true);
                std::fill (first, first + 128, false);
                return;
            }

            if (kind != MidiBytes::noteOnStatus && kind != MidiBytes::noteOffStatus)
                return;

            require (size == 3, "a note event leaves with other than three bytes");
            require (bytes[1] < 128 && bytes[2] < 128, "a note event leaves with a data byte above 127");

            auto& on = sounding[(std::size_t) (MidiBytes::channelOf (bytes[0]) - 1) * 128 + bytes[1]];

            if (MidiBytes::isNoteOn (bytes, size))
            {
                require (! on, "a note-on leaves for a pitch that already sounds");
                on = true;
                ++numSounding;
            }
            else
            {
                require (on, "a note-off leaves for a pitch that does not sound");
                on = false;
                --numSounding;
            }
        }

        std::array<bool, 16 * 128> sounding {};
        int numSounding = 0;
    };

    //==============================================================================
    /** One event the fuzzer chose: mostly notes and panics, with any bytes now and
        then, at a position inside the block. */
    inline void addEvent (FuzzedDataProvider& input, int numSamples, EventBuffer& block)
    {
        const auto channel = input.ConsumeIntegralInRange<int> (1, 16);
        const auto position = input.ConsumeIntegralInRange<int> (0, numSamples - 1);
        std::uint8_t bytes[4] {};
        auto size = 3;

        switch (input.ConsumeIntegralInRange<int> (0, 5))
        {
            case 0:
            case 1:
                bytes[0] = MidiBytes::statusFor (MidiBytes::noteOnStatus, channel);
                bytes[1] = input.ConsumeIntegral<std::uint8_t>();
                bytes[2] = input.ConsumeIntegral<std::uint8_t>();
                break;

            case 2:
            case 3:
                bytes[0] = MidiBytes::statusFor (input.ConsumeBool() ? MidiBytes::noteOffStatus : MidiBytes::noteOnStatus, channel);
                bytes[1] = input.ConsumeIntegral<std::uint8_t>();
                break;

            case 4:
                bytes[0] = MidiBytes::statusFor (MidiBytes::controllerStatus, channel);
                bytes[1] = input.ConsumeBool() ? MidiBytes::allNotesOffController : MidiBytes::allSoundOffController;
                break;

            default:
                size = input.ConsumeIntegralInRange<int> (1, 4);

                for (auto& byte : bytes)
                    byte = input.ConsumeIntegral<std::uint8_t>();

                break;
        }

        block.add (bytes, size, position);
    }

    /** A block of up to maxEvents events the fuzzer chose. */
    inline void makeBlock (FuzzedDataProvider& input, int numSamples, int maxEvents, EventBuffer& block)
    {
        block.clear();

        for (auto n = input.ConsumeIntegralInRange<int> (0, maxEvents); --n >= 0 && input.remaining_bytes() > 0;)
            addEvent (input, numSamples, block);
    }

    /** A block length as hosts give them: often a power of two, now and then one sample. */
    inline int blockLength (FuzzedDataProvider& input)
    {
        static constexpr std::array<int, 8> lengths { 1, 2, 32, 64, 128, 256, 512, 4096 };
        return input.ConsumeBool() ? input.ConsumeIntegralInRange<int> (1, 1024)
                                   : lengths[(std::size_t) input.ConsumeIntegralInRange<int> (0, (int) lengths.size() - 1)];
    }

    /** One block of events the fuzzer chose through a processor, as a host runs it:
        returns what left it, and the block's length in numSamples. */
    inline juce::MidiBuffer playBlock (juce::AudioProcessor& processor, FuzzedDataProvider& input, int maxEvents,
                                       EventBuffer& events, int& numSamples)
    {
        numSamples = blockLength (input);
        makeBlock (input, numSamples, maxEvents, events);

        juce::AudioBuffer<float> audio (2, numSamples);
        juce::MidiBuffer midi;
        midi.data.addArray (events.data(), (int) events.size());
        processor.processBlock (audio, midi);
        return midi;
    }
}
