/*
 * Drives one envelope block by block from a gate signal that the tests set to 0 or 1, then checks
 * the rendered samples or the states it passes through. The fixture initialises the envelope on a
 * block pool, acquires its output and connects the gate; the tests then set shape and mode before
 * the gate rises. Envelope and gate keep their state between render calls, so later checks in a
 * test depend on the blocks rendered before them. A second fixture runs the same envelope over a
 * table of loop modes.
 */
#include "engines/dovrel/synth/CFourPointEnvelope.h"
#include "tests/engines/dovrel/synth/ModuleTestSupport.h"

#include "tests/support/AudioAnalysis.h"
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
class FourPointEnvelopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool = std::make_unique<BlockPool>();
        // init comes before acquireOutput, because the envelope takes its output block from the
        // pool it is given here.
        env.init(pool.get(), &kRate44k);
        out = env.acquireOutput();
        env.setGateSource(&gate.port);
    }

    void setShape(float l0, float l1, float l2, float l3, float t1, float t2, float t3)
    {
        // Level 4 and the release times 4 and 5 are left as they are; tests of the release set
        // them separately.
        env.setLevel(0, l0);
        env.setLevel(1, l1);
        env.setLevel(2, l2);
        env.setLevel(3, l3);
        env.setTime(1, t1);
        env.setTime(2, t2);
        env.setTime(3, t3);
    }

    std::vector<float> render(int blocks)
    {
        std::vector<float> y;
        for (int b = 0; b < blocks; ++b)
        {
            env.runOrClear();
            appendBlock(y, out->data);
        }
        return y;
    }

    // Distinct (state, loop counter) pairs seen at block ends.
    std::vector<int> stateTrail(int blocks)
    {
        std::vector<int> states;
        // The loop counter is compared along with the state so that a segment that follows itself,
        // as segment 3 does in mode 3, is recorded once per pass. Starting from -1 makes the first
        // block's state count as a change.
        std::pair<int, int> last{-1, -1};
        for (int b = 0; b < blocks; ++b)
        {
            env.runOrClear();
            // States are sampled at block ends only, so one shorter than a block could be missed.
            // A 5 ms segment is about 220 samples, or nearly seven blocks of 32.
            const std::pair<int, int> now{env.getState(), env.getLoopCounter()};
            if (now != last)
                states.push_back(now.first);
            last = now;
        }
        return states;
    }

    // Declared before the envelope, so it is destroyed after the object that holds a pointer to
    // it.
    std::unique_ptr<BlockPool> pool;
    CFourPointEnvelope env;
    TestSignal gate{kOutputControl, 0.0f};
    ModuleOutput* out = nullptr;
};

TEST_F(FourPointEnvelopeTest, StartsIdleAtTheReleaseLevel)
{
    EXPECT_EQ(env.getState(), CFourPointEnvelope::kIdle);
    const auto y = render(4);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);

    // A block taken from the pool holds a previous user's samples: the idle envelope does not
    // show them.
    env.releaseOutput();
    // The filled buffer goes back to the pool so that the next acquireOutput can hand it out
    // again. The level 0.25 differs from both 0.7 and the earlier 0, so a stale sample and a stale
    // level would each show.
    float* stale = pool->takeBuffer();
    std::fill(stale, stale + kBlockSize, 0.7f);
    pool->returnBuffer(stale);
    env.setLevel(4, 0.25f);
    // render reads through out, so the pointer must be renewed after the release.
    out = env.acquireOutput();
    const auto z = render(2);
    for (float v : z)
        ASSERT_EQ(v, 0.25f);
}

TEST_F(FourPointEnvelopeTest, LinearSegments)
{
    // The segments end at about 10, 30 and 60 ms. At 45 ms the third is half done, midway between
    // 0.5 and 0.8, which gives 0.65.
    setShape(0.0f, 1.0f, 0.5f, 0.8f, 10.0f, 20.0f, 30.0f);
    gate.fill(1.0f);
    const auto y = render(150); // about 109 ms
    struct Point
    {
        double ms;
        float expected;
    };
    // Each segment lasts its time plus two samples; 0.01 covers that and the float slopes.
    for (const Point p :
         {Point{2.5, 0.25f}, Point{5.0, 0.5f}, Point{10.0, 1.0f}, Point{20.0, 0.75f},
          Point{30.0, 0.5f}, Point{45.0, 0.65f}, Point{60.0, 0.8f}, Point{100.0, 0.8f}})
        EXPECT_NEAR(y[static_cast<size_t>(p.ms * 44.1)], p.expected, 0.01f) << p.ms << " ms";
    // Straight lines: second differences vanish inside each segment.
    for (size_t n : {size_t(100), size_t(600), size_t(1800)})
        EXPECT_NEAR(y[n + 1] - 2.0f * y[n] + y[n - 1], 0.0f, 1e-6f) << n;
    EXPECT_EQ(env.getState(), CFourPointEnvelope::kHoldL3);
    // Exact equality: the held value must be L3 itself, with no rounding left over from the ramp.
    EXPECT_EQ(y.back(), 0.8f);
}

TEST_F(FourPointEnvelopeTest, LoopMode3RunsSegmentThreeTimes)
{
    setShape(0.0f, 0.3f, 0.6f, 1.0f, 5.0f, 5.0f, 5.0f);
    env.setLoopMode(3);
    env.setRepeatCount(2);
    gate.fill(1.0f);
    const auto y = render(200);
    // Two repeats make three passes through segment 3. Each rises from 0.6 to 1.0 and so crosses
    // 0.9 once.
    int crossings = 0;
    for (size_t n = 1; n < y.size(); ++n)
        if (y[n - 1] < 0.9f && y[n] >= 0.9f)
            ++crossings;
    EXPECT_EQ(crossings, 3);
    EXPECT_EQ(env.getState(), CFourPointEnvelope::kHoldL3);
    EXPECT_EQ(y.back(), 1.0f);
    // The jump back to L2 is smoothed: no step larger than the 10 ms smoothing allows.
    float biggest = 0.0f;
    for (size_t n = 1; n < y.size(); ++n)
        biggest = std::max(biggest, std::fabs(y[n] - y[n - 1]));
    // The jump from 1.0 back to 0.6 is 0.4 high, so the bound is 0.032 per sample; an unsmoothed
    // jump would exceed it more than tenfold.
    EXPECT_LT(biggest, 0.4f * 0.08f);
}

struct LoopCase
{
    int mode;
    std::vector<int> trail; // states in order, with repeat count 2
};

class FourPointLoopTest : public FourPointEnvelopeTest,
                          public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P(FourPointLoopTest, SevenLoopModes)
{
    const LoopCase lc = GetParam();
    setShape(0.0f, 0.3f, 0.6f, 1.0f, 5.0f, 5.0f, 5.0f);
    env.setLoopMode(lc.mode);
    env.setRepeatCount(2);
    gate.fill(1.0f);
    // 400 blocks are about 290 ms, which must cover the longest trail, mode 4 with its 18
    // segments. The comparison is of whole trails, so leaving the final hold would fail too.
    EXPECT_EQ(stateTrail(400), lc.trail);
}

using State = CFourPointEnvelope::State;
// With repeat count 2 the looped part runs three times. Modes 1 to 3 jump back to the start of
// segment 1, 2 or 3 and end at L3; modes 4 to 6 travel back through the reverse segments and end
// at L0, L1 or L2. Mode 0 ignores the count.
INSTANTIATE_TEST_SUITE_P(
    Table, FourPointLoopTest,
    ::testing::Values(
        LoopCase{0, {State::kSegment1, State::kSegment2, State::kSegment3, State::kHoldL3}},
        LoopCase{1,
                 {State::kSegment1, State::kSegment2, State::kSegment3, State::kSegment1,
                  State::kSegment2, State::kSegment3, State::kSegment1, State::kSegment2,
                  State::kSegment3, State::kHoldL3}},
        LoopCase{2,
                 {State::kSegment1, State::kSegment2, State::kSegment3, State::kSegment2,
                  State::kSegment3, State::kSegment2, State::kSegment3, State::kHoldL3}},
        LoopCase{3,
                 {State::kSegment1, State::kSegment2, State::kSegment3, State::kSegment3,
                  State::kSegment3, State::kHoldL3}},
        LoopCase{4,
                 {State::kSegment1, State::kSegment2, State::kSegment3, State::kBack3,
                  State::kBack2, State::kBack1, State::kSegment1, State::kSegment2,
                  State::kSegment3, State::kBack3, State::kBack2, State::kBack1, State::kSegment1,
                  State::kSegment2, State::kSegment3, State::kBack3, State::kBack2, State::kBack1,
                  State::kHoldL0}},
        LoopCase{5,
                 {State::kSegment1, State::kSegment2, State::kSegment3, State::kBack3,
                  State::kBack2, State::kSegment2, State::kSegment3, State::kBack3, State::kBack2,
                  State::kSegment2, State::kSegment3, State::kBack3, State::kBack2,
                  State::kHoldL1}},
        LoopCase{6,
                 {State::kSegment1, State::kSegment2, State::kSegment3, State::kBack3,
                  State::kSegment3, State::kBack3, State::kSegment3, State::kBack3,
                  State::kHoldL2}}));

TEST_F(FourPointEnvelopeTest, LoopMode4EndlessWithRepeatZero)
{
    setShape(0.0f, 0.3f, 0.6f, 1.0f, 5.0f, 5.0f, 5.0f);
    env.setLoopMode(4);
    env.setRepeatCount(0);
    gate.fill(1.0f);
    const auto y = render(2000); // 1.45 s: about 16 round trips
    EXPECT_GT(env.getLoopCounter(), 10);
    EXPECT_NE(env.getState(), CFourPointEnvelope::kHoldL0);
    // The last 2000 samples, about 45 ms, must still reach both ends of the range, which an
    // envelope stuck at one level would not.
    EXPECT_LT(*std::min_element(y.end() - 2000, y.end()), 0.05f);
    EXPECT_GT(*std::max_element(y.end() - 2000, y.end()), 0.95f);
}

TEST_F(FourPointEnvelopeTest, GateOffReleasesTowardL4WithEitherRate)
{
    for (int foot : {0, 1})
    {
        // Starting over brings the envelope back to its first state for the second pass; output
        // and gate have to be set up again after it.
        env.init(pool.get(), &kRate44k);
        out = env.acquireOutput();
        env.setGateSource(&gate.port);
        setShape(0.0f, 1.0f, 1.0f, 1.0f, 5.0f, 5.0f, 5.0f);
        env.setLevel(4, 0.2f);
        env.setTime(4, 20.0f);  // r4
        env.setTime(5, 100.0f); // r5, with the foot switch
        env.setLoopMode(1);
        env.setFootSwitch(foot);
        gate.fill(1.0f);
        // 20 blocks are 640 samples, just short of the three segments' total of about 667. The
        // level has been 1.0 since the first segment ended, so both releases fall from 1.0 to 0.2.
        render(20);
        gate.fill(0.0f);
        int blocks = 0;
        // The limit of 1000 blocks, about 726 ms, turns a release that does not end into a failed
        // time check instead of a hang.
        while (env.getState() != CFourPointEnvelope::kIdle && blocks < 1000)
        {
            render(1);
            ++blocks;
        }
        const double ms = blocks * kBlockSize / 44.1;
        if (foot != 0)
            EXPECT_NEAR(ms, 100.0, 10.0);
        else
            EXPECT_NEAR(ms, 20.0, 3.0);
        const auto y = render(2);
        EXPECT_NEAR(y.back(), 0.2f, 0.002f);
    }
}

TEST_F(FourPointEnvelopeTest, HoldDelaysTheRelease)
{
    setShape(0.0f, 1.0f, 1.0f, 1.0f, 5.0f, 5.0f, 5.0f);
    env.setHold(1);
    gate.fill(1.0f);
    render(20);
    gate.fill(0.0f);
    // The gate falls during segment 3, and the hold lets that segment finish and L3 stay. The
    // state must then change in setHold(0) itself, before another block is rendered.
    render(50);
    EXPECT_EQ(env.getState(), CFourPointEnvelope::kHoldL3);
    env.setHold(0);
    EXPECT_EQ(env.getState(), CFourPointEnvelope::kReleasing);
}

TEST_F(FourPointEnvelopeTest, TimesBelowOneMillisecondAreOne)
{
    // 1 ms is 44 samples; each segment ends two samples after its count.
    setShape(0.0f, 1.0f, 1.0f, 1.0f, 0.2f, 0.0f, -3.0f);
    gate.fill(1.0f);
    struct Step
    {
        int blocks;
        int state;
    };
    // With 46 samples per segment the boundaries lie at 46, 92 and 138. Block ends at 32, 64, 96
    // and 160 therefore fall in segments 1, 2, 3 and the hold. An unlimited 0.2 ms would be over
    // within the first block.
    for (const Step st :
         {Step{1, CFourPointEnvelope::kSegment1}, Step{1, CFourPointEnvelope::kSegment2},
          Step{1, CFourPointEnvelope::kSegment3}, Step{2, CFourPointEnvelope::kHoldL3}})
    {
        render(st.blocks);
        EXPECT_EQ(env.getState(), st.state);
    }
}

TEST_F(FourPointEnvelopeTest, AmountAndRoutesScaleTheOutput)
{
    setShape(0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    TestSignal velocity(kOutputControl, 0.5f);
    EXPECT_EQ(env.addRoute(104, &velocity.port, 1.0f), 0);
    env.setAmount(0.8f);
    gate.fill(1.0f);
    const auto y = render(20);
    EXPECT_NEAR(y.back(), 0.5f * 0.8f, 1e-6f);
    // Taking the route out must leave the amount in force, so the level goes from 0.4 to 0.8
    // within one block.
    env.removeRoute(104);
    const auto z = render(1);
    EXPECT_NEAR(z.back(), 0.8f, 1e-6f);
}
} // namespace
} // namespace dovrel
