/*
 * Each key held (channel, input note) owns the slot at indexOf, which stores its mapping and press
 * count; held slots are chained through previous/next indices in the order they went down, with
 * first and last as the ends. Apart from that, keysOnPitch counts, per channel and output note,
 * how many held keys sound it. press() and release() update both, and report a Change only when a
 * pitch's count goes from zero to one or from one to zero. unlink() takes a slot out of the chain,
 * and forgetChannel() wipes a whole channel without reporting anything.
 */
#include "HeldNotes.h"

#include <algorithm>

namespace
{
    constexpr bool isNote (int note) noexcept    { return note >= 0 && note < HeldNotes::numNotes; }
}

HeldNotes::HeldNotes() noexcept = default;

int HeldNotes::indexOf (int channel, int note) noexcept
{
    // Out-of-range input is clamped, not rejected: channel 0 lands in channel 1's row and note 200
    // in note 127's. For example, channel 2, note 60 gives 1 * 128 + 60 = 188.
    return (std::clamp (channel, 1, numChannels) - 1) * numNotes + std::clamp (note, 0, numNotes - 1);
}

bool HeldNotes::isSounding (int channel, int outputNote) const noexcept
{
    return isNote (outputNote) && keysOnPitch[(std::size_t) indexOf (channel, outputNote)] != 0;
}

void HeldNotes::startSounding (int channel, int outputNote, Change& change) noexcept
{
    if (! isNote (outputNote))
        return;

    // Post-increment: only the key that takes the count from 0 to 1 reports the pitch as started.
    if (keysOnPitch[(std::size_t) indexOf (channel, outputNote)]++ == 0)
        change.started = outputNote;
}

void HeldNotes::stopSounding (int channel, int outputNote, Change& change) noexcept
{
    if (! isNote (outputNote))
        return;

    auto& keys = keysOnPitch[(std::size_t) indexOf (channel, outputNote)];

    // The keys > 0 guard stops an unmatched stop from wrapping the unsigned count round to 255.
    if (keys > 0 && --keys == 0)
        change.stopped = outputNote;
}

const NoteMapping* HeldNotes::find (int channel, int inputNote) const noexcept
{
    if (! isNote (inputNote) || channel < 1 || channel > numChannels)
        return nullptr;

    const auto& slot = slots[(std::size_t) indexOf (channel, inputNote)];
    return slot.presses > 0 ? &slot.mapping : nullptr;
}

HeldNotes::Change HeldNotes::press (int channel, int inputNote, int outputNote, float velocity, bool corrected) noexcept
{
    Change change;
    const auto index = indexOf (channel, inputNote);
    auto& slot = slots[(std::size_t) index];

    // A held key pressed again stays where it is in the order. Each of its presses will need its
    // own release.
    if (slot.presses > 0)
    {
        ++slot.presses;

        // The latest press decides how the key is treated from now on.
        slot.mapping.corrected = corrected;

        // Same pitch as before: the extra press is counted, but the synth hears nothing new.
        if (slot.mapping.outputNote == outputNote)
            return change;

        // The new press sounds where the key goes now; the old pitch goes quiet
        // unless another key still holds it.
        stopSounding (slot.mapping.channel, slot.mapping.outputNote, change);
        slot.mapping.outputNote = outputNote;
        slot.mapping.velocity = velocity;
        startSounding (slot.mapping.channel, outputNote, change);
        return change;
    }

    // The channel is stored clamped, so later stop and start calls use the same row as indexOf.
    slot.mapping = { inputNote, outputNote, std::clamp (channel, 1, numChannels), velocity, corrected };
    slot.presses = 1;
    // A new key is appended at the tail, which keeps forEach in press order.
    slot.previous = last;
    slot.next = none;

    if (last != none)
        slots[(std::size_t) last].next = (std::int16_t) index;
    else
        first = (std::int16_t) index;

    last = (std::int16_t) index;
    ++count;

    startSounding (slot.mapping.channel, outputNote, change);
    return change;
}

bool HeldNotes::release (int channel, int inputNote, Change& change) noexcept
{
    if (! isNote (inputNote) || channel < 1 || channel > numChannels)
        return false;

    const auto index = indexOf (channel, inputNote);
    auto& slot = slots[(std::size_t) index];

    if (slot.presses == 0)
        return false;

    // Only the last outstanding press lets go of the key's pitch.
    if (--slot.presses > 0)
        return true;

    stopSounding (slot.mapping.channel, slot.mapping.outputNote, change);
    unlink (index);
    return true;
}

void HeldNotes::moveTo (NoteMapping& held, int outputNote) noexcept
{
    // The Change is dropped here; moveTo's caller finds out what happened by comparing
    // isSounding().
    Change ignored;
    stopSounding (held.channel, held.outputNote, ignored);
    held.outputNote = outputNote;
    startSounding (held.channel, outputNote, ignored);
}

bool HeldNotes::forgetChannel (int channel) noexcept
{
    if (channel < 1 || channel > numChannels)
        return false;

    auto forgotAny = false;

    for (int note = 0; note < numNotes; ++note)
    {
        const auto index = indexOf (channel, note);
        // The pitch counts are zeroed with no Change, so no note-off is reported for them.
        keysOnPitch[(std::size_t) index] = 0;

        if (slots[(std::size_t) index].presses > 0)
        {
            unlink (index);
            forgotAny = true;
        }
    }

    return forgotAny;
}

void HeldNotes::unlink (int index) noexcept
{
    auto& slot = slots[(std::size_t) index];
    // presses is cleared first, so find() and press() treat the slot as free from now on.
    slot.presses = 0;

    if (slot.previous != none)
        slots[(std::size_t) slot.previous].next = slot.next;
    else
        first = slot.next;

    if (slot.next != none)
        slots[(std::size_t) slot.next].previous = slot.previous;
    else
        last = slot.previous;

    slot.previous = slot.next = none;
    --count;
}
