/*
 * The Conductor's processor silences its audio, passes its MIDI on unchanged, keeps count of the
 * keys held on each note and channel to find a chord, and publishes its root, scale class and
 * chord into the shared record. prepareToPlay picks the record, but only a writable one, and marks
 * a start as pending. Each block then runs trackHeldNotes, updateChord and publishIfChanged in
 * that order. A bypassed block keeps counting keys and marks a start again, so the next live block
 * publishes even if nothing changed. The window reads the chord through the single packed atomic
 * chordForWindow, and wroteRecordLast checks the record's sequence and provenance against this
 * instance's last write.
 */
#include "ConductorProcessor.h"

#include "ConductorEditor.h"
#include "MidiBytes.h"
#include "PitchClassSet.h"
#include "ScaleParameters.h"
#include "ScaleUtils.h"

#include <cstring>

const juce::String ConductorAudioProcessor::chordID { "CHORD" };
const juce::String ConductorAudioProcessor::publishID { "PUBLISH" };

namespace
{
    const juce::Identifier stateType { "ConductorParams" };

    constexpr int numNotes = 128;

    // The window's copy of the chord, packed into one atomic word.
    constexpr int rootShift = 12, typeShift = 16;
    // maskBits keeps the twelve pitch-class bits. rootBits holds the root plus one, so a packed 0
    // means no root yet: root 9 is stored as 10 from bit 12, and getChord subtracts 1 to get 9
    // back.
    constexpr juce::uint32 maskBits = 0xfff, rootBits = 0xf;
}

//==============================================================================
ConductorAudioProcessor::ConductorAudioProcessor()
    : AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout()),
      chordNames (HeldChordNames::getInstance())
{
    // The raw atomics are fetched once here, so audio blocks read values directly instead of
    // looking parameters up by ID.
    rawRoot = parameters.getRawParameterValue (ScaleParameters::rootID);
    rawScaleClass = parameters.getRawParameterValue (ScaleParameters::scaleClassID);
    rawChord = parameters.getRawParameterValue (chordID);
    publishParameter = parameters.getParameter (publishID);
}

ConductorAudioProcessor::~ConductorAudioProcessor()
{
    // Processing has stopped by now. A record another publisher wrote since is theirs.
    if (auto* target = record.load())
        writer.releaseIfLastWriter (*target);
}

juce::AudioProcessorValueTreeState::ParameterLayout ConductorAudioProcessor::createParameterLayout()
{
    using ID = juce::ParameterID;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (ScaleParameters::makeRoot());
    layout.add (ScaleParameters::makeScaleClass());
    // The default is chordFollow, so a new instance follows held chords.
    layout.add (std::make_unique<juce::AudioParameterChoice> (ID { chordID, ScaleParameters::versionHint }, "Chord",
                                                              juce::StringArray { "Off", "Follow" }, chordFollow));
    layout.add (std::make_unique<juce::AudioParameterBool> (ID { publishID, ScaleParameters::versionHint }, "Publish", true));
    return layout;
}

//==============================================================================
const juce::String ConductorAudioProcessor::getName() const   { return "Aurelin Conductor"; }

void ConductorAudioProcessor::prepareToPlay (double, int)
{
    // Opening the record means system calls: here, never in an audio block.
    const auto& shared = SharedScaleState::getInstance();
    // A record this process could map only for reading is followed by Aurelin
    // instances, but never written.
    record = shared.writable ? shared.data : nullptr;
    // This is true only when a record was mapped but not writable. With no record at all, record
    // is null and this flag stays false.
    recordReadOnly = shared.data != nullptr && ! shared.writable;
    // This forces the next publish even when the content equals lastPublished.
    startPending = true;
}

void ConductorAudioProcessor::releaseResources()              {}

double ConductorAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool ConductorAudioProcessor::acceptsMidi() const             { return true; }
bool ConductorAudioProcessor::producesMidi() const            { return true; }
bool ConductorAudioProcessor::isMidiEffect() const            { return false; }

juce::AudioProcessorEditor* ConductorAudioProcessor::createEditor()   { return new ConductorEditor (*this); }
bool ConductorAudioProcessor::hasEditor() const                       { return true; }

int ConductorAudioProcessor::getNumPrograms()                                 { return 1; }
int ConductorAudioProcessor::getCurrentProgram()                              { return 0; }
void ConductorAudioProcessor::setCurrentProgram (int)                         {}
void ConductorAudioProcessor::changeProgramName (int, const juce::String&)    {}
const juce::String ConductorAudioProcessor::getProgramName (int)              { return "Default"; }

bool ConductorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // The input must match the output, and only mono or stereo is accepted.
    return layouts.getMainInputChannelSet() == output;
}

void ConductorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ScaleParameters::saveState (parameters, destData);
}

void ConductorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The next block sees the restored values and publishes them.
    ScaleParameters::restoreState (parameters, data, sizeInBytes);
}

//==============================================================================
void ConductorAudioProcessor::trackHeldNotes (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        const auto numBytes = metadata.numBytes;

        // Note and status checks need three bytes, so shorter messages are skipped.
        if (numBytes < 3)
            continue;

        // Channels 1 to 16 map to bits 0 to 15 of the 16-bit word per note.
        const auto channelBit = (juce::uint16) (1u << (MidiBytes::channelOf (bytes[0]) - 1));
        const auto note = (size_t) (bytes[1] & 0x7f);

        if (MidiBytes::isNoteOn (bytes, numBytes))
        {
            // A second note-on for a note a channel already holds sets the same bit, so one
            // note-off clears it however often the key was struck.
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
            // A panic clears only this channel's bit from every note; other channels keep their
            // keys.
            for (auto& holding : channelsHolding)
                holding &= (juce::uint16) ~channelBit;

            heldNotesChanged = true;
        }
    }
}

void ConductorAudioProcessor::updateChord() noexcept
{
    // This skips the 128-note scan when no block event touched a key.
    if (! heldNotesChanged)
        return;

    heldNotesChanged = false;

    juce::uint16 mask = 0;
    auto lowest = -1;

    // The scan runs in ascending order so the first held note is the bass. For example, held 64,
    // 60 and 67 give lowest 60 and mask bits 0, 4 and 7.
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

    // Octaves of one pitch class count once, so C3 with C4 alone also leaves the previous chord in
    // place.
    if (PitchClassSet::ascending (mask, list) < 2)
        return;

    const auto bass = PitchClassSet::pitchClassOf (lowest);
    chordMask = mask;
    chordChoice = chordNames.choose (mask, bass);
    chordRootWithoutName = bass;

    // The mask goes in bits 0 to 11, root plus one in bits 12 to 15, and the type index from bit
    // 16. For example, mask 0x091 with root 0 and type 2 packs as 0x091 | 0x1000 | 0x20000 =
    // 0x21091.
    chordForWindow = (juce::uint32) chordMask
                   | ((juce::uint32) (chordChoice.root >= 0 ? chordChoice.root : chordRootWithoutName) + 1) << rootShift
                   | (juce::uint32) chordChoice.typeIndex << typeShift;
}

RecordContent ConductorAudioProcessor::currentContent() const noexcept
{
    RecordContent content;
    // The float is rounded, then clamped to the valid range. For example, 11.6 rounds to 12 and is
    // clamped to numRoots - 1.
    content.root = juce::jlimit (0, ScaleUtils::numRoots - 1, juce::roundToInt (rawRoot->load (std::memory_order_relaxed)));
    content.scaleClass = juce::jlimit (0, ScaleUtils::numScaleClasses - 1,
                                       juce::roundToInt (rawScaleClass->load (std::memory_order_relaxed)));

    const auto following = juce::roundToInt (rawChord->load (std::memory_order_relaxed)) == chordFollow;

    // Unless the chord is followed and one has been found, the chord fields keep their default
    // values.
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
    // memcmp compares the whole name field, bytes after the name's end included.
    return a.root == b.root && a.scaleClass == b.scaleClass && a.chordRoot == b.chordRoot
        && a.chordMask == b.chordMask && std::memcmp (a.chordName, b.chordName, sizeof (a.chordName)) == 0;
}

void ConductorAudioProcessor::publishIfChanged (SharedScaleData& target) noexcept
{
    // The normalised value: exactly 0.5 is off, as for Aurelin's Interrupt.
    const auto publishOn = publishParameter->getValue() > 0.5f;

    if (! publishOn)
    {
        // The record is released only on the change from publishing to off, so it is released
        // once, not every block.
        if (publishing)
            writer.releaseIfLastWriter (target);

        publishing = false;
        return;
    }

    const auto content = currentContent();

    // An unchanged content is skipped unless a start is pending after prepare or bypass. In that
    // case it is written again.
    if (publishing && ! startPending.load (std::memory_order_relaxed) && sameContent (content, lastPublished))
        return;

    // The returned sequence is what wroteRecordLast later compares against the record.
    lastWrittenSequence = writer.publish (target, content);
    lastPublished = content;
    publishing = true;
    startPending = false;
}

void ConductorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // The MIDI goes on as it came; only the audio is silenced.
    buffer.clear();
    // Keys are counted before updateChord and publishing run, so the published chord reflects this
    // block's notes.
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
    // A stored root field of 0 gives -1, meaning no chord has been found yet.
    chord.root = (int) ((packed >> rootShift) & rootBits) - 1;

    const auto& type = chordNames.typeText ({ (std::int8_t) chord.root, (std::uint16_t) (packed >> typeShift) });
    // strnlen bounds the name by its field size, in case the text has no terminator.
    chord.type = juce::String::fromUTF8 (type.data(), (int) strnlen (type.data(), type.size()));
    return chord;
}

bool ConductorAudioProcessor::wroteRecordLast() const noexcept
{
    const auto* target = record.load();
    const auto written = lastWrittenSequence.load();

    // A written value of 0 means this instance has not published yet.
    if (target == nullptr || written == 0)
        return false;

    const auto provenance = RecordProvenance::of (*target);
    // This is true only if no one has written since this instance's own write, and the provenance
    // names the Conductor and this writer's token.
    return __atomic_load_n (&target->sequence, __ATOMIC_ACQUIRE) == written
        && provenance.publisher == RecordPublisher::conductor
        && provenance.writer == writer.getWriterToken();
}
