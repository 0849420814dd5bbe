/*
 * Checks the reading and writing of tagged records through a stream object that works on a
 * separately opened file. A record is a four-byte tag, a two-byte length with the high byte first,
 * and the payload. For writing, a test attaches the file, sets tag and payload, then calls
 * writeChunk; for reading it attaches, calls readChunk and may parse the payload with readInt.
 * Failures come back as negative codes that differ by cause.
 */
#include "engine_framework/ChunkStream.h"
#include "engine_framework/CWinFileIO.h"
#include "tests/engine_framework/FrameworkTestStore.h"

#include <gtest/gtest.h>

namespace
{
// Puts the bytes on disk and opens them for reading. The caller keeps the returned pointer while a
// stream is attached, because attach is handed just the raw pointer.
std::unique_ptr<CWinFileIO> openBytes(const FrameworkTestStore& store,
                                      const std::vector<uint8_t>& bytes)
{
    store.writeBytes("records.dat", bytes);
    auto file = CWinFileIO::create(store.paths());
    EXPECT_EQ(file->openInInstallFolder("records.dat", "rb"), 0);
    return file;
}
} // namespace

TEST(ChunkStream, WritesTagBigEndianLengthAndPayload)
{
    FrameworkTestStore store;
    auto file = CWinFileIO::create(store.paths());
    ASSERT_EQ(file->openInInstallFolder("records.dat", "wb"), 0);
    ChunkStream stream;
    EXPECT_EQ(stream.attach(file.get()), 0);
    EXPECT_EQ(stream.setTag("NBBK"), 0);
    EXPECT_EQ(stream.setPayload(2, "02"), 0);
    EXPECT_EQ(stream.writeChunk(), 0);
    // 300 does not fit in one byte, so both length bytes are non-zero and a swapped order would
    // show.
    const std::string big(300, 'x');
    stream.setTag("BANK");
    EXPECT_EQ(stream.setPayload(big.size(), big.c_str()), 0);
    EXPECT_EQ(stream.writeChunk(), 0);
    EXPECT_EQ(file->close(), 0);

    auto expected = bankRecord("NBBK", "02");
    EXPECT_EQ(expected, std::vector<uint8_t>({'N', 'B', 'B', 'K', 0x00, 0x02, '0', '2'}));
    const auto second = bankRecord("BANK", big);
    EXPECT_EQ(second[4], 0x01); // 300 = 0x012C, high byte first
    EXPECT_EQ(second[5], 0x2C);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(store.readBytes("records.dat"), expected);
}

TEST(ChunkStream, RefusesWhatDoesNotFit)
{
    ChunkStream stream;
    EXPECT_EQ(stream.setTag(nullptr), -1);
    EXPECT_EQ(stream.setPayload(1, nullptr), -1);
    // One byte over the largest accepted payload of 512.
    const std::string tooLong(513, 'x');
    EXPECT_EQ(stream.setPayload(2, "ok"), 0);
    EXPECT_EQ(stream.setPayload(tooLong.size(), tooLong.c_str()), -6);
    EXPECT_STREQ(stream.getPayload(), "ok"); // not taken
    EXPECT_EQ(stream.attach(nullptr), -1);
    // Without an attached file both directions give -1; the closed file below gives -2 for reading
    // and -3 for writing instead.
    EXPECT_EQ(stream.readChunk("NBBK"), -1);
    EXPECT_EQ(stream.writeChunk(), -1);

    FrameworkTestStore store;
    auto closed = CWinFileIO::create(store.paths());
    EXPECT_EQ(stream.attach(closed.get()), -8);
    EXPECT_EQ(stream.readChunk("NBBK"), -2);
    EXPECT_EQ(stream.writeChunk(), -3);
}

TEST(ChunkStream, ReadsOnlyWhatTheBufferHolds)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
    };
    const std::string max(512, 'm');
    std::vector<uint8_t> overLong = {'B', 'A', 'N', 'K', 0x02, 0x01}; // 513 announced
    // All 513 announced bytes are present, so the refusal comes from the length and not from a
    // truncated file.
    overLong.resize(overLong.size() + 513, 'o');
    const Case cases[] = {
        {"complete", bankRecord("NBBK", "02"), 0},
        {"largest payload", bankRecord("BANK", max), 0},
        {"over 512 bytes", overLong, -2},
        {"length 65535", {'B', 'A', 'N', 'K', 0xFF, 0xFF, 'x'}, -2},
        {"zero length", {'N', 'B', 'B', 'K', 0, 0}, -2},
        {"truncated tag", {'N', 'B'}, -2},
        {"truncated length", {'N', 'B', 'B', 'K', 0}, -2},
        {"truncated payload", {'N', 'B', 'B', 'K', 0, 4, '1'}, -2},
    };
    FrameworkTestStore store;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto file = openBytes(store, c.bytes);
        ChunkStream stream;
        stream.attach(file.get());
        // The two BANK records that fit or overflow are read with the tag NBBK as well, and the
        // largest payload still gives 0: a differing tag is no error here.
        EXPECT_EQ(stream.readChunk("NBBK"), c.result);
        file->close();
    }
}

TEST(ChunkStream, CountsParseLikeDecimalText)
{
    struct Case
    {
        const char* payload;
        int32_t expected;
    };
    const Case cases[] = {{"02", 2}, {"123", 123}, {"  7x", 7}, {"-3", -3}, {"ab", 99}};
    FrameworkTestStore store;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.payload);
        auto file = openBytes(store, bankRecord("NBPR", c.payload));
        ChunkStream stream;
        stream.attach(file.get());
        ASSERT_EQ(stream.readChunk("NBPR"), 0);
        // The start value shows whether readInt stored anything: for "ab" it returns 0 yet leaves
        // 99 in place, so the result alone does not tell that a number was found.
        int32_t n = 99;
        EXPECT_EQ(stream.readInt(n), 0);
        EXPECT_EQ(n, c.expected);
        file->close();
    }
}
