#pragma once

#include "RecordScaleSet.h"
#include "SharedScaleState.h"

#include <cstddef>
#include <cstdint>

/** Who wrote the shared record last, as its reserved bytes say. */
enum class RecordPublisher : std::uint8_t
{
    none = 0,           // nothing has published since the record was made
    commandLine = 1,    // aurelin-publish
    conductor = 2       // an Aurelin Conductor instance
};

/** The publisher's name as our tools and windows print it; null for none. */
const char* publisherName (RecordPublisher publisher) noexcept;

/** What a publisher writes: everything in the record but `sequence`. */
struct RecordContent
{
    std::int32_t root = 0;
    std::int32_t scaleClass = 1;
    std::int32_t chordRoot = 0;
    std::uint16_t chordMask = 0;
    char chordName[SharedScaleData::chordNameSize] {};

    /** A set of any kind (a library scale or one's own), or none for a catalogue
        scale; publishing a set puts its stand-in into root and scaleClass. */
    RecordScaleSet scaleSet;

    /** The catalogue scale (root, scaleClass), and no set. */
    void setCatalogueScale (int root, int scaleClass) noexcept;

    /** A set with its tonic (in the set) and library index (RecordScaleSet::noLibraryEntry
        for one's own), with its stand-in as the catalogue scale. */
    void setScaleSet (std::uint16_t set, int tonic, int libraryEntry) noexcept;

    /** The chord fields of a record that carries no chord. */
    void withdrawChord() noexcept;

    /** Copies a chord-type text (up to chordNameSize - 1 bytes, cut at a zero byte). */
    void setChordName (const char* text, std::size_t length) noexcept;

    static RecordContent of (const SharedScaleData& record) noexcept;
};

/** The bookkeeping that publishers keep in the record's reserved tail (bytes 60 and
    64-79, which readers never look at; 61-63 carry a set, see RecordScaleSet): which kind of publisher and which instance of it
    wrote last, and the running count from which every `sequence` is taken, so that a
    publish after a release (which sets `sequence` to 0) still differs from every
    value an instance may have seen before.
*/
struct RecordProvenance
{
    RecordPublisher publisher = RecordPublisher::none;
    std::uint64_t writer = 0;       // the writing instance's token; 0 for none
    std::uint64_t count = 0;        // the highest sequence ever written

    static RecordProvenance of (const SharedScaleData& record) noexcept;
};

//==============================================================================
/** Writes the shared record by its rules: every other field first, then a new
    `sequence`, taken from the running count in the reserved bytes so that it never
    repeats a value a reader may have seen; a release writes `sequence` 0 and keeps
    every other field.

    JUCE-free, for the command-line publisher and the Conductor alike. Every write is
    a run of plain loads and stores into the mapped record: no system call, no
    allocation, no lock, so the audio thread may publish. `sequence` is written with
    a release store, which keeps the compiler and the processor from moving the
    field stores after it. There is no lock between writers either: when two write at once the last
    one wins, as with any publisher of this record.

    Threads: one writer object is used by one thread at a time.
*/
class SharedRecordWriter final
{
public:
    /** publisher says who this is; writer tells this instance apart from every other
        (give 0 to have a token made, see makeToken()). */
    SharedRecordWriter (RecordPublisher publisher, std::uint64_t writer = 0) noexcept;

    /** Writes content, then the next sequence; returns that sequence. */
    std::uint64_t publish (SharedScaleData& record, const RecordContent& content) noexcept;

    /** Sets `sequence` to 0 and keeps every other field; instances that are running
        keep their scale, new ones start from their own settings. */
    static void release (SharedScaleData& record) noexcept;

    /** Releases only when this writer wrote the record last and it is not released
        already; true when it did. */
    bool releaseIfLastWriter (SharedScaleData& record) noexcept;

    /** True when the record's last write was this writer's and nothing has been
        written since (a release counts as a write). */
    bool wroteLast (const SharedScaleData& record) const noexcept;

    std::uint64_t getWriterToken() const noexcept       { return writer; }
    RecordPublisher getPublisher() const noexcept       { return publisher; }

    /** A token that differs between the instances of this process and, through the
        process ID, from those of other processes. */
    static std::uint64_t makeToken() noexcept;

    /** Offsets of the bookkeeping within the record. */
    static constexpr std::size_t publisherOffset = 60;
    static constexpr std::size_t countOffset = 64;
    static constexpr std::size_t writerOffset = 72;

private:
    RecordPublisher publisher;
    std::uint64_t writer;
    std::uint64_t lastSequence = 0;
};
