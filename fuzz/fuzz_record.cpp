// The machine-wide record as any program on the machine may leave it: bytes as the
// 80-byte record, and as a shared object shorter or longer than the record, through
// the opening of the record, its reader, the windows' naming of its chord and
// Aurelin's note engine. Nothing crashes, a short object is refused, every pitch
// sent lies in 0 to 127, and every note sent ends once every key is released.

#include "ChordDisplay.h"
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "SharedRecordReader.h"
#include "SharedRecordWriter.h"

#include <sys/mman.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int maxEventsPerBlock = 16;
    constexpr std::size_t longestObject = 2 * sizeof (SharedScaleData);

    /** A shared object of the given bytes, shorter or longer than the record, opened the
        way every instance opens the record: a short one must be refused, a long one
        read as its first 80 bytes. */
    void openAsSharedObject (const std::vector<std::uint8_t>& bytes)
    {
        static const auto name = "/AurelinFuzzObject-" + std::to_string (::getpid());
        ::shm_unlink (name.c_str());

        const auto fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        FuzzSupport::require (fd != -1, "no shared object could be made for the run");

        if (! bytes.empty())
            FuzzSupport::require (::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size(),
                                  "the shared object could not be written");

        ::close (fd);

        {
            const SharedScaleState opened (name.c_str());

            if (bytes.size() < sizeof (SharedScaleData))
            {
                FuzzSupport::require (opened.data == nullptr, "an object shorter than the record was mapped");
            }
            else
            {
                FuzzSupport::require (opened.data != nullptr, "an object as long as the record was refused");
                FuzzSupport::require (std::memcmp (opened.data, bytes.data(), sizeof (SharedScaleData)) == 0,
                                      "an existing record was changed by opening it");
                FuzzSupport::require (chordNameLength (*opened.data) <= SharedScaleData::chordNameSize,
                                      "the chord name is read past its field");
            }
        }

        ::shm_unlink (name.c_str());
    }

    /** What a window shows of the record, and what the publisher tells of it. */
    void readAsTheWindowsDo (const SharedScaleData& record)
    {
        SharedRecordReader::Update update;
        SharedRecordReader::readIfNew (record, record.sequence + 1, update);
        ChordDisplay::nameFor (record, update.root, update.scaleClass);
        ChordDisplay::nameFor (record, 0, 1);
        RecordContent::of (record);
        RecordProvenance::of (record);
    }

    void playBlock (CorvaneAudioProcessor& processor, FuzzedDataProvider& input, FuzzSupport::NoteStreamCheck& check,
                    EventBuffer& events)
    {
        auto numSamples = 0;
        const auto midi = FuzzSupport::playBlock (processor, input, maxEventsPerBlock, events, numSamples);
        processor.tellParametersOfFollowedScale();
        check.checkBlock (midi.data.begin(), (std::size_t) midi.data.size(), numSamples);
    }

    void releaseEverything (CorvaneAudioProcessor& processor, FuzzSupport::NoteStreamCheck& check)
    {
        constexpr int numSamples = 64;
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::MidiBuffer midi;

        for (int round = 0; ! processor.getHeldNotes().isEmpty(); ++round)
        {
            FuzzSupport::require (round < 100000, "the held keys never run out");
            midi.clear();

            processor.getHeldNotes().forEach ([&midi] (const NoteMapping& held)
            {
                midi.addEvent (juce::MidiMessage::noteOff (held.channel, held.inputNote), 0);
            });

            processor.processBlock (audio, midi);
            check.checkBlock (midi.data.begin(), (std::size_t) midi.data.size(), numSamples);
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::usePrivateRecord();
    FuzzSupport::startFramework ([] { CorvaneAudioProcessor aurelin; ChordDisplay::nameFor (0x91, 0, {}, 0, 1); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);

    // First the bytes as a shared object of any length up to twice the record's.
    const auto objectSize = input.ConsumeIntegralInRange<std::size_t> (0, longestObject);
    auto object = input.ConsumeBytes<std::uint8_t> (objectSize);
    object.resize (objectSize);
    openAsSharedObject (object);

    // Then records one after another, as publishers write them, with blocks of notes
    // between them.
    auto* record = SharedScaleState::getInstance().data;
    FuzzSupport::require (record != nullptr, "the run's own record could not be had");
    *record = {};

    CorvaneAudioProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    FuzzSupport::NoteStreamCheck check;
    EventBuffer events (maxEventsPerBlock * 16);

    while (input.remaining_bytes() > 0)
    {
        if (input.ConsumeBool())
        {
            auto bytes = input.ConsumeBytes<std::uint8_t> (sizeof (SharedScaleData));
            bytes.resize (sizeof (SharedScaleData));
            std::memcpy (static_cast<void*> (record), bytes.data(), bytes.size());
            readAsTheWindowsDo (*record);
        }
        else
        {
            playBlock (processor, input, check, events);
        }
    }

    releaseEverything (processor, check);
    FuzzSupport::require (check.isSilent(), "a note still sounds after every key was released");
    processor.releaseResources();
    return 0;
}
