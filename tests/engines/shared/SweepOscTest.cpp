/*
 * Steps a table-based sine sweep and compares its output with values worked out in the test. The
 * cases prepare an oscillator with a sample rate and a number of samples per call, set a
 * frequency, then step it. Value, factor and phase are read after the step, because they describe
 * the position it left behind. The factor is four to the power of depth times the sine.
 */
#include "engines/shared/solvSweepOsc.h"

#include <gtest/gtest.h>

#include <cmath>

using shared_synth::solvSweepOsc;

namespace
{
// Steps the sweep through one whole period at a high frequency and checks each factor.
void expectFactorsWithin(solvSweepOsc& sweep, float depth)
{
    // With one sample per step at 44100 Hz, 441 Hz repeats every 100 steps, so the loop passes
    // both the top and the bottom of the sine.
    sweep.setFrequency(441.0f);
    // Both start values lie outside 0.25 to 4, so the first factor replaces them.
    float lowest = 10.0f;
    float highest = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        sweep.step();
        const float m = sweep.factor(depth);
        lowest = std::min(lowest, m);
        highest = std::max(highest, m);
        // The tolerance is relative: 0.008 at a factor of 4, but 0.0005 at 0.25.
        EXPECT_NEAR(m, std::pow(4.0f, depth * sweep.lastValue()), 2e-3f * m) << depth;
    }
    EXPECT_GE(lowest, 0.25f - 1e-6f) << depth;
    EXPECT_LE(highest, 4.0f + 1e-5f) << depth;
}
} // namespace

TEST(SolvSweepOsc, DepthsFromMinusOneToOneKeepTheFactorWithinAQuarterAndFour)
{
    solvSweepOsc sweep;
    ASSERT_EQ(sweep.prepare(44100.0f, 1), 0);
    // The phase carries over from one depth to the next, which does no harm as each run covers
    // full periods.
    for (float depth : {-1.0f, -0.5f, 0.0f, 0.3f, 1.0f})
        expectFactorsWithin(sweep, depth);
}

TEST(SolvSweepOsc, DepthsBeyondTheTableStayAtItsEnds)
{
    solvSweepOsc sweep;
    ASSERT_EQ(sweep.prepare(44100.0f, 1), 0);
    sweep.setPhase(2048.0f - 1.0f); // the next step lands on the sine's top (1)
    sweep.setFrequency(1e-6f);
    sweep.step();
    ASSERT_NEAR(sweep.lastValue(), 1.0f, 1e-5f);
    EXPECT_NEAR(sweep.factor(1.0f), 4.0f, 1e-4f);
    EXPECT_NEAR(sweep.factor(-1.0f), 0.25f, 1e-5f);
    EXPECT_NEAR(sweep.factor(5.0f), 4.0f, 1e-4f);
    EXPECT_NEAR(sweep.factor(-5.0f), 0.25f, 1e-5f);
    EXPECT_NEAR(sweep.factor(-1e30f), 0.25f, 1e-5f);
    // NaN falls to the lower end, like a large negative depth.
    EXPECT_NEAR(sweep.factor(std::nanf("")), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(sweep.factor(0.0f), 1.0f);
}

TEST(SolvSweepOsc, FrequencyZeroBecomesOneMicrohertz)
{
    solvSweepOsc sweep;
    ASSERT_EQ(sweep.prepare(44100.0f, 1), 0);
    EXPECT_FLOAT_EQ(sweep.frequency(), 0.1f);
    for (float hz : {0.0f, -3.0f, std::nanf("")})
    {
        sweep.setFrequency(hz);
        EXPECT_FLOAT_EQ(sweep.frequency(), 1e-6f);
    }
    sweep.setFrequency(2.0f);
    EXPECT_FLOAT_EQ(sweep.frequency(), 2.0f);
}

TEST(SolvSweepOsc, OneHertzAtTheCallPeriodGivesASineOfOneSecond)
{
    // Called every 44 samples at 44100 Hz: 1002.27 calls per second.
    solvSweepOsc sweep;
    ASSERT_EQ(sweep.prepare(44100.0f, 44), 0);
    EXPECT_FLOAT_EQ(sweep.stepSeconds(), 44.0f / 44100.0f);
    sweep.setFrequency(1.0f);
    // 1002.27 / 4 + 0.5 = 251.07, so 251 steps reach the top at about 0.2504 s, and 502 more reach
    // the bottom near 0.751 s.
    const int quarter = static_cast<int>(44100.0f / 44.0f / 4.0f + 0.5f);
    for (int i = 0; i < quarter; ++i)
        sweep.step();
    EXPECT_NEAR(sweep.lastValue(), 1.0f, 1e-3f);
    for (int i = 0; i < 2 * quarter; ++i)
        sweep.step();
    EXPECT_NEAR(sweep.lastValue(), -1.0f, 1e-3f);
    // A rate change keeps the phase and changes the step.
    sweep.setRate(88200.0f);
    EXPECT_FLOAT_EQ(sweep.stepSeconds(), 44.0f / 88200.0f);
}

TEST(SolvSweepOsc, SharedTableIsReadAndFastSweepsStayInsideIt)
{
    float table[1025];
    for (int i = 0; i < 1024; ++i)
        table[i] = std::sin(6.2831853f * i / 1024.0f);
    // The extra entry closes the cycle, giving entry 1023 a right-hand neighbour to interpolate
    // towards.
    table[1024] = table[0];
    solvSweepOsc sweep;
    ASSERT_EQ(sweep.prepare(1000.0f, 1, table, 1024), 0);
    sweep.setFrequency(250.0f); // a quarter of the table per call
    // 250 / 1000 of 1024 entries is 256 per call: the first step reads the top, the second the
    // zero crossing at 512.
    EXPECT_NEAR(sweep.step(), 1.0f, 1e-5f);
    EXPECT_NEAR(sweep.step(), 0.0f, 1e-5f);
    sweep.setFrequency(1e9f); // far above the call rate: folded, not looped
    for (int i = 0; i < 100; ++i)
    {
        const float s = sweep.step();
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::fabs(s), 1.01f);
        // The allowed phases span 1024 entries, one table length, although each call now advances
        // a million cycles.
        ASSERT_GT(sweep.tablePhase(), -1.0f);
        ASSERT_LE(sweep.tablePhase(), 1023.0f);
    }
}
