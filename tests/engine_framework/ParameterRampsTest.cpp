/*
 * Drives parameter ramps by hand: a test sets targets, then calls step, which runs one update and
 * returns the controller and value pairs it applied. The tests follow a ramp from its start to its
 * target and check how entries are counted, reused and limited.
 */
#include "engine_framework/ParameterRamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Step
{
    int32_t controller;
    float value;
};

std::vector<Step> step(ParameterRamps& ramps)
{
    std::vector<Step> applied;
    ramps.update([&](int32_t c, float v) { applied.push_back({c, v}); });
    return applied;
}
} // namespace

TEST(ParameterRamps, CoefficientsAreThoseOf44100Hz)
{
    ParameterRamps ramps(128, 128);
    ramps.reset();
    EXPECT_NEAR(ramps.getFastFactor(), 0.0224206f, 1e-6f);
    EXPECT_NEAR(ramps.getSlowFactor(), 0.0028305f, 1e-6f);
    EXPECT_EQ(ramps.getInUse(), 0);
}

TEST(ParameterRamps, ARampMovesFastWhileFarAndArrivesExactly)
{
    ParameterRamps ramps(128, 128);
    ramps.reset();
    // A controller's first target is also its starting value. The second call then gives it a
    // distance of 1.0 to cover, so the first step below is 1.0 times the fast factor.
    ramps.setTarget(7, 0.0f); // starts where it stands
    ramps.setTarget(7, 1.0f);
    EXPECT_EQ(ramps.getInUse(), 1);
    auto applied = step(ramps);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].controller, 7);
    EXPECT_FLOAT_EQ(applied[0].value, ramps.getFastFactor());

    float last = applied[0].value;
    int steps = 1;
    // The bound keeps a ramp that never arrives from hanging the test; an empty update is the sign
    // that the entry was freed.
    for (; steps < 100000; ++steps)
    {
        applied = step(ramps);
        if (applied.empty())
            break;
        EXPECT_GE(applied[0].value, last); // monotonic towards the target
        last = applied[0].value;
    }
    EXPECT_EQ(last, 1.0f); // the last step lands on the target and frees the ramp
    // 1 - 0.2 at the fast rate, then the slow rate from 0.2 to within 0.01: about 1,100.
    EXPECT_GT(steps, 500);
    EXPECT_LT(steps, 2000);
}

TEST(ParameterRamps, AFreedEntryIsTakenBeforeANewOne)
{
    ParameterRamps ramps(4, 128);
    ramps.reset();
    ramps.setTarget(1, 0.5f);
    ramps.setTarget(2, 0.5f);
    // A ramp already at its target is still reported once, and that update frees it.
    EXPECT_TRUE(step(ramps).size() == 2u); // both at their targets: both freed
    ramps.setTarget(3, 0.2f);
    // Still 2 and not 3: the count does not drop when entries are freed, and controller 3 fits
    // into one of them.
    EXPECT_EQ(ramps.getInUse(), 2);
}

TEST(ParameterRamps, WhenAllEntriesAreInUseTheLastOneIsTakenOver)
{
    ParameterRamps ramps(4, 128);
    ramps.reset();
    for (int32_t c = 0; c < 10; ++c)
        ramps.setTarget(c, 0.1f * static_cast<float>(c));
    // Ten targets against a first argument of 4 leave the count at 3, and the update reports
    // controllers 0, 1 and 2; 3 to 9 yield no step.
    EXPECT_EQ(ramps.getInUse(), 3);
    std::vector<int32_t> controllers;
    for (const auto& s : step(ramps))
        controllers.push_back(s.controller);
    EXPECT_EQ(controllers, (std::vector<int32_t>{0, 1, 2}));
}
