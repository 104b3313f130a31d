/*
 * Hosts a VST3 audio processor directly through the SDK interfaces. create() takes the factory's
 * first audio-effect class that instantiates, initialises it and activates all of its buses. It
 * then allocates buffers for each audio bus and leaves the plug-in active and processing. The
 * private Host struct owns the interfaces, the buffers, the two fixed event lists and one
 * ProcessData that points at all of them. setInputEvents fills the input list, and process()
 * passes the same ProcessData on every block, so those notes repeat until they are set again.
 * Host's destructor undoes start-up in reverse order.
 */
#include "RawVst3Processor.h"

#include "Vst3Interfaces.h"

#include <cstring>
#include <vector>

namespace
{
    using namespace Steinberg;

    // The tempo reported in every block's transport; nothing changes it later.
    constexpr double hostTempo = 120.0;
    // Maps MIDI velocity 0..127 onto VST3's 0..1, so velocity 100 becomes about 0.787.
    constexpr float noteVelocityScale = 127.0f;

    /** A host's event list: room for a block's events made once, owned by the host
        (the plug-in's references to it count for nothing). */
    class FixedEventList final : public Vst::IEventList
    {
    public:
        // All maxEvents slots are allocated here, so addEvent never allocates on the audio thread;
        // count says how many slots are in use.
        FixedEventList() : events ((size_t) RawVst3Processor::maxEvents) {}
        virtual ~FixedEventList() = default;

        tresult PLUGIN_API queryInterface (const TUID queried, void** object) override
        {
            if (FUnknownPrivate::iidEqual (queried, Vst::IEventList_iid) || FUnknownPrivate::iidEqual (queried, FUnknown_iid))
            {
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // Reference counting does nothing: the list lives inside Host and is never freed through
        // the plug-in, so both calls answer a fixed 1.
        uint32 PLUGIN_API addRef() override    { return 1; }
        uint32 PLUGIN_API release() override   { return 1; }

        int32 PLUGIN_API getEventCount() override   { return count; }

        tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
        {
            // Only the first count slots belong to the current block; slots past count are stale
            // and are refused.
            if (index < 0 || index >= count)
                return kInvalidArgument;

            e = events[(size_t) index];
            return kResultOk;
        }

        tresult PLUGIN_API addEvent (Vst::Event& e) override
        {
            // At maxEvents (8192) the list is full and the event is refused instead of growing the
            // vector.
            if (count == (int32) events.size())
                return kOutOfMemory;

            events[(size_t) count++] = e;
            return kResultOk;
        }

        // Keeps the slots allocated and only resets the count.
        void clear() noexcept { count = 0; }

    private:
        std::vector<Vst::Event> events;
        int32 count = 0;

        JUCE_DECLARE_NON_COPYABLE (FixedEventList)
    };

    template <typename Interface>
    Interface* queryInterfaceOf (FUnknown& object, const TUID iid)
    {
        // Answers nullptr for any result other than kResultOk.
        void* result = nullptr;
        return object.queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    /** One direction's audio buses: every channel's samples, and the views a host
        hands the plug-in. */
    struct AudioBuses
    {
        // Adds one bus of numChannels zeroed channels, each blockSize samples long, and records
        // each channel's data pointer. For example, a stereo bus at 512 gives two 512-float
        // vectors and two pointers.
        void add (int numChannels, int blockSize)
        {
            samples.emplace_back ((size_t) numChannels, std::vector<float> ((size_t) blockSize, 0.0f));
            pointers.emplace_back();

            for (auto& channel : samples.back())
                pointers.back().push_back (channel.data());
        }

        /** Called once every bus is added, when the storage no longer moves. */
        void connect()
        {
            // Run once, after the last add. buses is sized to the bus count here, and
            // ProcessData's inputs and outputs later point at its storage.
            buses.resize (samples.size());

            for (size_t i = 0; i < samples.size(); ++i)
            {
                buses[i].numChannels = (int32) samples[i].size();
                buses[i].silenceFlags = 0;
                buses[i].channelBuffers32 = pointers[i].data();
            }
        }

        std::vector<std::vector<std::vector<float>>> samples;
        std::vector<std::vector<float*>> pointers;
        std::vector<Vst::AudioBusBuffers> buses;
    };
}

//==============================================================================
struct RawVst3Processor::Host
{
    ~Host()
    {
        // Teardown mirrors create(): processing is switched off before the processor is released,
        // and the component is deactivated before terminate and release. The flags keep this right
        // for a create() that stopped part-way.
        if (processor != nullptr)
        {
            if (processing)
                processor->setProcessing (false);

            processor->release();
        }

        if (component != nullptr)
        {
            if (active)
                component->setActive (false);

            component->terminate();
            component->release();
        }
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    // Set only when the plug-in accepted setActive(true) or setProcessing(true), so the destructor
    // undoes only what took effect.
    bool active = false, processing = false;

    AudioBuses inputs, outputs;
    FixedEventList inputEvents, outputEvents;
    Vst::ProcessContext context {};
    Vst::ProcessData data {};
};

RawVst3Processor::RawVst3Processor() : host (std::make_unique<Host>()) {}
RawVst3Processor::~RawVst3Processor() = default;

std::unique_ptr<RawVst3Processor> RawVst3Processor::create (IPluginFactory& factory, double sampleRate,
                                                            int blockSize, juce::String& error)
{
    std::unique_ptr<RawVst3Processor> result (new RawVst3Processor());
    auto& h = *result->host;

    // Stops at the first class in the audio-effect category that the factory creates as an
    // IComponent; a class that fails to create is skipped.
    for (int32 index = 0, end = factory.countClasses(); index < end && h.component == nullptr; ++index)
    {
        PClassInfo info;

        if (factory.getClassInfo (index, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* object = nullptr;

        if (factory.createInstance (info.cid, Vst::IComponent_iid, &object) == kResultOk)
            h.component = static_cast<Vst::IComponent*> (object);
    }

    // initialize gets no host context. Returning empty destroys result, and Host's destructor
    // releases whatever was already created.
    if (h.component == nullptr || h.component->initialize (nullptr) != kResultOk)
    {
        error = "the factory made no audio processor component that would initialise";
        return {};
    }

    h.processor = queryInterfaceOf<Vst::IAudioProcessor> (*h.component, Vst::IAudioProcessor_iid);

    if (h.processor == nullptr)
    {
        error = "the component is no IAudioProcessor";
        return {};
    }

    // Every bus switched on, as a DAW does for a track's plug-in.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        for (const auto media : { Vst::kAudio, Vst::kEvent })
        {
            // Every bus is activated, event buses included, but only audio buses whose info can be
            // read get buffers. For example, a synth with no audio input and one stereo output
            // ends with no input buses and one two-channel output bus.
            for (int32 bus = 0, end = h.component->getBusCount (media, direction); bus < end; ++bus)
            {
                h.component->activateBus (media, direction, bus, true);
                Vst::BusInfo info {};

                if (media == Vst::kAudio && h.component->getBusInfo (media, direction, bus, info) == kResultOk)
                    (direction == Vst::kInput ? h.inputs : h.outputs).add (info.channelCount, blockSize);
            }
        }
    }

    h.inputs.connect();
    h.outputs.connect();

    // Aggregate order is processMode, symbolicSampleSize, maxSamplesPerBlock, sampleRate:
    // realtime, 32-bit float and one fixed block size.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };

    if (h.processor->setupProcessing (setup) != kResultOk)
    {
        error = "the processor refused a block size of " + juce::String (blockSize) + " at " + juce::String (sampleRate) + " Hz";
        return {};
    }

    h.active = h.component->setActive (true) == kResultOk;
    // setProcessing is tried only after setActive succeeds; a refusal at either step ends
    // create().
    h.processing = h.active && h.processor->setProcessing (true) == kResultOk;

    if (! h.processing)
    {
        error = "the plug-in would not start processing";
        return {};
    }

    h.context.sampleRate = sampleRate;
    h.context.tempo = hostTempo;
    // The transport reports playing at a valid tempo from sample 0; process() advances its
    // position.
    h.context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;

    // ProcessData is filled once here and reused unchanged on every block.
    h.data.processMode = Vst::kRealtime;
    h.data.symbolicSampleSize = Vst::kSample32;
    h.data.numSamples = blockSize;
    h.data.numInputs = (int32) h.inputs.buses.size();
    h.data.numOutputs = (int32) h.outputs.buses.size();
    h.data.inputs = h.inputs.buses.data();
    h.data.outputs = h.outputs.buses.data();
    h.data.inputEvents = &h.inputEvents;
    h.data.outputEvents = &h.outputEvents;
    h.data.processContext = &h.context;

    return result;
}

void RawVst3Processor::setInputEvents (const juce::MidiBuffer& events) noexcept
{
    // The list is refilled from scratch: events from an earlier call are gone, and the new ones
    // are delivered again on every following block.
    host->inputEvents.clear();

    for (const auto metadata : events)
    {
        const auto* bytes = metadata.data;
        // Only three-byte messages count. status keeps the high nibble, so 0x93 is treated as 0x90
        // on channel 3.
        const auto status = metadata.numBytes == 3 ? (bytes[0] & 0xf0) : 0;

        if (status != 0x90 && status != 0x80)
            continue;

        Vst::Event e {};
        e.sampleOffset = metadata.samplePosition;

        // A note-on with velocity 0 becomes a note-off, as MIDI treats it. For example, 0x91 0x3C
        // 0x64 becomes a note-on with channel 1, pitch 60, velocity 100/127, tuning 0, length 0
        // and note id -1.
        if (status == 0x90 && bytes[2] != 0)
        {
            e.type = Vst::Event::kNoteOnEvent;
            e.noteOn = { (int16) (bytes[0] & 0x0f), (int16) bytes[1], 0.0f, (float) bytes[2] / noteVelocityScale, 0, -1 };
        }
        else
        {
            e.type = Vst::Event::kNoteOffEvent;
            e.noteOff = { (int16) (bytes[0] & 0x0f), (int16) bytes[1], (float) bytes[2] / noteVelocityScale, -1, 0.0f };
        }

        // A full list ends the loop, so every note past maxEvents is dropped.
        if (host->inputEvents.addEvent (e) != kResultOk)
            break;
    }
}

bool RawVst3Processor::process() noexcept
{
    // Output events are cleared first, so getNumOutputEvents counts only this block's events.
    host->outputEvents.clear();
    const auto result = host->processor->process (host->data);
    // The position advances by one block whether or not the plug-in succeeded: with 512 samples it
    // reads 0, 512 and 1024 on successive blocks.
    host->context.projectTimeSamples += host->data.numSamples;
    return result == kResultOk;
}

int RawVst3Processor::getNumOutputEvents() const noexcept
{
    return (int) host->outputEvents.getEventCount();
}
