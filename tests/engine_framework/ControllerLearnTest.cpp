/*
 * Checks how parameters get tied to controllers, either directly with assign or by learning. For
 * learning, addParameter collects parameters in a list, and the next call to learn gives them all
 * to one controller and empties the list. The assignments are kept in the ControllerMap passed to
 * the constructor, so the tests look at that map's slots and changed flag as well as at the
 * learner's answers. The map is declared before the learner and so outlives it.
 */
#include "engine_framework/ControllerLearn.h"

#include "engine_framework/ControllerMap.h"
#include "tests/engine_framework/FakeKeyTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Counts occurrences instead of searching for one, so a duplicate slot would show as 2. The
// controller must be a valid row index, since it is used unchecked.
int slotsHolding(const ControllerMap& map, int32_t controller, int32_t parameter)
{
    const auto& slots = map.parametersOfController[static_cast<size_t>(controller)];
    return static_cast<int>(std::count(slots.begin(), slots.end(), parameter));
}
} // namespace

TEST(ControllerLearn, TheNextControllerTakesEveryListedParameterAndEndsLearning)
{
    ControllerMap map(FakeKeyTable::controllerLayout());
    ControllerLearn learn(map, 16);
    EXPECT_FALSE(learn.learn(7)); // not learning: nothing assigned
    EXPECT_EQ(learn.assignedController(3), ControllerMap::none);

    learn.addParameter(3);
    learn.addParameter(20);
    EXPECT_TRUE(learn.isLearning());
    EXPECT_EQ(learn.count(), 2);
    EXPECT_TRUE(learn.learn(7));
    EXPECT_FALSE(learn.isLearning());
    EXPECT_EQ(learn.count(), 0);
    // The list entry is zeroed too, not just left behind a count of 0.
    EXPECT_EQ(learn.entry(0), 0);
    EXPECT_EQ(learn.assignedController(3), 7);
    EXPECT_EQ(learn.assignedController(20), 7);
    EXPECT_TRUE(map.changed);
    EXPECT_FALSE(learn.learn(8));
    EXPECT_EQ(learn.assignedController(3), 7);
}

TEST(ControllerLearn, TheListCountsToOneBelowItsSize)
{
    ControllerMap map(FakeKeyTable::controllerLayout());
    ControllerLearn learn(map, 16);
    // Parameters 0 to 14 fill the counted part; 15 to 19 are then written over one another in
    // entry 15, which leaves 19.
    for (int32_t i = 0; i < 20; ++i)
        learn.addParameter(i);
    EXPECT_EQ(learn.count(), 15);
    EXPECT_EQ(learn.entry(14), 14);
    EXPECT_EQ(learn.entry(15), 19); // every excess parameter lands here, beyond the count
    learn.learn(1);
    EXPECT_EQ(learn.assignedController(14), 1);
    EXPECT_EQ(learn.assignedController(15), ControllerMap::none);
    EXPECT_EQ(learn.assignedController(19), ControllerMap::none);
}

TEST(ControllerLearn, AssigningMovesAParameterOutOfItsFormerControllersSlot)
{
    ControllerMap map(FakeKeyTable::controllerLayout());
    ControllerLearn learn(map, 16);
    learn.assign(5, 10);
    learn.assign(5, 11);
    // The former controller's row must give the parameter up, or both controllers would hold it.
    EXPECT_EQ(slotsHolding(map, 10, 5), 0);
    EXPECT_EQ(slotsHolding(map, 11, 5), 1);
    learn.assign(5, ControllerMap::controllerCount); // out of range: only removes
    EXPECT_EQ(slotsHolding(map, 11, 5), 0);
    EXPECT_EQ(learn.assignedController(5), ControllerMap::none);

    // The assignments above may have set the flag, so it is lowered to make it speak for the next
    // two calls alone.
    map.changed = false;
    learn.assign(map.getParameterCount(), 3); // index out of range: nothing
    learn.assign(-1, 3);
    EXPECT_FALSE(map.changed);
    EXPECT_EQ(learn.assignedController(-1), ControllerMap::none);
}

TEST(ControllerLearn, ClearingAControllerFreesItsParameters)
{
    ControllerMap map(FakeKeyTable::controllerLayout());
    ControllerLearn learn(map, 16);
    learn.assign(1, 20);
    learn.assign(2, 20);
    learn.assign(3, 21);
    // Parameters 1 and 2 share controller 20 and both lose it, while 3 on controller 21 stays
    // until clearAll.
    learn.clearController(20);
    EXPECT_EQ(learn.assignedController(1), ControllerMap::none);
    EXPECT_EQ(learn.assignedController(2), ControllerMap::none);
    EXPECT_EQ(learn.assignedController(3), 21);
    learn.clearAll();
    EXPECT_EQ(learn.assignedController(3), ControllerMap::none);
    EXPECT_EQ(slotsHolding(map, 21, 3), 0);
}
