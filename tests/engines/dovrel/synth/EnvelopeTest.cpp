#include "engines/dovrel/synth/CEnvelope.h"
#include "tests/engines/dovrel/synth/ModuleTestSupport.h"

#include "tests/support/AudioAnalysis.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace dovrel
{

namespace
{
constexpr float kSentinel = 7.0f;

class EnvelopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool = std::make_unique<BlockPool>();
        env.init(pool.get(), &kRate44k);
        // The default wiring's constants.
        env.attackMultiplier = 1.5f;
        env.overshootAmount = 0.02f;
        env.analogMode = 4;
        env.setAttack(1.0f);
        env.setDecay(100.0f);
        env.setSustain(0.5f);
        env.setRelease(50.0f);
        out = env.acquireOutput();
        env.setGateSource(&gate.port);
    }

    // Runs one block and appends it.
    int run(std::vector<float>& dst)
    {
        const int s = env.runOrClear();
        appendBlock(dst, out->data);
        return s;
    }

    // Runs until the envelope reaches the state (or the block limit); returns samples rendered.
    int runUntil(int state, std::vector<float>& dst, int maxBlocks = 4000)
    {
        int blocks = 0;
        while (env.getState() != state && blocks < maxBlocks)
        {
            run(dst);
            ++blocks;
        }
        return blocks * kBlockSize;
    }

    // Gate on from silence: the arming run and the block of the attack start.
    void startNote(std::vector<float>& dst)
    {
        gate.fill(1.0f);
        run(dst);
        run(dst);
    }

    std::unique_ptr<BlockPool> pool;
    CEnvelope env;
    TestSignal gate{kOutputControl, 0.0f};
    ModuleOutput* out = nullptr;
};

TEST_F(EnvelopeTest, FirstRunAfterGateRiseWritesNoBlock)
{
    gate.fill(1.0f);
    std::fill(out->data, out->data + kBlockSize, kSentinel);
    EXPECT_EQ(env.runOrClear(), CEnvelope::kOff);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(out->data[i], kSentinel) << "sample " << i;

    // The next run starts the attack; from silence that block holds the floor.
    EXPECT_EQ(env.runOrClear(), CEnvelope::kAttack);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(out->data[i], 0.0f);

    env.runOrClear();
    EXPECT_GT(out->data[0], 0.0f);
    EXPECT_GT(out->data[31], out->data[0]);
}

TEST_F(EnvelopeTest, AttackDecaySustainShape)
{
    std::vector<float> y;
    startNote(y);
    y.clear();
    runUntil(CEnvelope::kSustain, y);
    for (int b = 0; b < 20; ++b)
        run(y);

    // Attack: 1.5 (1 - (1 - c)^(n + 1)) with the 1 ms coefficient, until it passes 0.999.
    const double c = 1.0 - std::exp(-1.0 / 44.1);
    size_t cut = 0;
    while (cut < y.size() && y[cut] < 0.999f)
        ++cut;
    ASSERT_LT(cut, y.size());
    for (size_t n = 0; n < cut; ++n)
        ASSERT_NEAR(y[n], 1.5 * (1.0 - std::pow(1.0 - c, double(n + 1))), 1e-5) << n;
    EXPECT_NEAR(static_cast<double>(cut) / 44.1, 1.1, 0.05); // ms to reach 0.999
    EXPECT_EQ(y[cut], 1.0f);                                 // cut and set to 1.0

    // Decay toward 0.48 with the 100 ms coefficient.
    const double d = 1.0 - std::exp(-1.0 / 4410.0);
    for (size_t n : {size_t(1), size_t(441), size_t(4410), size_t(8820)})
        EXPECT_NEAR(y[cut + n], 0.48 + 0.52 * std::pow(1.0 - d, double(n)), 1e-4) << n;

    // Held at 0.5 from the first value within 0.001 of it.
    size_t held = cut;
    while (held < y.size() && y[held] >= 0.501f)
        ++held;
    ASSERT_LT(held, y.size());
    EXPECT_NEAR(static_cast<double>(held - cut) / 44.1, 100.0 * std::log(0.52 / 0.021), 1.0);
    for (size_t n = held; n < y.size(); ++n)
        ASSERT_EQ(y[n], 0.5f) << n;
    EXPECT_EQ(env.getState(), CEnvelope::kSustain);
    EXPECT_FALSE(audio_analysis::hasDenormals(y));
}

struct ReleaseCase
{
    int releaseSwitch;
    int footSwitch;
    float expectedMs; // time constant of the release
};

class EnvelopeReleaseTest : public EnvelopeTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(EnvelopeReleaseTest, AnalogReleaseTime)
{
    const ReleaseCase rc = GetParam();
    env.setReleaseSwitch(rc.releaseSwitch);
    env.setFootSwitch(rc.footSwitch);
    std::vector<float> y;
    startNote(y);
    runUntil(CEnvelope::kSustain, y);
    gate.fill(0.0f);
    y.clear();
    const int samples = runUntil(CEnvelope::kOff, y);
    // From 0.5 toward -0.02, ending within 0.001 of 0: tau x ln(0.52 / 0.021).
    const double expected = rc.expectedMs * 44.1 * std::log(0.52 / 0.021);
    EXPECT_NEAR(samples, expected, 2.0 * kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(out->data[i], 0.0f); // the last block is silent
    EXPECT_TRUE(audio_analysis::allFinite(y));
}

// The fixed release of a release-switch-off key is the 20 ms of initialisation, whatever the
// release time (50 ms here); the foot switch brings the release time back.
INSTANTIATE_TEST_SUITE_P(Switches, EnvelopeReleaseTest,
                         ::testing::Values(ReleaseCase{1, 0, 50.0f}, ReleaseCase{0, 0, 20.0f},
                                           ReleaseCase{0, 1, 50.0f}, ReleaseCase{1, 1, 50.0f}));

TEST_F(EnvelopeTest, KeyboardHoldKeepsSustainUntilSwitchedOff)
{
    env.setHold(1);
    std::vector<float> y;
    startNote(y);
    runUntil(CEnvelope::kSustain, y);
    gate.fill(0.0f);
    y.clear();
    for (int b = 0; b < 200; ++b)
        run(y);
    EXPECT_EQ(env.getState(), CEnvelope::kRelease);
    for (float v : y)
        ASSERT_NEAR(v, 0.5f, 1e-6f); // held at the sustain

    env.setHold(0);
    y.clear();
    const int samples = runUntil(CEnvelope::kOff, y);
    EXPECT_NEAR(samples, 50.0 * 44.1 * std::log(0.52 / 0.021), 2.0 * kBlockSize);
}

// As a sustain pedal: pressed after the key it holds the note; lifted while the key is still
// down it leaves the note sounding until the key's own release.
TEST_F(EnvelopeTest, HoldFollowsAPedalPressedAndLiftedWhileTheKeyIsDown)
{
    std::vector<float> y;
    startNote(y);
    runUntil(CEnvelope::kSustain, y);
    env.setHold(1);
    gate.fill(0.0f);
    y.clear();
    for (int b = 0; b < 200; ++b)
        run(y);
    for (float v : y)
        ASSERT_NEAR(v, 0.5f, 1e-6f); // held at the sustain

    // Struck again, the pedal lifted with the key down: the note stays until its key lets go.
    gate.fill(1.0f);
    for (int b = 0; b < 400; ++b)
        run(y);
    env.setHold(0);
    y.clear();
    for (int b = 0; b < 200; ++b)
        run(y);
    EXPECT_NEAR(y.back(), 0.5f, 1e-3f);
    gate.fill(0.0f);
    runUntil(CEnvelope::kOff, y);
    EXPECT_EQ(env.getState(), CEnvelope::kOff);
}

TEST_F(EnvelopeTest, HoldDuringAttackGoesToSustain)
{
    env.setHold(1);
    std::vector<float> y;
    startNote(y);
    gate.fill(0.0f); // released during the attack
    for (int b = 0; b < 600; ++b)
        run(y);
    EXPECT_NEAR(y.back(), 0.5f, 1e-6f);
}

TEST_F(EnvelopeTest, RetriggerOvershootOnlyOutsideAnalogMode)
{
    for (int analog : {4, 0})
    {
        env.init(pool.get(), &kRate44k);
        env.attackMultiplier = 1.5f;
        env.overshootAmount = 0.02f;
        env.analogMode = analog;
        env.setAttack(1.0f);
        env.setDecay(100.0f);
        env.setSustain(0.5f);
        env.setRelease(500.0f);
        out = env.acquireOutput();
        env.setGateSource(&gate.port);

        std::vector<float> y;
        startNote(y);
        runUntil(CEnvelope::kSustain, y);
        gate.fill(0.0f);
        for (int b = 0; b < 10; ++b)
            run(y); // release starts from 0.5
        gate.fill(1.0f);
        y.clear();
        for (int b = 0; b < 100; ++b)
            run(y);
        const double top = audio_analysis::peak(y);
        if (analog != 0)
            EXPECT_LE(top, 1.0) << "analog mode aims at the plain peak";
        else
            EXPECT_GT(top, 1.15) << "a retrigger from about 0.5 aims 1.22 high";
        env.releaseOutput();
    }
}

TEST_F(EnvelopeTest, ModulationListsScaleOutputAndSustain)
{
    TestSignal mod(kOutputControl, 1.0f);
    EXPECT_EQ(env.addRoute(CEnvelope::kScaleList, 104, &mod.port, 0.5f), 0);
    EXPECT_EQ(env.addRoute(CEnvelope::kSustainList, 105, &mod.port, 0.2f), 0);
    std::vector<float> y;
    startNote(y);
    runUntil(CEnvelope::kSustain, y);
    for (int b = 0; b < 50; ++b)
        run(y);
    // Sustain 0.5 x 1.2 = 0.6 and output scale 1.5 (the sustain target itself is unscaled).
    EXPECT_NEAR(y.back(), 0.6f, 1e-3f);
    EXPECT_GT(audio_analysis::peak(y), 1.49);
}

TEST_F(EnvelopeTest, FullListReportsAndKeepsEarlierRoutes)
{
    TestSignal mod(kOutputControl, 0.0f);
    for (int i = 0; i < CEnvelope::kListSlots - 1; ++i)
        EXPECT_EQ(env.addRoute(CEnvelope::kDecayList, i, &mod.port, 1.0f), 0);
    EXPECT_EQ(env.addRoute(CEnvelope::kDecayList, 99, &mod.port, 1.0f), 1);
    EXPECT_EQ(env.addRoute(7, 1, &mod.port, 1.0f), 1); // unknown list
}

TEST_F(EnvelopeTest, ResetRequestPutsLevelToFloor)
{
    std::vector<float> y;
    startNote(y);
    runUntil(CEnvelope::kSustain, y);
    env.requestReset();
    env.runOrClear();
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(out->data[i], 0.0f);
    EXPECT_EQ(env.getLevel(), 0.0);
}

TEST_F(EnvelopeTest, LastReleaseClearsOnceAndReportsState6)
{
    std::vector<float> y;
    startNote(y);
    env.releaseOutput();
    EXPECT_EQ(env.runOrClear(), CEnvelope::kOffCleared);
    EXPECT_EQ(pool->freeCount(), BlockPool::kCapacity);
}

TEST_F(EnvelopeTest, AttackBelowMinimumRunsAtMinimum)
{
    env.setAttack(0.05f); // stored as 0.1 ms
    std::vector<float> y;
    startNote(y);
    y.clear();
    run(y);
    const double c = 1.0 - std::exp(-1.0 / (44.1 * 0.1));
    int expected = 0;
    while (1.5 * (1.0 - std::pow(1.0 - c, expected + 1)) <= 0.999)
        ++expected;
    int cut = 0;
    while (cut < kBlockSize && y[static_cast<size_t>(cut)] < 1.0f)
        ++cut;
    EXPECT_EQ(cut, expected);
}

} // namespace
} // namespace dovrel
