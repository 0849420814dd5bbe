/*
 * Tests the ring that carries note events from posting threads to the audio side, first on its own
 * and then through the synth. Up to 64 events wait in order until they are popped, or until a
 * rendered block drains them. When it is full, post refuses the new event and leaves the waiting
 * ones untouched.
 */
#include "engines/dovrel/synth/DovrelNoteRing.h"
#include "tests/engines/dovrel/synth/DovrelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace dovrel
{

namespace
{
TEST(DovrelNoteRing, FullRingDropsTheNewestAndKeepsThePending)
{
    DovrelNoteRing ring;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(ring.post(21 + i, i));
    EXPECT_EQ(ring.pending(), 64);
    EXPECT_FALSE(ring.post(100, 1)); // the 65th is refused
    EXPECT_EQ(ring.pending(), 64);
    for (int i = 0; i < 64; ++i)
    {
        int32_t code = 0;
        int32_t value = 0;
        ASSERT_TRUE(ring.pop(code, value));
        EXPECT_EQ(code, 21 + i);
        EXPECT_EQ(value, i);
    }
    int32_t code = 0;
    int32_t value = 0;
    EXPECT_FALSE(ring.pop(code, value));
    EXPECT_TRUE(ring.post(5, 5)); // room again
}

TEST(DovrelNoteRing, TwoProducersLoseNothingThatFits)
{
    // Each producer posts 32 distinct codes; the consumer drains concurrently.
    for (int round = 0; round < 50; ++round)
    {
        // A fresh ring each round, with 64 posts in total, can never be over its capacity.
        DovrelNoteRing ring;
        std::vector<int32_t> seen;
        std::thread a(
            [&]
            {
                for (int i = 0; i < 32; ++i)
                    while (!ring.post(i + 1, 0))
                    {
                    }
            });
        std::thread b(
            [&]
            {
                // Negative codes mark this producer, so the consumer can tell the two streams
                // apart.
                for (int i = 0; i < 32; ++i)
                    while (!ring.post(-(i + 1), 0))
                    {
                    }
            });
        // Ends only once all 64 events have arrived, so a lost one shows as a hang here.
        while (seen.size() < 64)
        {
            int32_t code = 0;
            int32_t value = 0;
            if (ring.pop(code, value))
                seen.push_back(code);
        }
        a.join();
        b.join();
        std::vector<int32_t> positive;
        std::vector<int32_t> negative;
        for (int32_t c : seen)
            (c > 0 ? positive : negative).push_back(c);
        ASSERT_EQ(positive.size(), 32u);
        ASSERT_EQ(negative.size(), 32u);
        // Each producer's events arrive in its own order.
        EXPECT_TRUE(std::is_sorted(positive.begin(), positive.end()));
        // This producer counts down from -1 to -32, hence the descending order.
        EXPECT_TRUE(std::is_sorted(negative.begin(), negative.end(), std::greater<int32_t>()));
    }
}

TEST(DovrelNoteRing, SixtyFifthNoteDoesNotWipeThePendingNotes)
{
    auto synth = dovrel_test::makeSynth();
    synth->setVoiceCount(32);
    // Even steps press keys 40 to 71, odd steps send a release for key -1000, which together fill
    // all 64 slots. Nothing may render before the next post, or the ring would have room again.
    for (int i = 0; i < 64; ++i)
        synth->noteEvent(i % 2 == 0 ? 40 + i / 2 : -1000, i % 2 == 0 ? 100 : 0);
    EXPECT_FALSE(synth->noteEvent(100, 100));
    dovrel_test::render(*synth, 32, 32); // one block drains the ring
    EXPECT_EQ(synth->voicePool().ring().pending(), 0);
    // 32 note-ons survived (the note-offs were for a key that is not held).
    EXPECT_EQ(synth->voicePool().manager().group(0).getHeldCount(), 32);
}
} // namespace
} // namespace dovrel
