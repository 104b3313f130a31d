#include "ConductorProcessor.h"

#include "ConductorEditor.h"
#include "MidiBytes.h"
#include "PitchClassSet.h"
#include "Parameters.h"
#include "ScaleUtils.h"
#include "SharedRecordReader.h"

#include <cstring>

namespace
{
    const juce::Identifier stateType { "ConductorParams" };

    constexpr int numNotes = 128;

    // The window's copy of the chord, packed into one atomic word.
    constexpr int rootShift = 12, typeShift = 16;
    constexpr juce::uint32 maskBits = 0xfff, rootBits = 0xf;
}

//==============================================================================
ConductorAudioProcessor::ConductorAudioProcessor()
    : PluginShell ("Aurelin Conductor", stateType, createParameterLayout()),
      chordNames (HeldChordNames::getInstance())
{
    rawRoot = parameters.getRawParameterValue (Vocabulary::ID::root);
    rawScaleClass = parameters.getRawParameterValue (Vocabulary::ID::scaleClass);
    rawChord = parameters.getRawParameterValue (Vocabulary::ID::chord);
    publishParameter = parameters.getParameter (Vocabulary::ID::publish);
}

ConductorAudioProcessor::~ConductorAudioProcessor()
{
    // Processing has stopped by now. A record another publisher wrote since is theirs.
    if (auto* target = record.load())
        writer.releaseIfLastWriter (*target);
}

juce::AudioProcessorValueTreeState::ParameterLayout ConductorAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (Parameters::makeRoot());
    layout.add (Parameters::makeScaleClass());
    layout.add (Parameters::makeChordMode());
    layout.add (Parameters::makePublish());
    return layout;
}

//==============================================================================
void ConductorAudioProcessor::prepareToPlay (double, int)
{
    // Opening the record means system calls: here, never in an audio block.
    const auto& shared = SharedScaleState::getInstance();
    // A record this process could map only for reading is followed by Aurelin
    // instances, but never written.
    record = shared.writable ? shared.data : nullptr;
    recordReadOnly = shared.data != nullptr && ! shared.writable;
    startPending = true;
}

juce::AudioProcessorEditor* ConductorAudioProcessor::createEditor()   { return new ConductorEditor (*this); }

//==============================================================================
void ConductorAudioProcessor::trackHeldNotes (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        const auto numBytes = metadata.numBytes;

        if (numBytes < 3)
            continue;

        const auto channelBit = (juce::uint16) (1u << (MidiBytes::channelOf (bytes[0]) - 1));
        const auto note = (size_t) (bytes[1] & 0x7f);

        if (MidiBytes::isNoteOn (bytes, numBytes))
        {
            channelsHolding[note] |= channelBit;
            heldNotesChanged = true;
        }
        else if (MidiBytes::isNoteOff (bytes, numBytes))
        {
            channelsHolding[note] &= (juce::uint16) ~channelBit;
            heldNotesChanged = true;
        }
        else if (MidiBytes::isPanic (bytes, numBytes))
        {
            for (auto& holding : channelsHolding)
                holding &= (juce::uint16) ~channelBit;

            heldNotesChanged = true;
        }
    }
}

void ConductorAudioProcessor::updateChord() noexcept
{
    if (! heldNotesChanged)
        return;

    heldNotesChanged = false;

    juce::uint16 mask = 0;
    auto lowest = -1;

    for (int note = 0; note < numNotes; ++note)
    {
        if (channelsHolding[(size_t) note] != 0)
        {
            if (lowest < 0)
                lowest = note;

            mask = (juce::uint16) (mask | (1u << PitchClassSet::pitchClassOf (note)));
        }
    }

    // A chord track holds its chord until the next one: one note or none changes nothing.
    PitchClassSet::List list {};

    if (PitchClassSet::ascending (mask, list) < 2)
        return;

    const auto bass = PitchClassSet::pitchClassOf (lowest);
    chordMask = mask;
    chordChoice = chordNames.choose (mask, bass);
    chordRootWithoutName = bass;

    chordForWindow = (juce::uint32) chordMask
                   | ((juce::uint32) (chordChoice.root >= 0 ? chordChoice.root : chordRootWithoutName) + 1) << rootShift
                   | (juce::uint32) chordChoice.typeIndex << typeShift;
}

RecordContent ConductorAudioProcessor::currentContent() const noexcept
{
    RecordContent content;
    content.root = juce::jlimit (0, ScaleUtils::numRoots - 1, juce::roundToInt (rawRoot->load (std::memory_order_relaxed)));
    content.scaleClass = juce::jlimit (0, ScaleUtils::numScaleClasses - 1,
                                       juce::roundToInt (rawScaleClass->load (std::memory_order_relaxed)));

    const auto following = Vocabulary::toChordMode (juce::roundToInt (rawChord->load (std::memory_order_relaxed))) == Vocabulary::ChordMode::follow;

    if (following && chordMask != 0)
    {
        content.chordMask = chordMask;
        content.chordRoot = chordChoice.root >= 0 ? chordChoice.root : chordRootWithoutName;

        const auto& type = chordNames.typeText (chordChoice);
        content.setChordName (type.data(), type.size());
    }

    return content;
}

bool ConductorAudioProcessor::sameContent (const RecordContent& a, const RecordContent& b) noexcept
{
    return a.root == b.root && a.scaleClass == b.scaleClass && a.chordRoot == b.chordRoot
        && a.chordMask == b.chordMask && std::memcmp (a.chordName, b.chordName, sizeof (a.chordName)) == 0;
}

void ConductorAudioProcessor::publishIfChanged (SharedScaleData& target) noexcept
{
    // The normalised value: exactly 0.5 is off, as for Aurelin's Interrupt.
    const auto publishOn = Vocabulary::isOn (publishParameter->getValue());

    if (! publishOn)
    {
        if (publishing)
            writer.releaseIfLastWriter (target);

        publishing = false;
        return;
    }

    const auto content = currentContent();

    if (publishing && ! startPending.load (std::memory_order_relaxed) && sameContent (content, lastPublished))
        return;

    lastWrittenSequence = writer.publish (target, content);
    lastPublished = content;
    publishing = true;
    startPending = false;
}

void ConductorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The MIDI goes on as it came; only the audio is silenced.
    buffer.clear();
    trackHeldNotes (midiMessages);
    updateChord();

    if (auto* target = record.load (std::memory_order_relaxed))
        publishIfChanged (*target);
}

void ConductorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Bypassed, it publishes nothing, but keeps count of the keys so that the chord is
    // right once it is back, and then publishes as after a start.
    buffer.clear();
    trackHeldNotes (midiMessages);
    updateChord();
    startPending = true;
}

//==============================================================================
ConductorAudioProcessor::Chord ConductorAudioProcessor::getChord() const
{
    const auto packed = chordForWindow.load();
    Chord chord;
    chord.mask = (juce::uint16) (packed & maskBits);
    chord.root = (int) ((packed >> rootShift) & rootBits) - 1;

    const auto& type = chordNames.typeText ({ (std::int8_t) chord.root, (std::uint16_t) (packed >> typeShift) });
    chord.type = juce::String::fromUTF8 (type.data(), (int) strnlen (type.data(), type.size()));
    return chord;
}

bool ConductorAudioProcessor::wroteRecordLast() const noexcept
{
    const auto* target = record.load();
    const auto written = lastWrittenSequence.load();

    if (target == nullptr || written == 0)
        return false;

    const auto provenance = RecordProvenance::of (*target);
    return SharedRecordReader::readSequence (*target) == written
        && provenance.publisher == RecordPublisher::conductor
        && provenance.writer == writer.getWriterToken();
}
