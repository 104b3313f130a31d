#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** One held note: the key that was pressed and the note that sounds for it. */
struct NoteMapping
{
    int inputNote;      // note number of the incoming note-on, 0-127
    int outputNote;     // note number sounding for it; negative while the note is silent
    int channel;        // 1-16
    float velocity;     // 7-bit velocity / 128
    bool corrected;     // the key is moved by the rules; false: it sounds as played until released
};

/** One held note as the window shows it: the key's pitch class and where it sounds. */
struct ActiveNote
{
    int inputPitchClass = 0;    // 0-11, the key that was played
    int outputPitchClass = 0;   // 0-11, or -1 while the note is silent
    bool outsideMask = false;   // the window's own mark: the key is not an active pitch class
};

//==============================================================================
/** The keys held down, one record per key (channel and note number) in the order the
    keys went down, and for every channel and output pitch how many of them sound it.

    Several keys may land on one pitch (C and C# both corrected to C, one key pressed
    again while it is held, a scale change that folds two notes together). A synth
    hears a pitch as one note: the first key to reach it strikes it, later ones join
    it, and only the last one to leave releases it. The answers of press(), release()
    and moveTo() say exactly when a pitch starts and stops sounding, so the stream
    that leaves the plug-in strictly alternates note-on and note-off per pitch.

    Fixed storage for every key of every channel: nothing here allocates, and every
    operation takes constant time except the walk over the held keys.

    Threads: the audio thread only.
*/
class HeldNotes
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;
    static constexpr int capacity = numChannels * numNotes;

    /** What a change means for the synth: a pitch that stops sounding and a pitch
        that starts, each -1 when there is none. */
    struct Change
    {
        int stopped = -1;
        int started = -1;
    };

    HeldNotes() noexcept;

    //==============================================================================
    /** A key goes down and should sound outputNote (negative: silent). A key already
        held keeps its place in the order and is counted again; if it now sounds
        elsewhere, it leaves its old pitch. */
    Change press (int channel, int inputNote, int outputNote, float velocity, bool corrected = true) noexcept;

    /** A key comes up. Returns false if that key is not held. Otherwise the key's last
        press forgets its record, and `stopped` is the pitch no held key sounds any more. */
    bool release (int channel, int inputNote, Change& change) noexcept;

    /** Moves a held key to another output note (negative: silent) without telling
        the synth; the caller compares isSounding() before and after. */
    void moveTo (NoteMapping& held, int outputNote) noexcept;

    /** Forgets every key of a channel, as a panic does. Returns true if any was held. */
    bool forgetChannel (int channel) noexcept;

    bool isSounding (int channel, int outputNote) const noexcept;

    /** The held key (channel, inputNote), or nullptr when it is not held. */
    const NoteMapping* find (int channel, int inputNote) const noexcept;

    bool isEmpty() const noexcept   { return first == none; }
    int size() const noexcept       { return count; }

    //==============================================================================
    /** Visits the held keys in the order they went down; the visitor may move them
        with moveTo() but must not press or release. */
    template <typename Visitor>
    void forEach (Visitor&& visit)
    {
        for (auto i = first; i != none; i = slots[(std::size_t) i].next)
            visit (slots[(std::size_t) i].mapping);
    }

    template <typename Visitor>
    void forEach (Visitor&& visit) const
    {
        for (auto i = first; i != none; i = slots[(std::size_t) i].next)
            visit (static_cast<const NoteMapping&> (slots[(std::size_t) i].mapping));
    }

    /** The index of a (channel, note) pair in tables of `capacity` entries. */
    static int indexOf (int channel, int note) noexcept;

private:
    static constexpr std::int16_t none = -1;

    struct Slot
    {
        NoteMapping mapping {};
        int presses = 0;
        std::int16_t previous = none, next = none;
    };

    void startSounding (int channel, int outputNote, Change& change) noexcept;
    void stopSounding (int channel, int outputNote, Change& change) noexcept;
    void unlink (int index) noexcept;

    std::array<Slot, (std::size_t) capacity> slots {};
    std::array<std::uint8_t, (std::size_t) capacity> keysOnPitch {};   // at most 128 keys share a pitch
    std::int16_t first = none, last = none;
    int count = 0;
};
