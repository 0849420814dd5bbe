/*
 * Drives a fixed-capacity queue of note events through its public calls and checks the order and
 * the moment of delivery. Events go in with push or pushMessage, each with an offset, and come out
 * through nextDue, which yields the front event once the asked position has reached its offset and
 * null otherwise. Delivery advances the queue, so successive calls in a test continue where the
 * last one stopped.
 */
#include "engine_framework/BoundedEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drains the queue until nextDue returns null, so a second call with the same position gives an
// empty list.
std::vector<int32_t> deliverUpTo(BoundedEventQueue& queue, int32_t position)
{
    std::vector<int32_t> notes;
    while (const auto* e = queue.nextDue(position))
        notes.push_back(e->note);
    return notes;
}
} // namespace

TEST(BoundedEventQueue, DeliversInQueueOrderUpToTheFirstLaterEvent)
{
    BoundedEventQueue queue(8);
    queue.push(60, 100, 0, 0);
    queue.push(61, 100, 0, 32);
    queue.push(62, 100, 0, 10); // queued after a later one: waits for it
    queue.push(63, 100, 0, 64);
    EXPECT_EQ(deliverUpTo(queue, 0), (std::vector<int32_t>{60}));
    EXPECT_EQ(deliverUpTo(queue, 31), (std::vector<int32_t>{}));
    // At 32 the front event 61 becomes due, and 62 with its offset of 10 follows at once because
    // it was waiting only for 61.
    EXPECT_EQ(deliverUpTo(queue, 32), (std::vector<int32_t>{61, 62}));
    EXPECT_EQ(deliverUpTo(queue, 1000), (std::vector<int32_t>{63}));
    EXPECT_EQ(deliverUpTo(queue, 1000), (std::vector<int32_t>{}));
}

TEST(BoundedEventQueue, TheLastEntryTakesEveryExcessEventAndIsNeverDelivered)
{
    constexpr int32_t capacity = 128;
    BoundedEventQueue queue(capacity);
    for (int32_t i = 0; i < capacity + 10; ++i)
        queue.push(i, 1, 0, 0);
    // One entry is kept out of the count: of 138 pushes, notes 0 to 126 are queued and 127 to 137
    // overwrite entry 127 in turn.
    EXPECT_EQ(queue.size(), capacity - 1);
    EXPECT_EQ(queue.entry(capacity - 1).note, capacity + 9); // the newest excess event
    const auto notes = deliverUpTo(queue, 0);
    ASSERT_EQ(notes.size(), static_cast<size_t>(capacity - 1));
    EXPECT_EQ(notes.front(), 0);
    EXPECT_EQ(notes.back(), capacity - 2);
}

TEST(BoundedEventQueue, ClearDropsWhatWasNotDeliveredAndResetZeroesEveryEntry)
{
    BoundedEventQueue queue(4);
    queue.push(60, 100, 3, 5);
    queue.push(61, 100, 3, 500);
    EXPECT_EQ(deliverUpTo(queue, 5), (std::vector<int32_t>{60}));
    queue.clear();
    EXPECT_EQ(queue.size(), 0);
    // Position 1000 lies past the offset 500 of the undelivered event, so null here means dropped
    // and not merely waiting.
    EXPECT_EQ(queue.nextDue(1000), nullptr);
    queue.push(62, 1, 2, 3);
    queue.reset();
    EXPECT_EQ(queue.size(), 0);
    for (int32_t i = 0; i < queue.capacity(); ++i)
    {
        const auto& e = queue.entry(i);
        // The OR of the four fields is zero only if all of them are zero.
        EXPECT_EQ(e.note | e.velocity | e.channel | e.offset, 0) << "entry " << i;
    }
}

TEST(BoundedEventQueue, HeldEventsKeepTheirOrderAndAreDueAtTheNextBlocksStart)
{
    BoundedEventQueue queue(8);
    queue.push(60, 100, 0, 0);
    queue.pushMessage(0xB0, 64, 0, 40); // a pedal release between two notes
    queue.push(60, 0, 0, 200);
    EXPECT_EQ(deliverUpTo(queue, 10), (std::vector<int32_t>{60}));
    queue.holdForNextBlock();
    ASSERT_EQ(queue.size(), 2);
    // The offsets 40 and 200 no longer count after the hold: both events come out at position 0.
    const auto* pedal = queue.nextDue(0);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->status, 0xB0);
    EXPECT_EQ(pedal->note, 64);
    const auto* off = queue.nextDue(0);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->status, 0);
    EXPECT_EQ(off->velocity, 0);
    EXPECT_EQ(queue.nextDue(1000), nullptr);
}

TEST(BoundedEventQueue, AFullQueueCountsWhatItDrops)
{
    BoundedEventQueue queue(4);
    for (int32_t i = 0; i < 10; ++i)
        queue.push(i, 1, 0, 0);
    EXPECT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.droppedCount(), 7);
}
