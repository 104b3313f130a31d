#pragma once

#include "EventBuffer.h"
#include "HeldNotes.h"
#include "KeyScope.h"
#include "PitchClassSet.h"
#include "Vocabulary.h"

#include <array>
#include <bitset>
#include <cstdint>

//==============================================================================
/** The note engine: moves every incoming note into the active pitch classes of the
    current scale or chord, remembers what it sent so that each key releases what it
    sounded, re-sounds held notes when the scale or chord changes, sends each key's
    polyphonic pressure to the note it sounds, and passes every other event through.

    A key keeps the treatment it went down with until it comes up: one outside the
    track's keys (KeyScope) sounds as played, and a change of the range or channel
    while it is held neither moves nor stops it; one inside is moved by the rules and
    re-sounded by them on a change of scale or chord (with Interrupt), even after
    the range or channel has left it.

    It knows no framework: the processor hands it plain data (the block's settings,
    with the chord it follows, and the block's events as bytes, EventLayout) and takes
    back the events it sends, in the same layout. The keyboard view asks it, through
    the same rules, where each key goes.

    Threads: setPitchMap() before processing starts; processBlock(),
    processBypassedBlock() and everything that reads the held notes or the output on
    the audio thread, where nothing here allocates, locks or blocks; the static rules
    on any thread.
*/
class NoteEngine final
{
public:
    static constexpr int numPitchClasses = PitchClassSet::size;
    static constexpr int numScales = Vocabulary::numRoots * Vocabulary::numScaleClasses;

    /** One record per key of every channel: the held notes never need more. */
    static constexpr int capacity = HeldNotes::capacity;

    /** A scale's pitch map as the catalogue has it: entry k is the pitch class to which
        pitch class k is corrected (k is in the scale when entry k is k). Entries from
        numEntries on are missing: out of the scale, and left where they are. */
    struct PitchMap
    {
        std::array<int, numPitchClasses> entries {};
        int numEntries = 0;

        /** Bit k set for every pitch class the map sends to itself. */
        std::uint16_t mask() const noexcept;
    };

    /** The settings that hold for a whole block, read once at its start. */
    struct Settings
    {
        Vocabulary::Source source = Vocabulary::defaultSource;
        Vocabulary::Correction correction = Vocabulary::defaultCorrection;
        bool interrupt = Vocabulary::defaultInterrupt;
        int root = Vocabulary::defaultRoot;
        int scaleClass = Vocabulary::defaultScaleClass;
        std::uint16_t chordMask = 0;    // the published chord's pitch classes; 0 for none
        Vocabulary::Snap snap = Vocabulary::defaultSnap;
        KeyScope scope;                 // the keys this track corrects
    };

    /** Everything a note's new number depends on. */
    struct Rules
    {
        Vocabulary::Correction correction = Vocabulary::Correction::corrective;
        std::uint16_t mask = 0;                         // the active pitch classes
        PitchClassSet::List list {};                    // ... from C upwards
        int length = 0;
        std::array<int, numPitchClasses> correctedTo {};    // where Corrective sends each pitch class
        Vocabulary::Snap snap = Vocabulary::Snap::nearest;  // ... and which way it moves there

        /** The rules for these active pitch classes. With Snap Nearest, Corrective sends
            a pitch class to the nearest active one when toNearest is set (a chord), else
            where the pitch map sends it (a missing map or entry leaves it where it is).
            With Down or Up it sends it to the nearest active one at or below, or at or
            above (none active: it stays where it is). */
        static Rules make (Vocabulary::Correction, std::uint16_t activeMask, bool toNearest, const PitchMap*,
                           Vocabulary::Snap snap = Vocabulary::Snap::nearest) noexcept;
    };

    NoteEngine();

    //==============================================================================
    /** The pitch map of (root, scaleClass); a scale without one leaves notes where they are. */
    void setPitchMap (int root, int scaleClass, const PitchMap& map) noexcept;

    /** One block: takes the settings, notices a change of scale or chord and, with
        Interrupt on, re-sounds the held notes that it moves (their releases at the
        block's start, their new notes one sample later); then remaps the block's
        events (EventLayout), in order, into getOutput(). */
    void processBlock (const Settings& settings, int numSamples, const std::uint8_t* events, std::size_t numEventBytes);

    /** A bypassed block: every key sounds its own pitch and is still counted, so that
        its release after the bypass neither leaves a note on nor cuts one short. */
    void processBypassedBlock (const std::uint8_t* events, std::size_t numEventBytes);

    /** What the last block sent, in sample order (EventLayout). */
    const EventBuffer& getOutput() const noexcept       { return output; }

    //==============================================================================
    /** The rules with the current scale and chord, for another source and correction. */
    Rules rulesFor (Vocabulary::Source source, Vocabulary::Correction correction,
                    Vocabulary::Snap snap = Vocabulary::Snap::nearest) const noexcept;

    /** The note number to send for an incoming note, or a negative number to drop it.
        The stacking and corrective moves may give numbers above 127; the engine
        treats those as dropped too. */
    static int remap (const Rules& rules, int note) noexcept;

    /** The running index of a white key counted from note 0, or -1 for a black key. */
    static int whiteKeyIndex (int note) noexcept;

    /** Where each key of one octave goes, as a pitch class, or -1 when it is dropped:
        the octave from middle C, where every key plays as the list of active pitch
        classes reads (in Stack (White), the octave from note 0, where the white keys'
        running index is their place in the octave). */
    static std::array<int, numPitchClasses> keyboardMapping (const Rules& rules) noexcept;

    /** Bit k set for every active pitch class k, for this source. */
    std::uint16_t getPitchClassMask (Vocabulary::Source source) const noexcept;

    const HeldNotes& getHeldNotes() const noexcept      { return heldNotes; }

    /** True once after every block that changed the held notes. */
    bool takeHeldNotesChanged() noexcept;

private:
    //==============================================================================
    void startBlock (const Settings& settings, int numSamples) noexcept;
    void handleEvents (const std::uint8_t* events, std::size_t numEventBytes);
    void handleEvent (const std::uint8_t* bytes, int numBytes, int samplePosition);
    bool followsChord (Vocabulary::Source source) const noexcept;
    bool updateScale (int root, int scaleClass) noexcept;
    void resoundHeldNotes (int numSamples);
    void send (std::uint8_t status, int note, std::uint8_t velocity, int samplePosition);
    void sendChange (const HeldNotes::Change& change, const std::uint8_t* noteEvent, int samplePosition);
    void sendResoundedNoteOns();
    void forgetChannel (int channel) noexcept;
    int resoundedNote (const NoteMapping& held) const noexcept;
    void sendPolyPressure (const std::uint8_t* bytes, int samplePosition);

    //==============================================================================
    std::array<PitchMap, (size_t) numScales> pitchMaps {};
    const PitchMap* currentScale = nullptr;
    int lastRoot = -1;
    int lastScaleClass = -1;
    std::uint16_t chordMask = 0;
    std::uint16_t lastChordMask = 0;

    HeldNotes heldNotes;
    Rules blockRules;
    KeyScope blockScope;
    bool bypassed = false;
    bool heldNotesChanged = true;
    EventBuffer output;

    /** A held note that moves: the note it sounded and the note it sounds now. */
    struct Move
    {
        int oldNote;
        int newNote;
        int channel;
        float velocity;
    };

    std::array<Move, (size_t) capacity> moves {};
    int numMoves = 0;

    /** A note event held back until the re-sounded note-ons have gone out. */
    struct DeferredNoteEvent
    {
        std::array<std::uint8_t, 3> bytes;
    };

    static constexpr int deferredCapacity = 2 * capacity;

    std::bitset<(size_t) capacity> pitchesToStrike;     // (channel, pitch) re-sounded at noteOnPosition
    bool resoundPending = false;
    int noteOnPosition = 0;
    std::array<DeferredNoteEvent, (size_t) deferredCapacity> deferred {};
    int numDeferred = 0;

    NoteEngine (const NoteEngine&) = delete;
    NoteEngine& operator= (const NoteEngine&) = delete;
};
