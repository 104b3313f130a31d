#include "NoteEngine.h"

#include "MidiBytes.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Vocabulary::Correction;
    using Vocabulary::Snap;
    using Vocabulary::Source;
    using PitchClassSet::pitchClassOf;
    using namespace MidiBytes;

    constexpr int pitchClasses = PitchClassSet::size;
    constexpr int whiteKeysPerOctave = 7;
    constexpr int middleC = 60;
    constexpr int lowestMidiNote = 0;
    constexpr int highestMidiNote = 127;
    constexpr int highestVelocity = 127;
    constexpr float velocityScale = 1.0f / 128.0f;
    constexpr int resoundNoteOnPosition = 1;

    /** Room for a full re-sounding (a note-off and a note-on per held note) on top of a
        dense block of incoming events; a note event takes 9 bytes in the layout. */
    constexpr int eventsPerHeldNote = 4;
    constexpr int bytesPerEvent = 16;

    constexpr std::array<int, pitchClasses> pcToWhiteKey { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };

    constexpr bool isSendable (int note) noexcept         { return note >= lowestMidiNote && note <= highestMidiNote; }
    constexpr int sendableOrSilent (int note) noexcept    { return isSendable (note) ? note : -1; }

    /** The nearest note of pitch class target from note; a tritone moves down. */
    constexpr int shortestMove (int note, int target) noexcept
    {
        const auto delta = target - pitchClassOf (note);
        const auto up = ((delta % pitchClasses) + pitchClasses) % pitchClasses;
        const auto down = (delta - pitchClasses) % pitchClasses;
        return up < -down ? note + up : note + down;
    }

    /** The nearest active pitch class at or below (step -1) or at or above (step +1)
        pitchClass, going round the octave; pitchClass itself when none is active. */
    int nearestInDirection (std::uint16_t activeMask, int pitchClass, int step) noexcept
    {
        for (int distance = 0; distance < pitchClasses; ++distance)
        {
            const auto candidate = ((pitchClass + step * distance) % pitchClasses + pitchClasses) % pitchClasses;

            if (PitchClassSet::contains (activeMask, candidate))
                return candidate;
        }

        return pitchClass;
    }

    constexpr int floorDiv (int a, int b) noexcept
    {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
    }

    /** The velocity a re-sounded note gets back from its stored one. */
    std::uint8_t velocityOf (float stored) noexcept
    {
        return (std::uint8_t) std::clamp ((int) std::lround (stored * (float) highestVelocity), 0, highestVelocity);
    }

    constexpr int scaleIndex (int root, int scaleClass) noexcept
    {
        return scaleClass * Vocabulary::numRoots + root;
    }

    constexpr bool isScale (int root, int scaleClass) noexcept
    {
        return root >= 0 && root < Vocabulary::numRoots && scaleClass >= 0 && scaleClass < Vocabulary::numScaleClasses;
    }
}

//==============================================================================
std::uint16_t NoteEngine::PitchMap::mask() const noexcept
{
    std::uint16_t result = 0;

    for (int k = 0; k < numEntries; ++k)
        if (entries[(size_t) k] == k)
            result = (std::uint16_t) (result | (1u << k));

    return result;
}

NoteEngine::Rules NoteEngine::Rules::make (Correction correction, std::uint16_t activeMask, bool toNearest,
                                           const PitchMap* map, Snap snap) noexcept
{
    Rules rules;
    rules.correction = correction;
    rules.mask = activeMask;
    rules.length = PitchClassSet::ascending (activeMask, rules.list);
    rules.snap = snap;

    for (int pitchClass = 0; pitchClass < pitchClasses; ++pitchClass)
    {
        // A chord tone is its own nearest chord tone; a pitch class the scale's map
        // does not cover stays where it is.
        if (snap != Snap::nearest)
            rules.correctedTo[(size_t) pitchClass] = nearestInDirection (activeMask, pitchClass, snap == Snap::down ? -1 : 1);
        else if (toNearest && activeMask != 0)
            rules.correctedTo[(size_t) pitchClass] = PitchClassSet::nearest (activeMask, pitchClass);
        else if (map != nullptr && pitchClass < map->numEntries)
            rules.correctedTo[(size_t) pitchClass] = map->entries[(size_t) pitchClass];
        else
            rules.correctedTo[(size_t) pitchClass] = pitchClass;
    }

    return rules;
}

//==============================================================================
NoteEngine::NoteEngine()
    : output ((std::size_t) (eventsPerHeldNote * capacity * bytesPerEvent))
{
}

void NoteEngine::setPitchMap (int root, int scaleClass, const PitchMap& map) noexcept
{
    if (isScale (root, scaleClass))
        pitchMaps[(size_t) scaleIndex (root, scaleClass)] = map;
}

//==============================================================================
int NoteEngine::whiteKeyIndex (int note) noexcept
{
    const auto position = pcToWhiteKey[(size_t) pitchClassOf (note)];
    return position < 0 ? -1 : floorDiv (note, pitchClasses) * whiteKeysPerOctave + position;
}

int NoteEngine::remap (const Rules& rules, int note) noexcept
{
    if (rules.correction == Correction::stackWhite)
    {
        const auto white = whiteKeyIndex (note);

        if (white < 0)
            return -1;

        if (rules.length == 0)
            return note;

        return (white / rules.length) * pitchClasses + rules.list[(size_t) (white % rules.length)];
    }

    if (rules.correction == Correction::stackChromatic)
    {
        if (rules.length == 0)
            return note;

        const auto d = note - middleC;
        const auto step = ((d % rules.length) + rules.length) % rules.length;
        return middleC + pitchClasses * floorDiv (d, rules.length) + rules.list[(size_t) step];
    }

    const auto pitchClass = pitchClassOf (note);

    if (rules.correction == Correction::filter)
        return PitchClassSet::contains (rules.mask, pitchClass) ? note : -1;

    const auto target = rules.correctedTo[(size_t) pitchClass];

    if (rules.snap == Snap::down)
        return note - (pitchClass - target + pitchClasses) % pitchClasses;

    if (rules.snap == Snap::up)
        return note + (target - pitchClass + pitchClasses) % pitchClasses;

    return shortestMove (note, target);
}

std::array<int, NoteEngine::numPitchClasses> NoteEngine::keyboardMapping (const Rules& rules) noexcept
{
    const auto octaveStart = rules.correction == Correction::stackWhite ? 0 : middleC;
    std::array<int, numPitchClasses> mapping {};

    for (int key = 0; key < numPitchClasses; ++key)
    {
        const auto note = remap (rules, octaveStart + key);
        mapping[(size_t) key] = note < 0 ? -1 : pitchClassOf (note);
    }

    return mapping;
}

bool NoteEngine::followsChord (Source source) const noexcept
{
    return source == Source::chord && chordMask != 0;
}

std::uint16_t NoteEngine::getPitchClassMask (Source source) const noexcept
{
    if (followsChord (source))
        return chordMask;

    return currentScale != nullptr ? currentScale->mask() : (std::uint16_t) 0;
}

NoteEngine::Rules NoteEngine::rulesFor (Source source, Correction correction, Snap snap) const noexcept
{
    return Rules::make (correction, getPitchClassMask (source), followsChord (source), currentScale, snap);
}

//==============================================================================
bool NoteEngine::updateScale (int root, int scaleClass) noexcept
{
    if (root == lastRoot && scaleClass == lastScaleClass)
        return false;

    lastRoot = root;
    lastScaleClass = scaleClass;
    currentScale = isScale (root, scaleClass) ? &pitchMaps[(size_t) scaleIndex (root, scaleClass)] : nullptr;
    return true;
}

void NoteEngine::startBlock (const Settings& settings, int numSamples) noexcept
{
    output.clear();
    bypassed = false;
    chordMask = settings.chordMask;

    bool changed = false;

    if (chordMask != lastChordMask)
    {
        lastChordMask = chordMask;
        changed = true;
    }

    changed = updateScale (settings.root, settings.scaleClass) || changed;

    // The settings hold for the whole block, so every note of it is moved by the same rules.
    blockRules = rulesFor (settings.source, settings.correction, settings.snap);
    blockScope = settings.scope;

    if (changed && settings.interrupt)
        resoundHeldNotes (numSamples);
}

void NoteEngine::processBlock (const Settings& settings, int numSamples, const std::uint8_t* events, std::size_t numEventBytes)
{
    startBlock (settings, numSamples);
    handleEvents (events, numEventBytes);
}

void NoteEngine::processBypassedBlock (const std::uint8_t* events, std::size_t numEventBytes)
{
    output.clear();
    bypassed = true;
    handleEvents (events, numEventBytes);
}

void NoteEngine::handleEvents (const std::uint8_t* events, std::size_t numEventBytes)
{
    EventLayout::forEach (events, numEventBytes, [this] (const std::uint8_t* bytes, int numBytes, int position)
    {
        handleEvent (bytes, numBytes, position);
    });

    // Whatever still waits goes out at the end of the block.
    if (resoundPending)
        sendResoundedNoteOns();
}

void NoteEngine::resoundHeldNotes (int numSamples)
{
    // The new notes go one sample after the old ones' releases, but never past the
    // end of a very short block.
    noteOnPosition = std::max (0, std::min (resoundNoteOnPosition, numSamples - 1));

    // First what moves, seen against what sounds now: a pitch that some key already
    // sounds is not struck again when another key moves onto it.
    numMoves = 0;
    pitchesToStrike.reset();

    heldNotes.forEach ([this] (const NoteMapping& held)
    {
        const auto newNote = resoundedNote (held);

        if (newNote == held.outputNote)
            return;

        moves[(size_t) numMoves++] = { held.outputNote, newNote, held.channel, held.velocity };

        if (newNote >= 0 && ! heldNotes.isSounding (held.channel, newNote))
            pitchesToStrike.set ((size_t) HeldNotes::indexOf (held.channel, newNote));
    });

    if (numMoves == 0)
        return;

    heldNotes.forEach ([this] (NoteMapping& held)
    {
        const auto newNote = resoundedNote (held);

        if (newNote != held.outputNote)
            heldNotes.moveTo (held, newNote);
    });

    heldNotesChanged = true;

    // Then the releases, once per pitch that no held key sounds any more.
    std::bitset<(size_t) capacity> released;

    for (int i = 0; i < numMoves; ++i)
    {
        const auto& move = moves[(size_t) i];

        if (move.oldNote < 0 || heldNotes.isSounding (move.channel, move.oldNote))
            continue;

        const auto index = (size_t) HeldNotes::indexOf (move.channel, move.oldNote);

        if (! released.test (index))
        {
            released.set (index);
            send (statusFor (noteOffStatus, move.channel), move.oldNote, 0, 0);
        }
    }

    // The note-ons wait for the first event at or after their position.
    resoundPending = pitchesToStrike.any();

    if (resoundPending && noteOnPosition == 0)
        sendResoundedNoteOns();
}

int NoteEngine::resoundedNote (const NoteMapping& held) const noexcept
{
    // A key that went down outside the track's keys sounds as played until it is released.
    return held.corrected ? sendableOrSilent (remap (blockRules, held.inputNote)) : held.outputNote;
}

void NoteEngine::sendResoundedNoteOns()
{
    for (int i = 0; i < numMoves; ++i)
    {
        const auto& move = moves[(size_t) i];

        if (move.newNote < 0)
            continue;

        const auto index = (size_t) HeldNotes::indexOf (move.channel, move.newNote);

        // The first key to reach a pitch strikes it, with its own velocity.
        if (pitchesToStrike.test (index))
        {
            pitchesToStrike.reset (index);
            send (statusFor (noteOnStatus, move.channel), move.newNote, velocityOf (move.velocity), noteOnPosition);
        }
    }

    for (int i = 0; i < numDeferred; ++i)
        output.add (deferred[(size_t) i].bytes.data(), (int) deferred[(size_t) i].bytes.size(), noteOnPosition);

    numDeferred = 0;
    pitchesToStrike.reset();
    resoundPending = false;
}

void NoteEngine::send (std::uint8_t status, int note, std::uint8_t velocity, int samplePosition)
{
    const std::array<std::uint8_t, 3> bytes { status, (std::uint8_t) note, velocity };

    // A pitch about to be re-sounded is touched only after its note-on has gone out,
    // or a key released (or pressed again) in that very block would come first.
    if (resoundPending && samplePosition < noteOnPosition
        && pitchesToStrike.test ((size_t) HeldNotes::indexOf (channelOf (status), note)))
    {
        if (numDeferred == deferredCapacity)
            sendResoundedNoteOns();
        else
        {
            deferred[(size_t) numDeferred++] = { bytes };
            return;
        }
    }

    output.add (bytes.data(), (int) bytes.size(), samplePosition);
}

void NoteEngine::sendChange (const HeldNotes::Change& change, const std::uint8_t* noteEvent, int samplePosition)
{
    const auto channel = channelOf (noteEvent[0]);

    if (change.stopped >= 0)
    {
        if (isNoteOff (noteEvent, 3))
            send (noteEvent[0], change.stopped, MidiBytes::noteVelocity (noteEvent), samplePosition);
        else
            send (statusFor (noteOffStatus, channel), change.stopped, 0, samplePosition);
    }

    if (change.started >= 0)
        send (noteEvent[0], change.started, MidiBytes::noteVelocity (noteEvent), samplePosition);
}

void NoteEngine::forgetChannel (int channel) noexcept
{
    heldNotesChanged = heldNotes.forgetChannel (channel) || heldNotesChanged;

    if (! resoundPending)
        return;

    // Nothing held on the channel any more: what was waiting to sound there goes too.
    for (int note = 0; note < HeldNotes::numNotes; ++note)
        pitchesToStrike.reset ((size_t) HeldNotes::indexOf (channel, note));

    const auto kept = std::remove_if (deferred.begin(), deferred.begin() + numDeferred,
                                      [channel] (const DeferredNoteEvent& e) { return channelOf (e.bytes[0]) == channel; });
    numDeferred = (int) std::distance (deferred.begin(), kept);
}

void NoteEngine::handleEvent (const std::uint8_t* bytes, int numBytes, int position)
{
    if (resoundPending && position >= noteOnPosition)
        sendResoundedNoteOns();

    // Such an event goes no further: it could only leave a note hanging downstream.
    if (isBrokenNote (bytes, numBytes))
        return;

    if (isNoteOn (bytes, numBytes))
    {
        const auto note = (int) bytes[1];
        const auto channel = channelOf (bytes[0]);
        const auto corrected = blockScope.corrects (channel, note);

        // While bypassed a key sounds its own pitch, and is still counted, so its
        // release after bypass ends neither leaves a note on nor cuts one short.
        const auto newNote = bypassed || ! corrected ? note : remap (blockRules, note);

        if (! isSendable (newNote))
            return;

        const auto change = heldNotes.press (channel, note, newNote, (float) MidiBytes::noteVelocity (bytes) * velocityScale, corrected);
        heldNotesChanged = true;
        sendChange (change, bytes, position);
    }
    else if (isNoteOff (bytes, numBytes))
    {
        HeldNotes::Change change;

        if (heldNotes.release (channelOf (bytes[0]), (int) bytes[1], change))
        {
            heldNotesChanged = true;
            sendChange (change, bytes, position);
        }
    }
    else if (isPolyPressure (bytes, numBytes))
    {
        sendPolyPressure (bytes, position);
    }
    else
    {
        output.add (bytes, numBytes, position);

        // A panic must clear what the host may have lost track of; otherwise a
        // later re-sounding would bring back notes that nothing will ever release.
        if (isPanic (bytes, numBytes))
            forgetChannel (channelOf (bytes[0]));
    }
}

void NoteEngine::sendPolyPressure (const std::uint8_t* bytes, int samplePosition)
{
    // The pressure of a key belongs to the note that key sounds; a key that sounds
    // nothing (dropped, silenced, or never seen going down) has nothing to press on.
    const auto* held = heldNotes.find (channelOf (bytes[0]), (int) bytes[1]);

    if (held != nullptr && held->outputNote >= 0)
        send (bytes[0], held->outputNote, MidiBytes::noteVelocity (bytes), samplePosition);
}

bool NoteEngine::takeHeldNotesChanged() noexcept
{
    const auto changed = heldNotesChanged;
    heldNotesChanged = false;
    return changed;
}
