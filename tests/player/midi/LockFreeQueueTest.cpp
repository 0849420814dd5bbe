/*
 * Checks two integer ring queues and a byte ring for sysex messages purely through push and pop.
 * Neither call waits: each returns false when it can't do its work, so the tests fill a ring until
 * push fails and drain it until pop fails. One test runs a producer thread against a consumer; the
 * others stay on one thread, which makes their counts exact.
 */
#include "player/midi/CVLockFreeQueue.h"
#include "player/midi/CVLockFreeQueueExt.h"
#include "player/midi/KeyboardSysexFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
TEST(CVLockFreeQueue, FiftySlotsTakeExactlyFiftyValues)
{
    CVLockFreeQueue ring(50, -1);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(ring.push(i)) << i;
    EXPECT_FALSE(ring.push(50));

    int value = 0;
    ASSERT_TRUE(ring.pop(value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ring.push(50)); // one free slot again
    EXPECT_FALSE(ring.push(51));

    // The ring now holds 1 to 50, the last of them added after the first pop, so the order must
    // hold across a refill.
    for (int expected = 1; expected <= 50; ++expected)
    {
        ASSERT_TRUE(ring.pop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(ring.pop(value));
}

TEST(CVLockFreeQueue, MarkerIsRefusedAndEmptyPopLeavesTheOutputAlone)
{
    CVLockFreeQueue ring(50, -1);
    EXPECT_FALSE(ring.push(-1));
    // 1234 never enters the ring, so finding it unchanged shows that a failed pop writes nothing.
    int value = 1234;
    EXPECT_FALSE(ring.pop(value));
    EXPECT_EQ(value, 1234);
    EXPECT_TRUE(ring.push(-2)); // any other value travels
    ASSERT_TRUE(ring.pop(value));
    EXPECT_EQ(value, -2);
}

TEST(CVLockFreeQueueExt, FiftySlotsHoldTwelveFourIntegerRecords)
{
    constexpr int32_t marker = 1000000001;
    CVLockFreeQueueExt ring(4, 50, marker);
    // Each integer takes a slot: 12 records x 4 = 48 of 50.
    for (int32_t i = 0; i < 12; ++i)
    {
        const int32_t record[4] = {i, i + 1, i + 2, i + 3};
        EXPECT_TRUE(ring.push(record)) << i;
    }
    const int32_t thirteenth[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ring.push(thirteenth)); // only two slots remain
}

TEST(CVLockFreeQueueExt, RecordsWrapAcrossTheEndOfTheRing)
{
    constexpr int32_t marker = 1000000001;
    CVLockFreeQueueExt ring(4, 50, marker);
    int32_t out[4] = {};
    // 200 records through a 50-slot ring: starts move over every position, 50 being no
    // multiple of 4, and records split across the end.
    for (int32_t i = 0; i < 200; ++i)
    {
        // The ring is empty before each push, so no push can fail for lack of room. By i = 12, 48
        // integers have passed, and that record has two integers before the end and two after it.
        const int32_t record[4] = {i, -i, i * 3, 7};
        ASSERT_TRUE(ring.push(record)) << i;
        ASSERT_TRUE(ring.pop(out)) << i;
        EXPECT_EQ(out[0], i);
        EXPECT_EQ(out[1], -i);
        EXPECT_EQ(out[2], i * 3);
        EXPECT_EQ(out[3], 7);
    }
    EXPECT_FALSE(ring.pop(out));
}

TEST(CVLockFreeQueueExt, RecordHoldingTheMarkerIsRefusedWhole)
{
    constexpr int32_t marker = 1000000001;
    CVLockFreeQueueExt ring(4, 50, marker);
    // The marker stands third, behind two valid integers; none of the record may become readable.
    const int32_t bad[4] = {1, 2, marker, 4};
    EXPECT_FALSE(ring.push(bad));
    int32_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(ring.pop(out));
    EXPECT_EQ(out[0], 9);
    const int32_t good[4] = {1, 2, 3, 4};
    EXPECT_TRUE(ring.push(good));
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out[0], 1);
}

TEST(CVLockFreeQueueExt, OneProducerAndOneConsumerThreadKeepOrderAndContent)
{
    // Fixed workload, no timing: every record arrives whole and in order.
    constexpr int32_t marker = 1000000001;
    // The integers stay far below the marker (i ^ 0x5555 is under 131072). A refused value would
    // keep the producer retrying forever.
    constexpr int32_t count = 100000;
    CVLockFreeQueueExt ring(4, 50, marker);
    std::thread producer(
        [&ring]
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t record[4] = {i, i ^ 0x5555, -i, i + 1};
                while (!ring.push(record))
                    std::this_thread::yield();
            }
        });
    int32_t out[4];
    for (int32_t i = 0; i < count; ++i)
    {
        while (!ring.pop(out))
            std::this_thread::yield();
        ASSERT_EQ(out[0], i);
        ASSERT_EQ(out[1], i ^ 0x5555);
        ASSERT_EQ(out[2], -i);
        ASSERT_EQ(out[3], i + 1);
    }
    // The producer uses the ring on this stack, so it must end before the function returns.
    producer.join();
}

// Builds a message of the given total length, at least 2, including the F0 and F7 bytes. The mask
// keeps the body bytes below 0x80, as sysex data must be; length 7 with seed 0 gives F0 01 02 03
// 04 05 F7.
std::vector<uint8_t> sysexOfLength(int length, int seed)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    bytes.front() = 0xF0;
    for (int i = 1; i < length - 1; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((seed + i) & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

TEST(KeyboardSysexFifo, MessagesArriveWholeAcrossTheEndOfTheRing)
{
    KeyboardSysexFifo fifo;
    juce::MidiMessage out;
    // 300 messages of 7 to 300 bytes: the byte ring wraps many times.
    for (int i = 0; i < 300; ++i)
    {
        const auto bytes = sysexOfLength(7 + i, i);
        ASSERT_TRUE(fifo.push(bytes.data(), static_cast<int>(bytes.size()))) << i;
        ASSERT_TRUE(fifo.pop(out)) << i;
        ASSERT_EQ(out.getRawDataSize(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.getRawData())) << i;
    }
    EXPECT_FALSE(fifo.pop(out));
}

TEST(KeyboardSysexFifo, FullRingAndOversizedMessagesAreRefused)
{
    KeyboardSysexFifo fifo;
    const auto big = sysexOfLength(KeyboardSysexFifo::maxMessageBytes + 1, 0);
    EXPECT_FALSE(fifo.push(big.data(), static_cast<int>(big.size())));
    EXPECT_FALSE(fifo.push(big.data(), 0));

    const auto message = sysexOfLength(1000, 3);
    int stored = 0;
    while (fifo.push(message.data(), static_cast<int>(message.size())))
        ++stored;
    EXPECT_EQ(stored, KeyboardSysexFifo::capacityBytes / 1002); // 2 length bytes each
    juce::MidiMessage out;
    // Exactly the accepted messages come out, so the push that failed left no partial message
    // behind.
    for (int i = 0; i < stored; ++i)
        ASSERT_TRUE(fifo.pop(out));
    EXPECT_FALSE(fifo.pop(out));
}
} // namespace
