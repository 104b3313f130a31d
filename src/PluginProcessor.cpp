/*
 * Remaps incoming MIDI notes to a scale or chord in one of four correction modes, and passes every
 * other event through unchanged. Each block follows the shared record, picks a prepared scale
 * table and builds one RemapRules used for the whole block. If the scale or chord changed and
 * Interrupt is on, held notes are moved to their new pitches before the block's own events are
 * remapped. Output is gathered in outputMidi and copied into the host's buffer at the end, and a
 * snapshot of held notes is published for the editor through a three-slot atomic exchange. Editor
 * hooks fire when a parameter gesture starts.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "MidiBytes.h"
#include "PitchClassSet.h"
#include "ScaleParameters.h"
#include "SharedScaleState.h"

#include <algorithm>

namespace
{
    const juce::String sourceID      { "SOURCE" };
    const juce::String correctionID  { "CORRECTION" };
    const juce::String interruptID   { "INTERRUPT" };
    using ScaleParameters::rootID;
    using ScaleParameters::scaleClassID;
    const juce::Identifier stateType { "CorvaneParams" };

    constexpr int parameterVersionHint = ScaleParameters::versionHint;

    // These values match the choice indices of the Correction and Source lists in
    // createParameterLayout.
    enum Correction { corrective = 0, filter = 1, stackChromatic = 2, stackWhite = 3 };
    enum Source { scaleSource = 0, chordSource = 1 };

    constexpr int pitchClasses = 12;
    constexpr int middleC = 60;
    constexpr int lowestMidiNote = 0;
    constexpr int highestMidiNote = 127;
    // A velocity byte 0 to 127 is stored as 0 to 127/128; sendResoundedNoteOns scales by 127 to
    // turn it back into a byte.
    constexpr float velocityScale = 1.0f / 128.0f;
    // Sample offset of re-sounded note-ons after their note-offs at 0.
    constexpr int resoundNoteOnPosition = 1;

    // Position of each pitch class among an octave's white keys (C is 0, B is 6), or -1 for a
    // black key.
    constexpr std::array<int, pitchClasses> pcToWhiteKey { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };

    using PitchClassSet::pitchClassOf;

    // A note outside 0 to 127 cannot be sent; sendableOrSilent turns it into -1, which stands for
    // a key that sounds nothing.
    constexpr bool isSendable (int note) noexcept         { return note >= lowestMidiNote && note <= highestMidiNote; }
    constexpr int sendableOrSilent (int note) noexcept    { return isSendable (note) ? note : -1; }

    /** The nearest note of pitch class target from note; a tritone moves down. */
    constexpr int shortestMove (int note, int target) noexcept
    {
        // Example: note 62 (pitch class 2) towards target 0 gives up = 10 and down = -2, so it
        // moves down to 60. A tritone gives up 6 and down -6; since 6 < 6 fails, the note moves
        // down.
        const auto delta = target - pitchClassOf (note);
        const auto up = ((delta % pitchClasses) + pitchClasses) % pitchClasses;
        const auto down = (delta - pitchClasses) % pitchClasses;
        return up < -down ? note + up : note + down;
    }

    constexpr int floorDiv (int a, int b) noexcept
    {
        // Rounds towards negative infinity, unlike /: floorDiv(-1, 12) is -1 where -1 / 12 is 0,
        // so a negative offset falls in the octave below.
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    }

    /** The running index of a white key counted from note 0, or -1 for a black key. */
    constexpr int whiteKeyIndex (int note) noexcept
    {
        // Example: note 60 is octave 5, position 0, so index 35; note 64 (E) gives 37; note 61
        // gives -1.
        const auto position = pcToWhiteKey[(size_t) pitchClassOf (note)];
        return position < 0 ? -1 : floorDiv (note, pitchClasses) * 7 + position;
    }

    using namespace MidiBytes;
}

//==============================================================================
void CorvaneAudioProcessor::HeldNoteSnapshots::publish (const HeldNotes& held) noexcept
{
    // The audio thread fills the back slot, which no reader holds. Notes beyond slot.notes.size()
    // are dropped.
    auto& slot = slots[(size_t) back];
    slot.count = 0;

    held.forEach ([&slot] (const NoteMapping& note)
    {
        if (slot.count < (int) slot.notes.size())
            slot.notes[(size_t) slot.count++] = { pitchClassOf (note.inputNote),
                                                  note.outputNote < 0 ? -1 : pitchClassOf (note.outputNote) };
    });

    // Hands the filled slot to middle with freshBit set and takes middle's previous slot as the
    // new back, so writer and reader never share a slot.
    back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & ~freshBit;
}

std::vector<ActiveNote> CorvaneAudioProcessor::HeldNoteSnapshots::read() const
{
    // The lock serialises readers, which share front; the writer never takes it.
    const std::lock_guard<std::mutex> lock (readerLock);

    // Swaps only when the writer has published since the last read; otherwise the same front slot
    // is returned again.
    if ((middle.load (std::memory_order_acquire) & freshBit) != 0)
        front = middle.exchange (front, std::memory_order_acq_rel) & ~freshBit;

    const auto& slot = slots[(size_t) front];
    return { slot.notes.begin(), slot.notes.begin() + slot.count };
}

//==============================================================================
CorvaneAudioProcessor::CorvaneAudioProcessor()
    : AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout()),
      scalesData (ScaleUtils::getScalesJson())
{
    // Every (root, class) pair the parameters can name, looked up once here so the
    // audio thread only ever picks one.
    for (int root = 0; root < ScaleUtils::numRoots; ++root)
    {
        for (int cls = 0; cls < ScaleUtils::numScaleClasses; ++cls)
        {
            // Tables are stored class-major at cls * numRoots + root, the index updateCurrentScale
            // uses.
            auto& prepared = preparedScales[(size_t) (cls * ScaleUtils::numRoots + root)];
            prepared.pitchMap = ScaleUtils::findScale (root, (ScaleUtils::ScaleClass) cls, scalesData);

            if (auto* map = prepared.pitchMap.getArray())
            {
                // At most 12 entries are copied; a shorter map lowers numEntries, and
                // readRemapRules leaves pitch classes past it where they are.
                prepared.numEntries = std::min (map->size(), pitchClasses);

                for (int k = 0; k < prepared.numEntries; ++k)
                    prepared.entries[(size_t) k] = (int) map->getReference (k);
            }
        }
    }

    // Cached once so the audio thread never looks a parameter up by string.
    sourceParameter     = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (sourceID));
    correctionParameter = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (correctionID));
    interruptParameter  = parameters.getParameter (interruptID);
    rootParameter       = parameters.getParameter (rootID);
    scaleClassParameter = parameters.getParameter (scaleClassID);
    // Raw atomics read by readRootIndex and readScaleClassIndex.
    rawRoot             = parameters.getRawParameterValue (rootID);
    rawScaleClass       = parameters.getRawParameterValue (scaleClassID);

    // Reserved here so that pushes during resounding need not allocate for up to heldNoteCapacity
    // moves.
    retriggerQueue.reserve ((size_t) heldNoteCapacity);

    // Room for a full re-sounding (a note-off and a note-on per held note) on top of a
    // dense block of incoming events; a MIDI event takes at most 16 bytes here.
    constexpr int bytesPerEvent = 16;
    outputMidi.ensureSize ((size_t) (4 * heldNoteCapacity * bytesPerEvent));

    // Listeners on the four settings send gesture starts to parameterGestureChanged; the
    // destructor removes the same four.
    for (auto* parameter : { rootParameter, scaleClassParameter,
                             static_cast<juce::RangedAudioParameter*> (sourceParameter),
                             static_cast<juce::RangedAudioParameter*> (correctionParameter) })
        parameter->addListener (this);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor()
{
    for (auto* parameter : { rootParameter, scaleClassParameter,
                             static_cast<juce::RangedAudioParameter*> (sourceParameter),
                             static_cast<juce::RangedAudioParameter*> (correctionParameter) })
        parameter->removeListener (this);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CorvaneAudioProcessor::createParameterLayout()
{
    using Choice = juce::AudioParameterChoice;
    using ID = juce::ParameterID;

    // Both choices default to index 0, which is the Scale source and Corrective correction;
    // Interrupt defaults to on.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Choice> (ID { sourceID, parameterVersionHint }, "Source",
                                          juce::StringArray { "Scale", "Chord" }, 0));
    layout.add (std::make_unique<Choice> (ID { correctionID, parameterVersionHint }, "Correction",
                                          juce::StringArray { "Corrective", "Filter", "Stack (Chrom)", "Stack (White)" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (ID { interruptID, parameterVersionHint }, "Interrupt", true));
    layout.add (ScaleParameters::makeRoot());
    layout.add (ScaleParameters::makeScaleClass());
    return layout;
}

//==============================================================================
const juce::String CorvaneAudioProcessor::getName() const   { return "Aurelin"; }

void CorvaneAudioProcessor::prepareToPlay (double, int)
{
    // Opening the shared record means system calls; do it here rather than in the
    // first audio block.
    SharedScaleState::getInstance();
}

void CorvaneAudioProcessor::releaseResources()              {}

double CorvaneAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool CorvaneAudioProcessor::acceptsMidi() const             { return true; }
bool CorvaneAudioProcessor::producesMidi() const            { return true; }
bool CorvaneAudioProcessor::isMidiEffect() const            { return false; }

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()   { return new CorvaneAudioProcessorEditor (*this); }
bool CorvaneAudioProcessor::hasEditor() const                       { return true; }

int CorvaneAudioProcessor::getNumPrograms()                                 { return 1; }
int CorvaneAudioProcessor::getCurrentProgram()                              { return 0; }
void CorvaneAudioProcessor::setCurrentProgram (int)                         {}
void CorvaneAudioProcessor::changeProgramName (int, const juce::String&)    {}

// Hosts list the one program by this name; a nameless entry shows as a blank preset.
const juce::String CorvaneAudioProcessor::getProgramName (int)              { return "Default"; }

bool CorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo is accepted, with input matching output; the audio is cleared on every
    // block, so only the channel layout matters.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void CorvaneAudioProcessor::parameterValueChanged (int, float) {}

void CorvaneAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! gestureIsStarting)
        return;

    // Looks the index up on each call; a missing ID gives -1, which matches no parameter index.
    const auto indexOf = [this] (const juce::String& id)
    {
        auto* parameter = parameters.getParameter (id);
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    };

    std::function<void()>* hook = nullptr;

    // Source and Correction share one hook, since the editor handles both with refresh.
    if (parameterIndex == indexOf (rootID))
        hook = &onRootGestureStart;
    else if (parameterIndex == indexOf (scaleClassID))
        hook = &onScaleClassGestureStart;
    else if (parameterIndex == indexOf (sourceID) || parameterIndex == indexOf (correctionID))
        hook = &onModeGestureStart;
    else
        return;

    // A hook left empty, as when no editor is open, is skipped.
    if (*hook)
        (*hook)();
}

//==============================================================================
int CorvaneAudioProcessor::readChoiceIndex (const juce::AudioParameterChoice* parameter) const noexcept
{
    // Without a parameter, the first choice (index 0) is used.
    return parameter != nullptr ? parameter->getIndex() : 0;
}

// The raw values are the parameters' plain values (a choice's index), kept
// atomically by the parameter tree: the cheapest read there is on the audio thread.
int CorvaneAudioProcessor::readRootIndex() const noexcept
{
    return juce::roundToInt (rawRoot->load (std::memory_order_relaxed));
}

int CorvaneAudioProcessor::readScaleClassIndex() const noexcept
{
    return juce::roundToInt (rawScaleClass->load (std::memory_order_relaxed));
}

// The normalised value, not the raw one: the tree rounds a raw on/off value, which
// would turn exactly 0.5 on.
bool CorvaneAudioProcessor::isInterruptOn() const noexcept
{
    return interruptParameter->getValue() > 0.5f;
}

//==============================================================================
juce::uint16 CorvaneAudioProcessor::getPitchClassMask() const
{
    // A Chord source with an empty chord mask falls back to the scale.
    if (readChoiceIndex (sourceParameter) == chordSource && chordMask != 0)
        return chordMask;

    juce::uint16 mask = 0;

    // A pitch class is a scale member when the prepared map sends it to itself; with no prepared
    // scale the mask is 0.
    if (currentScale != nullptr)
        for (int k = 0; k < currentScale->numEntries; ++k)
            if (currentScale->entries[(size_t) k] == k)
                mask = (juce::uint16) (mask | (1u << k));

    return mask;
}

int CorvaneAudioProcessor::getWhiteKeyIndex (int note) const
{
    return whiteKeyIndex (note);
}

int CorvaneAudioProcessor::getRemappedMidiNote (int note) const
{
    return remap (readRemapRules(), note);
}

CorvaneAudioProcessor::RemapRules CorvaneAudioProcessor::readRemapRules() const noexcept
{
    // processBlock builds these once per block, while getRemappedMidiNote builds its own from the
    // current state on each call.
    RemapRules rules;
    rules.correction = readChoiceIndex (correctionParameter);
    rules.mask = getPitchClassMask();
    // The list holds the mask's pitch classes in ascending order for both stack modes; its length
    // is 0 for an empty mask.
    rules.length = PitchClassSet::ascending (rules.mask, rules.list);

    const auto followsChord = readChoiceIndex (sourceParameter) == chordSource && chordMask != 0;

    for (int pitchClass = 0; pitchClass < pitchClasses; ++pitchClass)
    {
        // A chord tone is its own nearest chord tone; a pitch class the scale's map
        // does not cover stays where it is.
        if (followsChord)
            rules.correctedTo[(size_t) pitchClass] = PitchClassSet::nearest (chordMask, pitchClass);
        else if (currentScale != nullptr && pitchClass < currentScale->numEntries)
            rules.correctedTo[(size_t) pitchClass] = currentScale->entries[(size_t) pitchClass];
        else
            rules.correctedTo[(size_t) pitchClass] = pitchClass;
    }

    return rules;
}

int CorvaneAudioProcessor::remap (const RemapRules& rules, int note) noexcept
{
    // Stack (White): black keys are silent, and the n-th white key plays list[n mod length] in
    // octave n / length. With {0, 4, 7}, notes 0, 2, 4 and 5 play 0, 4, 7 and 12.
    if (rules.correction == stackWhite)
    {
        const auto white = whiteKeyIndex (note);

        if (white < 0)
            return -1;

        // An empty list leaves white keys unchanged.
        if (rules.length == 0)
            return note;

        return (white / rules.length) * pitchClasses + rules.list[(size_t) (white % rules.length)];
    }

    if (rules.correction == stackChromatic)
    {
        if (rules.length == 0)
            return note;

        // Stack (Chrom): counted in semitones from middle C, each step takes the next list entry
        // and each full pass adds an octave. With {0, 4, 7}, note 61 gives 64, note 63 gives 72
        // and note 59 gives 55.
        const auto d = note - middleC;
        const auto step = ((d % rules.length) + rules.length) % rules.length;
        return middleC + pitchClasses * floorDiv (d, rules.length) + rules.list[(size_t) step];
    }

    // Corrective and Filter work on the pitch class alone; the octave comes from the incoming
    // note.
    const auto pitchClass = pitchClassOf (note);

    // Filter returns -1 for non-members, which callers treat as unsendable.
    if (rules.correction == filter)
        return PitchClassSet::contains (rules.mask, pitchClass) ? note : -1;

    // Corrective takes the shortest way to the corrected pitch class; for example, 62 with
    // correctedTo[2] = 0 becomes 60.
    return shortestMove (note, rules.correctedTo[(size_t) pitchClass]);
}

//==============================================================================
void CorvaneAudioProcessor::followSharedRecord (const SharedScaleState& shared)
{
    // Acts only when the record's sequence differs from the last one seen, so each published
    // change is applied once rather than on every block.
    if (shared.data == nullptr || shared.data->sequence == lastSharedSequence)
        return;

    chordMask = shared.data->chordMask;
    lastSharedSequence = shared.data->sequence;

    // The record's indices become normalised parameter values and reach the host as ordinary
    // changes; updateCurrentScale reads them back through the raw values.
    rootParameter->setValueNotifyingHost ((float) shared.data->root / 11.0f);
    scaleClassParameter->setValueNotifyingHost ((float) shared.data->scaleClass / 6.0f);
}

bool CorvaneAudioProcessor::updateCurrentScale()
{
    const auto root = readRootIndex();
    const auto cls = readScaleClassIndex();

    // Unchanged indices mean no new table and no scale-driven resounding.
    if (root == lastRoot && cls == lastScaleClass)
        return false;

    lastRoot = root;
    lastScaleClass = cls;

    // Out-of-range indices leave no scale, so readRemapRules keeps every pitch class in place and
    // the scale mask is 0.
    if (juce::isPositiveAndBelow (root, ScaleUtils::numRoots) && juce::isPositiveAndBelow (cls, ScaleUtils::numScaleClasses))
    {
        currentScale = &preparedScales[(size_t) (cls * ScaleUtils::numRoots + root)];
        currentPitchMap = currentScale->pitchMap;
    }
    else
    {
        currentScale = nullptr;
        currentPitchMap = juce::var();
    }

    // true tells processBlock that held notes may need re-sounding.
    return true;
}

void CorvaneAudioProcessor::resoundHeldNotes (int numSamples)
{
    // The new notes go one sample after the old ones' releases, but never past the
    // end of a very short block.
    noteOnPosition = juce::jmax (0, juce::jmin (resoundNoteOnPosition, numSamples - 1));

    // First what moves, seen against what sounds now: a pitch that some key already
    // sounds is not struck again when another key moves onto it.
    retriggerQueue.clear();
    // Marked by channel and note, these are the new pitches that no key sounds yet; only they get
    // a note-on.
    pitchesToStrike.reset();

    heldNotes.forEach ([this] (const NoteMapping& held)
    {
        // Uses blockRules, so they must already hold this block's rules; an unsendable result
        // becomes -1, and the note just stops.
        const auto newNote = sendableOrSilent (remap (blockRules, held.inputNote));

        if (newNote == held.outputNote)
            return;

        // Despite the field names, inputNote holds the old sounding note and outputNote the new
        // one; both later passes read them that way.
        retriggerQueue.push_back ({ held.outputNote, newNote, held.channel, held.velocity });

        if (newNote >= 0 && ! heldNotes.isSounding (held.channel, newNote))
            pitchesToStrike.set ((size_t) HeldNotes::indexOf (held.channel, newNote));
    });

    // Nothing moved, so there are no releases and no note-ons.
    if (retriggerQueue.empty())
        return;

    // A separate pass, because isSounding in the first pass has to see the old pitches before any
    // key moves.
    heldNotes.forEach ([this] (NoteMapping& held)
    {
        const auto newNote = sendableOrSilent (remap (blockRules, held.inputNote));

        if (newNote != held.outputNote)
            heldNotes.moveTo (held, newNote);
    });

    heldNotesChanged = true;

    // Then the releases, once per pitch that no held key sounds any more.
    std::bitset<(size_t) HeldNotes::capacity> released;

    // Releases go out at position 0. A pitch another key still sounds is not released, and one
    // that several keys left is released only once.
    for (const auto& queued : retriggerQueue)
    {
        const auto oldNote = queued.inputNote;

        if (oldNote < 0 || heldNotes.isSounding (queued.channel, oldNote))
            continue;

        const auto index = (size_t) HeldNotes::indexOf (queued.channel, oldNote);

        if (! released.test (index))
        {
            released.set (index);
            sendNoteEvent (statusFor (noteOffStatus, queued.channel), oldNote, 0, 0);
        }
    }

    // The note-ons wait for the first event at or after their position.
    resoundPending = pitchesToStrike.any();

    // A 512-sample block gives noteOnPosition 1, and the note-ons wait for remapIncomingEvents. A
    // one-sample or empty block gives 0, and they go out here at once.
    if (resoundPending && noteOnPosition == 0)
        sendResoundedNoteOns();
}

void CorvaneAudioProcessor::sendResoundedNoteOns()
{
    // The queue is walked in held-note order, so when two keys move onto one pitch, the first
    // key's velocity is used.
    for (const auto& queued : retriggerQueue)
    {
        if (queued.outputNote < 0)
            continue;

        const auto index = (size_t) HeldNotes::indexOf (queued.channel, queued.outputNote);

        // The first key to reach a pitch strikes it, with its own velocity.
        if (pitchesToStrike.test (index))
        {
            pitchesToStrike.reset (index);
            // The stored velocity is byte / 128, so 100 comes back as round(0.78125 * 127) = 99.
            const auto velocity = juce::jlimit (0, 127, juce::roundToInt (queued.velocity * 127.0f));
            sendNoteEvent (statusFor (noteOnStatus, queued.channel), queued.outputNote, (juce::uint8) velocity, noteOnPosition);
        }
    }

    // Events that sendNoteEvent held back follow the note-ons at the same position, so they stay
    // behind them.
    for (int i = 0; i < numDeferred; ++i)
        outputEvents.add (deferred[(size_t) i].bytes.data(), (int) deferred[(size_t) i].bytes.size(), noteOnPosition);

    // Resetting all three ends the pending state; later events go straight out.
    numDeferred = 0;
    pitchesToStrike.reset();
    resoundPending = false;
}

void CorvaneAudioProcessor::sendNoteEvent (juce::uint8 status, int note, juce::uint8 velocity, int samplePosition)
{
    // Callers pass only note numbers of 0 or above; the note is narrowed to a byte.
    const std::array<juce::uint8, 3> bytes { status, (juce::uint8) note, velocity };

    // A pitch about to be re-sounded is touched only after its note-on has gone out,
    // or a key released (or pressed again) in that very block would come first.
    if (resoundPending && samplePosition < noteOnPosition
        && pitchesToStrike.test ((size_t) HeldNotes::indexOf (channelOf (status), note)))
    {
        // When the holding array is full, the pending note-ons go out early, which ends the
        // pending state, and this event then follows them directly.
        if (numDeferred == deferredCapacity)
            sendResoundedNoteOns();
        else
        {
            deferred[(size_t) numDeferred++] = { bytes };
            return;
        }
    }

    outputEvents.add (bytes.data(), (int) bytes.size(), samplePosition);
}

void CorvaneAudioProcessor::sendChange (const HeldNotes::Change& change, const juce::uint8* noteEvent, int samplePosition)
{
    const auto channel = channelOf (noteEvent[0]);

    if (change.stopped >= 0)
    {
        // A note stopped by a note-off keeps that event's status and release velocity; a note cut
        // off by a new press gets a note-off with velocity 0.
        if (isNoteOff (noteEvent, 3))
            sendNoteEvent (noteEvent[0], change.stopped, noteEvent[2], samplePosition);
        else
            sendNoteEvent (statusFor (noteOffStatus, channel), change.stopped, 0, samplePosition);
    }

    // The started note reuses the incoming note-on's status and velocity, so only the pitch
    // differs.
    if (change.started >= 0)
        sendNoteEvent (noteEvent[0], change.started, noteEvent[2], samplePosition);
}

void CorvaneAudioProcessor::forgetChannel (int channel)
{
    // The call comes before the ||, so it runs even when the flag is already set.
    heldNotesChanged = heldNotes.forgetChannel (channel) || heldNotesChanged;

    if (! resoundPending)
        return;

    // Nothing held on the channel any more: what was waiting to sound there goes too.
    for (int note = 0; note < HeldNotes::numNotes; ++note)
        pitchesToStrike.reset ((size_t) HeldNotes::indexOf (channel, note));

    // The channel's deferred events are removed, the others keep their order, and numDeferred
    // shrinks to the count that remains.
    const auto kept = std::remove_if (deferred.begin(), deferred.begin() + numDeferred,
                                      [channel] (const DeferredNoteEvent& e) { return channelOf (e.bytes[0]) == channel; });
    numDeferred = (int) std::distance (deferred.begin(), kept);
}

void CorvaneAudioProcessor::remapIncomingEvents (const juce::MidiBuffer& input, bool bypassed)
{
    for (const auto metadata : input)
    {
        const auto* bytes = metadata.data;
        const auto position = metadata.samplePosition;

        // Pending note-ons go out before the first event at or after their position, so the writer
        // receives events in sample order.
        if (resoundPending && position >= noteOnPosition)
            sendResoundedNoteOns();

        if (isNoteOn (bytes, metadata.numBytes))
        {
            const auto note = (int) bytes[1];

            // While bypassed a key sounds its own pitch, and is still counted, so its
            // release after bypass ends neither leaves a note on nor cuts one short.
            const auto newNote = bypassed ? note : remap (blockRules, note);

            // An unsendable result, such as Filter's -1 or a black key in Stack (White), drops the
            // press: it is never held, so its later note-off finds nothing to release.
            if (! isSendable (newNote))
                continue;

            // press reports a note to stop and a note to start (negative when there is none),
            // which sendChange turns into events at this position.
            const auto change = heldNotes.press (channelOf (bytes[0]), note, newNote,
                                                 (float) bytes[2] * velocityScale);
            heldNotesChanged = true;
            sendChange (change, bytes, position);
        }
        else if (isNoteOff (bytes, metadata.numBytes))
        {
            HeldNotes::Change change;

            // Only a note-off for a held key produces output; any other note-off is dropped.
            if (heldNotes.release (channelOf (bytes[0]), (int) bytes[1], change))
            {
                heldNotesChanged = true;
                sendChange (change, bytes, position);
            }
        }
        else
        {
            // Non-note events pass through unchanged at their position.
            outputEvents.add (bytes, metadata.numBytes, position);

            // A panic must clear what the host may have lost track of; otherwise a
            // later re-sounding would bring back notes that nothing will ever release.
            if (isPanic (bytes, metadata.numBytes))
                forgetChannel (channelOf (bytes[0]));
        }
    }

    // Note-ons still pending after the last event, or in a block with no events, go out here at
    // noteOnPosition.
    if (resoundPending)
        sendResoundedNoteOns();
}

void CorvaneAudioProcessor::finishBlock (juce::MidiBuffer& midiMessages)
{
    // One copy of the bytes: our buffer keeps its reserve for the next busy block, and
    // the host's grows at most once, to the busiest block it carries.
    MidiEventWriter::replaceContents (midiMessages, outputMidi);
    // Restarted after the copy so the next block starts empty.
    outputEvents.restart();

    // The editor's snapshot is republished only in blocks where held notes changed.
    if (heldNotesChanged)
    {
        heldNoteSnapshots.publish (heldNotes);
        heldNotesChanged = false;
    }
}

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Incoming audio is discarded; the audio buffer goes out silent.
    buffer.clear();
    outputEvents.restart();

    // Runs first because it may change the chord mask and the root and class values checked next.
    followSharedRecord (SharedScaleState::getInstance());

    bool changed = false;

    if (chordMask != lastChordMask)
    {
        lastChordMask = chordMask;
        changed = true;
    }

    // updateCurrentScale sits first in the || so it runs and records the new indices even when the
    // chord has already changed.
    changed = updateCurrentScale() || changed;

    // The settings hold for the whole block, so every note of it is moved by the same rules.
    blockRules = readRemapRules();

    // With Interrupt off, held notes keep their old pitches, and only new presses use the new
    // rules.
    if (changed && isInterruptOn())
        resoundHeldNotes (buffer.getNumSamples());

    remapIncomingEvents (midiMessages, false);
    finishBlock (midiMessages);
}

void CorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    buffer.clear();
    outputEvents.restart();
    // Bypassed blocks skip the shared record, the rule update and resounding: presses sound their
    // own pitch, and releases still go through the held notes.
    remapIncomingEvents (midiMessages, true);
    finishBlock (midiMessages);
}

std::vector<ActiveNote> CorvaneAudioProcessor::getActiveNotes() const
{
    // Returns the last snapshot the audio thread published, not the live held notes.
    return heldNoteSnapshots.read();
}

//==============================================================================
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ScaleParameters::saveState (parameters, destData);
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    ScaleParameters::restoreState (parameters, data, sizeInBytes);
}
