/*
 * Tests the envelope generator on its own by comparing its samples, stages, levels and
 * coefficients with figures worked out from exponential curves. ContourRig wires one gate and one
 * output user to voice 0. A test sets the contour values, moves the gate and then runs blocks,
 * which gathers the output for measuring. Expected sample counts use 44.1 samples per millisecond,
 * the rate in force after prepare.
 */
#include "engines/solvane/synth/solvContour.h"

#include "tests/engines/solvane/synth/SolvUnitTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace solvane_test
{

using solvane::GateState;
using solvane::SignalBuffer;
using solvane::solvContour;

namespace
{
// One contour (loudness unless told) with a gate and an output user on voice 0.
struct ContourRig
{
    explicit ContourRig(int index = 2)
    {
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_EQ(contour.prepare(32, kBlock, kHistory, index), 0);
        gateBuffer.kind = SignalBuffer::kGate;
        // Points into the rig itself, so a copied rig would still refer to the gate of the
        // original.
        gateBuffer.gate = &gate;
        EXPECT_EQ(contour.connectGate(0, &gateBuffer), 0);
        out = contour.attachOutput(0);
    }
    void values(float attack, float decay, float release, float sustain)
    {
        solvContour::Record r;
        r.voice = 0;
        r.values[0] = attack;
        r.values[1] = decay;
        // Not a time in milliseconds: the release length comes from the decay, and a negative
        // value sets the hold flag.
        r.values[2] = release;
        r.values[5] = sustain;
        contour.command(solvContour::kValuesCommand, r);
    }
    // Runs blocks, collecting the output.
    void run(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            contour.controlStep();
            samples.insert(samples.end(), out->data, out->data + kBlock);
            // Clearing both edges after the step lets each gate change reach one control step
            // only; otherwise every block would retrigger or release again.
            gate.triggered = 0;
            gate.released = 0;
        }
    }
    // Samples until the output first exceeds a level, from the start of the collection.
    int samplesUntilAbove(float level, int from = 0) const
    {
        for (size_t i = static_cast<size_t>(from); i < samples.size(); ++i)
            if (samples[i] > level)
                return static_cast<int>(i) - from;
        // No sample passed the level; a found position is counted from the given start, not from
        // the beginning.
        return -1;
    }

    solvContour contour;
    GateState gate;
    SignalBuffer gateBuffer;
    SignalBuffer* out = nullptr;
    std::vector<float> samples;
};
} // namespace

TEST(SolvContourTest, NoteFromIdleGivesOneRestBlockThenRises)
{
    ContourRig rig;
    rig.values(5.0f, 100.0f, 1.0f, 0.5f);
    rig.gate.start();
    rig.run(1);
    for (float s : rig.samples)
        EXPECT_EQ(s, 0.0f);
    rig.run(30); // the attack needs about 3 time constants to reach its peak
    EXPECT_GT(rig.samples[kBlock + 5], 0.0f);
    // The curve aims at 1.05 but the output must top out at 1.
    EXPECT_NEAR(audio_analysis::peak(rig.samples), 1.0, 1e-6);
}

TEST(SolvContourTest, AttackAndDecayFloors)
{
    struct Case
    {
        float attackMs;
        float expectedMs; // the time constant in use
    };
    const Case cases[] = {{0.0f, 0.3f}, {0.1f, 0.3f}, {2.0f, 2.0f}};
    for (const Case& c : cases)
    {
        ContourRig rig;
        rig.values(c.attackMs, 100.0f, 1.0f, 0.5f);
        rig.gate.start();
        rig.run(30);
        // From rest the attack reaches 1 - threshold when (1.05 - l)/1.05 = e^(-n/T).
        const double t = c.expectedMs * 44.1;
        const int expected = static_cast<int>(std::ceil(-t * std::log((1.05 - 0.999) / 1.05)));
        // The search starts after the rest block. For 2 ms, T is 88.2 samples and 88.2 * 3.025 =
        // 266.8, so the 267th sample, index 266, is the first above 0.999.
        EXPECT_NEAR(rig.samplesUntilAbove(0.999f, kBlock), expected - 1, 1.5) << c.attackMs;
    }
    ContourRig rig;
    rig.values(0.0f, 0.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(rig.contour.shortReleaseCoefficient(0), rig.contour.coefficientFor(3.5f));
}

TEST(SolvContourTest, ShortReleaseIsATenthOfTheDecayWithinLimits)
{
    struct Case
    {
        float decayMs;
        float releaseMs;
    };
    // A tenth of 2 or 20 ms lies below the 3.5 ms floor, 200 ms gives 20 ms, and 2000 ms would
    // give 200 but stops at 50.
    const Case cases[] = {{2.0f, 3.5f}, {20.0f, 3.5f}, {200.0f, 20.0f}, {2000.0f, 50.0f}};
    for (const Case& c : cases)
    {
        ContourRig rig;
        rig.values(1.0f, c.decayMs, 1.0f, 0.5f);
        EXPECT_FLOAT_EQ(rig.contour.shortReleaseCoefficient(0),
                        rig.contour.coefficientFor(c.releaseMs))
            << c.decayMs;
    }
}

TEST(SolvContourTest, RetriggerRaisesThePeak)
{
    ContourRig rig;
    rig.values(1.0f, 50.0f, 1.0f, 0.8f);
    rig.gate.start();
    rig.run(60);
    EXPECT_NEAR(rig.contour.level(0), 0.8, 1e-6);
    rig.gate.start(); // still held: triggered
    rig.run(1);
    EXPECT_NEAR(rig.contour.peak(0), 1.36, 1e-6);
    rig.run(20);
    // The first attack, also in the samples, peaks at 1, so 1.36 can only come from the retrigger.
    EXPECT_NEAR(audio_analysis::peak(rig.samples), 1.36, 1e-6);
}

TEST(SolvContourTest, ReleaseFollowsTheDecaySwitchAndEnds)
{
    for (int decaySwitch : {0, 1})
    {
        ContourRig rig;
        rig.contour.setDecaySwitch(decaySwitch);
        rig.values(1.0f, 500.0f, 1.0f, 1.0f);
        rig.gate.start();
        rig.run(10);
        rig.gate.end();
        const size_t released = rig.samples.size();
        rig.run(2000);
        int ended = -1;
        // Starts at the release because the opening rest block is also zero.
        for (size_t i = released; i < rig.samples.size(); ++i)
            if (rig.samples[i] == 0.0f)
            {
                ended = static_cast<int>(i - released);
                break;
            }
        ASSERT_GT(ended, 0);
        EXPECT_EQ(rig.contour.stage(0), solvContour::kEnded);
        // From 1 toward -0.2: reaches 0.001 after T ln(1.2/0.201) samples.
        const double t = (decaySwitch != 0 ? 500.0 : 50.0) * 44.1;
        // With the switch on, T is the full decay: 22050 * 1.787 gives about 39398 samples. Off,
        // the tenth of it gives about 3940.
        EXPECT_NEAR(ended, t * std::log(1.2 / 0.201), 3.0) << decaySwitch;
        EXPECT_TRUE(audio_analysis::allFinite(rig.samples));
        EXPECT_FALSE(audio_analysis::hasDenormals(rig.samples));
    }
}

TEST(SolvContourTest, HoldKeepsTheSustainAndDecaySwitchChangeClearsHoldFlags)
{
    ContourRig rig;
    rig.values(1.0f, 20.0f, -1.0f, 0.6f); // negative release value: hold flag
    rig.gate.start();
    rig.run(100);
    // The gate is never ended here: the stage is already released with the note down, and only the
    // hold flag keeps the level at the sustain.
    EXPECT_EQ(rig.contour.stage(0), solvContour::kReleased);
    EXPECT_NEAR(rig.contour.level(0), 0.6, 1e-6);
    rig.contour.setDecaySwitch(0); // clears the hold flag: the release runs
    rig.run(200);
    EXPECT_EQ(rig.contour.stage(0), solvContour::kEnded);
}

TEST(SolvContourTest, WithoutUsersEveryVoiceIsIdle)
{
    // A bare contour, since the rig would attach an output to voice 0.
    solvContour contour;
    ASSERT_EQ(contour.prepare(32, kBlock, kHistory, 1), 0);
    for (int v = 0; v < 32; ++v)
        EXPECT_EQ(contour.stage(v), solvContour::kIdle);
    contour.attachOutput(3);
    contour.releaseOutput(3);
    EXPECT_FALSE(contour.isActive());
}

TEST(SolvContourTest, AfterARateChangeTheShortReleaseIs3_5ms)
{
    ContourRig rig;
    rig.values(1.0f, 400.0f, 1.0f, 0.5f);
    rig.contour.setSampleRate(96000.0f);
    // By the tenth rule a 400 ms decay would give 40 ms; the rate change puts 3.5 ms in its place.
    EXPECT_FLOAT_EQ(rig.contour.shortReleaseCoefficient(0), rig.contour.coefficientFor(3.5f));
}

} // namespace solvane_test
