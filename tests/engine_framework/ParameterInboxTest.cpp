/*
 * Exercises how parameter changes reach the audio side: an inbox that keeps the newest value
 * posted for each index until a take hands it over, and a guard that answers whether the calling
 * thread may change the state. The inbox is checked on one thread first, then with one thread
 * posting while another takes. The guard is checked through a render and through nested exclusive
 * sections.
 */
#include "engine_framework/ParameterInbox.h"
#include "engine_framework/RenderGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

TEST(ParameterInbox, TakesTheNewestValueOfEachIndexOnceInIndexOrder)
{
    ParameterInbox inbox(130);
    // With 130 entries the valid indices are 0 to 129, so both neighbours are refused, and so is a
    // NaN at a valid index.
    EXPECT_FALSE(inbox.post(-1, 0.5f));
    EXPECT_FALSE(inbox.post(130, 0.5f));
    EXPECT_FALSE(inbox.post(3, std::numeric_limits<float>::quiet_NaN()));
    // Posted out of order and with index 3 twice, so the expected list can come only from index
    // order and overwriting, not from posting order.
    inbox.post(129, 0.1f);
    inbox.post(3, 0.2f);
    inbox.post(3, 0.3f);
    inbox.post(64, 0.4f);
    float v = 0.0f;
    ASSERT_TRUE(inbox.pendingValue(3, v));
    EXPECT_FLOAT_EQ(v, 0.3f);
    EXPECT_FALSE(inbox.pendingValue(4, v));

    std::vector<std::pair<int32_t, float>> taken;
    inbox.take([&](int32_t i, float value) { taken.emplace_back(i, value); });
    const std::vector<std::pair<int32_t, float>> expected{{3, 0.3f}, {64, 0.4f}, {129, 0.1f}};
    EXPECT_EQ(taken, expected);
    EXPECT_FALSE(inbox.hasPending());
    taken.clear();
    inbox.take([&](int32_t i, float value) { taken.emplace_back(i, value); });
    EXPECT_TRUE(taken.empty());

    inbox.post(7, 1.0f);
    inbox.discard();
    EXPECT_FALSE(inbox.pendingValue(7, v));
}

TEST(ParameterInbox, AKnobTurnedOnAnotherThreadWhileTheRenderTakesLandsOnItsLastPosition)
{
    // One thread turns eight knobs up to 1.0, the other keeps taking: whatever was taken
    // last for each knob, after the turning thread has finished and a final take, is 1.0.
    ParameterInbox inbox(8);
    std::vector<float> applied(8, -1.0f);
    std::atomic<bool> done{false};
    std::thread turner(
        [&]
        {
            for (int step = 0; step <= 20000; ++step)
                for (int32_t k = 0; k < 8; ++k)
                    inbox.post(k, static_cast<float>(step) / 20000.0f);
            done = true;
        });
    while (!done)
        inbox.take([&](int32_t i, float value) { applied[static_cast<size_t>(i)] = value; });
    turner.join();
    // Needed because the turner may post its last values after the loop's last take and before the
    // loop sees done.
    inbox.take([&](int32_t i, float value) { applied[static_cast<size_t>(i)] = value; });
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(applied[static_cast<size_t>(k)], 1.0f) << "knob " << k;
}

TEST(RenderGuard, TheThreadThatOwnsTheStateMayChangeItAndAnOuterSectionRunsItsOpening)
{
    RenderGuard guard;
    int openings = 0;
    // The opening gets the counter as a plain pointer; it must still be 1 after the inner section,
    // which opens nothing again.
    guard.setSectionOpening([](void* count) { ++*static_cast<int*>(count); }, &openings);
    EXPECT_FALSE(guard.mayChangeHere());
    EXPECT_FALSE(guard.isAudioRunning());
    ASSERT_TRUE(guard.enterRender());
    EXPECT_TRUE(guard.mayChangeHere());
    EXPECT_TRUE(guard.isAudioRunning());
    // Asked from a second thread while this one is inside the render, so the answer depends on the
    // caller and not just on the guard being held.
    std::atomic<bool> otherMay{true};
    std::thread other([&] { otherMay = guard.mayChangeHere(); });
    other.join();
    EXPECT_FALSE(otherMay.load());
    guard.leaveRender();
    EXPECT_FALSE(guard.mayChangeHere());
    {
        const RenderGuard::ExclusiveSection outer(guard);
        EXPECT_TRUE(guard.mayChangeHere());
        const RenderGuard::ExclusiveSection inner(guard);
        EXPECT_EQ(openings, 1);
    }
    EXPECT_FALSE(guard.mayChangeHere());
}
