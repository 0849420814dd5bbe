/*
 * Checks a program load that is requested in one place and carried out later in another. After
 * arm, the next positionMoved turns the armed state into a pending one, and runPending then calls
 * the load function once and returns true. A move without arm, or after disarm, leaves nothing to
 * run.
 */
#include "engine_framework/DeferredProgramChange.h"

#include <gtest/gtest.h>

TEST(DeferredProgramChange, OnlyAnArmedMoveMakesTheLoadDue)
{
    int loads = 0;
    // The lambda holds a reference to loads, so the counter is declared first and outlives the
    // object.
    DeferredProgramChange change([&] { ++loads; });
    change.positionMoved(); // an editor's move: no load asked for
    EXPECT_FALSE(change.isPending());
    EXPECT_FALSE(change.runPending());

    change.arm();
    EXPECT_TRUE(change.isArmed());
    change.positionMoved();
    EXPECT_FALSE(change.isArmed());
    EXPECT_TRUE(change.isPending());
    EXPECT_EQ(loads, 0); // nothing runs where the position moved
    EXPECT_TRUE(change.runPending());
    EXPECT_EQ(loads, 1);
    // The pending state was used up by the run above, so the load is not repeated.
    EXPECT_FALSE(change.runPending());
    EXPECT_EQ(loads, 1);
}

TEST(DeferredProgramChange, DisarmingCancelsTheMove)
{
    int loads = 0;
    DeferredProgramChange change([&] { ++loads; });
    change.arm();
    change.disarm();
    change.positionMoved();
    EXPECT_FALSE(change.runPending());
    EXPECT_EQ(loads, 0);
}

TEST(DeferredProgramChange, WithoutAMessageLoopNothingPolls)
{
    int loads = 0;
    DeferredProgramChange change([&] { ++loads; });
    change.startPolling(1);
    change.arm();
    change.positionMoved();
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(change.isPending());
    change.stopPolling();
}

TEST(DeferredProgramChange, MenuPositions)
{
    struct Case
    {
        int32_t number, count;
        float position;
    };
    // The number is limited to count - 1 and divided by count: 127 of 4 becomes 3 / 4 = 0.75, and
    // 5 of 1 becomes 0 / 1 = 0.
    const Case cases[] = {
        {0, 4, 0.0f},    {1, 4, 0.25f}, {3, 4, 0.75f}, {4, 4, 0.75f},
        {127, 4, 0.75f}, {0, 1, 0.0f},  {5, 1, 0.0f},  {2, 3, 2.0f / 3.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeferredProgramChange::menuPosition(c.number, c.count), c.position)
            << c.number << " of " << c.count;
}
