#pragma once

#include "RecordScaleSet.h"
#include "SharedScaleState.h"

#include <cstdint>

/** Reads the shared record by its rules, the counterpart of SharedRecordWriter: first
    `sequence`, with an acquire load that pairs with the writer's release store, so a
    reader that sees a new sequence also sees the fields written before it; then the
    other fields, one plain copy each. A write that overlaps the read may still leave
    the fields torn; the next change of `sequence` repairs that.

    Threads: any; nothing here allocates, locks or makes a system call, so the audio
    thread reads through it too.
*/
namespace SharedRecordReader
{
    inline std::uint64_t readSequence (const SharedScaleData& record) noexcept
    {
        return __atomic_load_n (&record.sequence, __ATOMIC_ACQUIRE);
    }

    /** What an instance that follows the record takes from it. */
    struct Update
    {
        std::uint64_t sequence = 0;
        std::int32_t root = 0;
        std::int32_t scaleClass = 0;
        std::uint16_t chordMask = 0;
        RecordScaleSet scaleSet;    // absent unless the record carries one that agrees with root and scaleClass
    };

    /** True, with the record's scale and chord, when its sequence differs from the
        one the caller saw last. */
    inline bool readIfNew (const SharedScaleData& record, std::uint64_t lastSequence, Update& update) noexcept
    {
        const auto sequence = readSequence (record);

        if (sequence == lastSequence)
            return false;

        update.sequence = sequence;
        update.chordMask = record.chordMask;
        update.root = record.root;
        update.scaleClass = record.scaleClass;
        update.scaleSet = RecordScaleSet::of (record);
        return true;
    }
}
