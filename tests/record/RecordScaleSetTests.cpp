// A set of any kind in the record's bytes 61 to 63, and the rule by which a reader
// takes it only where it agrees with the catalogue scale beside it.

#include "RecordScaleSet.h"
#include "SharedRecordReader.h"
#include "SharedRecordWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    constexpr std::uint16_t aMinorPentatonic = (1u << 9) | (1u << 0) | (1u << 2) | (1u << 4) | (1u << 7);

    /** A record as this program creates it. */
    SharedScaleData freshRecord()
    {
        SharedScaleData record {};
        record.reservedWord = SharedScaleData::reservedWordOnCreation;
        return record;
    }

    unsigned char* bytesOf (SharedScaleData& record)
    {
        return reinterpret_cast<unsigned char*> (&record);
    }
}

TEST (RecordScaleSet, PublishingASetWritesItsStandInAndTheThreeBytes)
{
    auto record = freshRecord();
    RecordContent content;
    content.setScaleSet (aMinorPentatonic, 9, 21);

    SharedRecordWriter writer (RecordPublisher::commandLine, 42);
    writer.publish (record, content);

    // C acoustic holds A C D E G with the fewest notes besides (ties: lowest class).
    EXPECT_EQ (record.root, 0);
    EXPECT_EQ (record.scaleClass, 0);
    EXPECT_EQ (bytesOf (record)[61], 0x95);             // C D E G: bits 0 2 4 7
    EXPECT_EQ (bytesOf (record)[62], 0x92);             // A (bit 9 = 8 + 1), tonic 9 above
    EXPECT_EQ (bytesOf (record)[63], 22);               // library index 21, plus one
    EXPECT_EQ (bytesOf (record)[60], (unsigned char) RecordPublisher::commandLine);
    EXPECT_EQ (record.reservedWord, SharedScaleData::reservedWordOnCreation);

    SharedRecordReader::Update update;
    ASSERT_TRUE (SharedRecordReader::readIfNew (record, 0, update));
    EXPECT_EQ (update.scaleSet, (RecordScaleSet { aMinorPentatonic, 9, 21 }));
    EXPECT_EQ (RecordContent::of (record).scaleSet, update.scaleSet);

    // A catalogue scale or a chord from the same content clears the three bytes.
    content.setCatalogueScale (2, 1);
    writer.publish (record, content);
    EXPECT_EQ (bytesOf (record)[61] | bytesOf (record)[62] | bytesOf (record)[63], 0);
    ASSERT_TRUE (SharedRecordReader::readIfNew (record, 1, update));
    EXPECT_FALSE (update.scaleSet.isPresent());
    EXPECT_EQ (update.root, 2);
}

TEST (RecordScaleSet, BytesThatDoNotAgreeWithTheRecordAreReadAsToday)
{
    struct Case
    {
        const char* what;
        unsigned char low, highAndTonic, library;
        std::int32_t root, scaleClass;
        bool taken;
    };

    // A minor pentatonic as the bytes 0x95 0x92 carry it; its stand-in is C acoustic.
    const Case cases[]
    {
        { "the set with its stand-in",                        0x95, 0x92, 22, 0, 0, true },
        { "a set of one's own (no library entry)",            0x95, 0x92, 0, 0, 0, true },
        { "an older publisher: zeros",                        0x00, 0x00, 0, 0, 0, false },
        { "an older publisher's C diatonic beside stale bytes", 0x95, 0x92, 22, 0, 1, false },
        { "a stand-in with the wrong root",                   0x95, 0x92, 22, 7, 0, false },
        { "a tonic above B",                                  0x95, 0xc2, 22, 0, 0, false },
        { "a tonic outside the set (B)",                      0x95, 0xb2, 22, 0, 0, false },
        { "no pitch class, but a tonic and an entry",         0x00, 0x90, 22, 0, 1, false },
        { "root and class far outside the catalogue",         0x95, 0x92, 22, -5, 99, false },
    };

    for (const auto& c : cases)
    {
        auto record = freshRecord();
        record.root = c.root;
        record.scaleClass = c.scaleClass;
        record.sequence = 5;
        bytesOf (record)[61] = c.low;
        bytesOf (record)[62] = c.highAndTonic;
        bytesOf (record)[63] = c.library;

        SharedRecordReader::Update update;
        ASSERT_TRUE (SharedRecordReader::readIfNew (record, 4, update)) << c.what;
        EXPECT_EQ (update.scaleSet.isPresent(), c.taken) << c.what;
        EXPECT_EQ (update.root, c.root) << c.what;
        EXPECT_EQ (update.scaleClass, c.scaleClass) << c.what;

        if (c.taken)
        {
            EXPECT_EQ (update.scaleSet.set, aMinorPentatonic) << c.what;
        }

        // Without a new sequence nothing is read at all.
        EXPECT_FALSE (SharedRecordReader::readIfNew (record, 5, update)) << c.what;
    }
}

TEST (RecordScaleSet, WritingLeavesEveryOtherReservedByteAsItIs)
{
    auto record = freshRecord();
    std::memset (bytesOf (record) + 64, 0xab, 16);
    bytesOf (record)[60] = 7;

    RecordScaleSet { 0x0fff, 11, -1 }.writeTo (record);

    EXPECT_EQ (bytesOf (record)[60], 7);
    EXPECT_EQ (bytesOf (record)[61], 0xff);
    EXPECT_EQ (bytesOf (record)[62], 0xbf);
    EXPECT_EQ (bytesOf (record)[63], 0);

    for (int offset = 64; offset < 80; ++offset)
        EXPECT_EQ (bytesOf (record)[offset], 0xab) << offset;

    EXPECT_EQ (RecordScaleSet::rawOf (record), (RecordScaleSet { 0x0fff, 11, -1 }));
}
