#include "SharedRecordWriter.h"

#include "SharedRecordReader.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include <unistd.h>

static_assert (SharedRecordWriter::publisherOffset >= offsetof (SharedScaleData, reservedTail));
static_assert (SharedRecordWriter::writerOffset + sizeof (std::uint64_t) <= sizeof (SharedScaleData));
static_assert (SharedRecordWriter::countOffset % alignof (std::uint64_t) == 0);

namespace
{
    // The bookkeeping lives in bytes that the record's layout leaves to publishers;
    // memcpy keeps the accesses free of aliasing trouble and compiles to plain moves.
    std::uint64_t loadWord (const SharedScaleData& record, std::size_t offset) noexcept
    {
        std::uint64_t value = 0;
        std::memcpy (&value, reinterpret_cast<const unsigned char*> (&record) + offset, sizeof (value));
        return value;
    }

    void storeWord (SharedScaleData& record, std::size_t offset, std::uint64_t value) noexcept
    {
        std::memcpy (reinterpret_cast<unsigned char*> (&record) + offset, &value, sizeof (value));
    }

    /** The last store of every write. A release store: neither the compiler nor the
        processor moves the stores before it past it, so a reader that sees the new
        value also sees everything stored before it. */
    void storeSequence (SharedScaleData& record, std::uint64_t value) noexcept
    {
        __atomic_store_n (&record.sequence, value, __ATOMIC_RELEASE);
    }
}

//==============================================================================
const char* publisherName (RecordPublisher publisher) noexcept
{
    switch (publisher)
    {
        case RecordPublisher::commandLine:  return "aurelin-publish";
        case RecordPublisher::conductor:    return "Aurelin Conductor";
        case RecordPublisher::none:         break;
    }

    return nullptr;
}

void RecordContent::withdrawChord() noexcept
{
    chordRoot = 0;
    chordMask = 0;
    std::memset (chordName, 0, sizeof (chordName));
}

void RecordContent::setChordName (const char* text, std::size_t length) noexcept
{
    std::memset (chordName, 0, sizeof (chordName));

    for (std::size_t i = 0; text != nullptr && i < length && i + 1 < sizeof (chordName) && text[i] != 0; ++i)
        chordName[i] = text[i];
}

void RecordContent::setCatalogueScale (int rootToUse, int scaleClassToUse) noexcept
{
    root = rootToUse;
    scaleClass = scaleClassToUse;
    scaleSet = {};
}

void RecordContent::setScaleSet (std::uint16_t set, int tonic, int libraryEntry) noexcept
{
    const auto standIn = CatalogueSets::standInFor (set);
    root = standIn.root;
    scaleClass = standIn.scaleClass;
    scaleSet = { set, tonic, libraryEntry };
}

RecordContent RecordContent::of (const SharedScaleData& record) noexcept
{
    RecordContent content;
    content.root = record.root;
    content.scaleClass = record.scaleClass;
    content.chordRoot = record.chordRoot;
    content.chordMask = record.chordMask;
    std::memcpy (content.chordName, record.chordName, sizeof (content.chordName));
    content.scaleSet = RecordScaleSet::of (record);
    return content;
}

RecordProvenance RecordProvenance::of (const SharedScaleData& record) noexcept
{
    RecordProvenance provenance;
    const auto kind = reinterpret_cast<const unsigned char*> (&record)[SharedRecordWriter::publisherOffset];

    if (kind == (unsigned char) RecordPublisher::commandLine || kind == (unsigned char) RecordPublisher::conductor)
        provenance.publisher = (RecordPublisher) kind;

    provenance.count = loadWord (record, SharedRecordWriter::countOffset);
    provenance.writer = loadWord (record, SharedRecordWriter::writerOffset);
    return provenance;
}

//==============================================================================
SharedRecordWriter::SharedRecordWriter (RecordPublisher publisherToUse, std::uint64_t writerToken) noexcept
    : publisher (publisherToUse),
      writer (writerToken != 0 ? writerToken : makeToken())
{
}

std::uint64_t SharedRecordWriter::makeToken() noexcept
{
    // The process ID tells processes apart; a per-process start value drawn from the
    // clock keeps a later process with a reused ID from repeating an old token.
    static const std::uint32_t base = (std::uint32_t) std::chrono::steady_clock::now().time_since_epoch().count();
    static std::atomic<std::uint32_t> counter { 0 };

    const auto low = base + counter.fetch_add (1, std::memory_order_relaxed) * 2654435761u;
    const auto token = ((std::uint64_t) (std::uint32_t) ::getpid() << 32) | low;
    return token != 0 ? token : 1;
}

std::uint64_t SharedRecordWriter::publish (SharedScaleData& record, const RecordContent& content) noexcept
{
    // A record from a publisher that kept no count still never goes backwards.
    const auto count = loadWord (record, countOffset);
    const auto current = SharedRecordReader::readSequence (record);
    auto next = (count > current ? count : current) + 1;

    if (next == 0)
        next = 1;   // 0 means "released"; 2^64 writes will not happen, but stay correct

    record.root = content.root;
    record.scaleClass = content.scaleClass;
    record.chordRoot = content.chordRoot;
    record.chordMask = content.chordMask;
    std::memcpy (record.chordName, content.chordName, sizeof (record.chordName));
    content.scaleSet.writeTo (record);

    reinterpret_cast<unsigned char*> (&record)[publisherOffset] = (unsigned char) publisher;
    storeWord (record, writerOffset, writer);
    storeWord (record, countOffset, next);

    storeSequence (record, next);
    lastSequence = next;
    return next;
}

void SharedRecordWriter::release (SharedScaleData& record) noexcept
{
    // The count already holds the highest sequence written, so the next publish goes
    // past every value a reader has seen, whether or not it saw this release.
    const auto current = SharedRecordReader::readSequence (record);

    if (loadWord (record, countOffset) < current)
        storeWord (record, countOffset, current);

    storeSequence (record, 0);
}

bool SharedRecordWriter::wroteLast (const SharedScaleData& record) const noexcept
{
    const auto sequence = SharedRecordReader::readSequence (record);
    const auto provenance = RecordProvenance::of (record);

    return sequence != 0 && sequence == lastSequence
        && provenance.publisher == publisher && provenance.writer == writer;
}

bool SharedRecordWriter::releaseIfLastWriter (SharedScaleData& record) noexcept
{
    if (! wroteLast (record))
        return false;

    release (record);
    return true;
}
