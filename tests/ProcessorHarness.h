#pragma once

#include "PluginProcessor.h"
#include "SharedScaleState.h"

#include <map>
#include <vector>

/** Holds the process's scale record (a private one in the test binary, see
    TestMain.cpp) at its fresh state (nothing published yet) for the life of a test,
    and puts back whatever was there before. Its scale fields
    hold C diatonic, so a test that publishes only a chord keeps the scale the
    processors start with. */
class ScopedFreshSharedRecord
{
public:
    ScopedFreshSharedRecord()
    {
        if (auto* data = record())
        {
            saved = *data;
            *data = {};
            data->scaleClass = 1;
            data->reservedWord = SharedScaleData::reservedWordOnCreation;
        }
    }

    ~ScopedFreshSharedRecord()
    {
        if (auto* data = record())
            *data = saved;
    }

    /** Null when this process may not write the record (tests then skip as without one). */
    static SharedScaleData* record()
    {
        auto& shared = SharedScaleState::getInstance();
        return shared.writable ? shared.data : nullptr;
    }

    /** Writes as a publisher does: the fields, then a new counter, stored with
        release as the record's rules ask (readers load it with acquire). */
    static void publishScale (int root, int scaleClass)
    {
        record()->root = root;
        record()->scaleClass = scaleClass;
        advanceSequence();
    }

    static void publishChord (juce::uint16 mask, int chordRoot = 0)
    {
        record()->chordMask = mask;
        record()->chordRoot = chordRoot;
        advanceSequence();
    }

private:
    static void advanceSequence()
    {
        auto& sequence = record()->sequence;
        __atomic_store_n (&sequence, __atomic_load_n (&sequence, __ATOMIC_RELAXED) + 1, __ATOMIC_RELEASE);
    }

    SharedScaleData saved {};
};

/** One MIDI event, as the tests write what goes in and what should come out. */
struct Event
{
    enum Kind { on, off, controller };

    Kind kind;
    int note;           // or controller number
    int position = 0;
    int channel = 1;
    int velocity = 100; // or controller value

    juce::MidiMessage toMessage() const
    {
        switch (kind)
        {
            case on:          return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
            case off:         return juce::MidiMessage::noteOff (channel, note, (juce::uint8) velocity);
            case controller:  return juce::MidiMessage::controllerEvent (channel, note, velocity);
        }

        return {};
    }

    static Event from (const juce::MidiMessage& m, int position)
    {
        if (m.isNoteOn())
            return { on, m.getNoteNumber(), position, m.getChannel(), m.getVelocity() };

        if (m.isNoteOff())
            return { off, m.getNoteNumber(), position, m.getChannel(), m.getVelocity() };

        return { controller, m.getControllerNumber(), position, m.getChannel(), m.getControllerValue() };
    }

    bool operator== (const Event& other) const
    {
        return kind == other.kind && note == other.note && position == other.position
            && channel == other.channel && velocity == other.velocity;
    }
};

inline std::ostream& operator<< (std::ostream& os, const Event& e)
{
    static const char* const names[] { "on", "off", "cc" };
    return os << names[e.kind] << " " << e.note << " @" << e.position << " ch" << e.channel << " v" << e.velocity;
}

/** Stands in for the synth after the plug-in: counts what sounds on each
    (channel, pitch), so a scenario can prove that nothing is left hanging. */
struct StandInSynth
{
    std::map<std::pair<int, int>, int> sounding;
    int strayNoteOffs = 0;

    void play (const std::vector<Event>& events)
    {
        for (const auto& e : events)
        {
            if (e.kind == Event::on)
                ++sounding[{ e.channel, e.note }];
            else if (e.kind == Event::off && sounding[{ e.channel, e.note }] > 0)
                --sounding[{ e.channel, e.note }];
            else if (e.kind == Event::off)
                ++strayNoteOffs;
        }
    }

    int numSounding() const
    {
        int total = 0;

        for (const auto& entry : sounding)
            total += entry.second;

        return total;
    }
};

/** One block through a processor as a host runs it; returns the MIDI that left it. */
template <typename Processor>
std::vector<Event> runBlock (Processor& processor, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi,
                             const std::vector<Event>& input, bool bypassed)
{
    midi.clear();

    for (const auto& e : input)
        midi.addEvent (e.toMessage(), e.position);

    if (bypassed)
        processor.processBlockBypassed (audio, midi);
    else
        processor.processBlock (audio, midi);

    std::vector<Event> output;

    for (const auto metadata : midi)
        output.push_back (Event::from (metadata.getMessage(), metadata.samplePosition));

    return output;
}

/** A processor driven block by block, the way a host drives it. */
struct ProcessorHarness
{
    ProcessorHarness()
    {
        midi.ensureSize (4096);
    }

    void setChoice (const juce::String& id, int index)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    void setSource (Vocabulary::Source source)
    {
        setChoice (Vocabulary::ID::source, Vocabulary::toIndex (source));
    }

    void setCorrection (Vocabulary::Correction correction)
    {
        setChoice (Vocabulary::ID::correction, Vocabulary::toIndex (correction));
    }

    void setScale (int root, int scaleClass)
    {
        setChoice (Vocabulary::ID::root, root);
        setChoice (Vocabulary::ID::scaleClass, scaleClass);
    }

    /** One block, then the message thread's turn, as a host gives it between blocks:
        the parameters hear of a scale the block followed from the record. */
    std::vector<Event> run (const std::vector<Event>& input, int numSamples = 512, bool bypassed = false)
    {
        audio.setSize (2, numSamples, false, false, true);
        const auto output = runBlock (processor, audio, midi, input, bypassed);
        processor.tellParametersOfFollowedScale();
        synth.play (output);
        return output;
    }

    /** One change of the kind a player or a publisher makes: a root, a scale class, a
        correction, a source, a published chord, Interrupt on or off, or what the track
        corrects (snap, key range, channel, following the publisher). */
    void changeSomethingAtRandom (juce::Random& random)
    {
        switch (random.nextInt (11))
        {
            case 6:  setChoice (Vocabulary::ID::snap, random.nextInt ((int) Vocabulary::snapNames.size())); break;
            case 7:  setChoice (Vocabulary::ID::lowestKey, random.nextInt (Vocabulary::highestKey + 1)); break;
            case 8:  setChoice (Vocabulary::ID::highestKey, random.nextInt (Vocabulary::highestKey + 1)); break;
            case 9:  setChoice (Vocabulary::ID::channel, random.nextInt ((int) Vocabulary::channelNames.size())); break;
            case 10: setChoice (Vocabulary::ID::followPublisher, random.nextInt (2)); break;
            case 0:  setChoice (Vocabulary::ID::root, random.nextInt (Vocabulary::numRoots)); break;
            case 1:  setChoice (Vocabulary::ID::scaleClass, random.nextInt (Vocabulary::numScaleClasses)); break;
            case 2:  setChoice (Vocabulary::ID::correction, random.nextInt ((int) Vocabulary::correctionNames.size())); break;
            case 3:  setChoice (Vocabulary::ID::source, random.nextInt ((int) Vocabulary::sourceNames.size())); break;
            case 4:  ScopedFreshSharedRecord::publishChord ((juce::uint16) random.nextInt (0x1000)); break;
            default: setChoice (Vocabulary::ID::interrupt, random.nextInt (2)); break;
        }
    }

    CorvaneAudioProcessor processor;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
    StandInSynth synth;
};
