#include "tests/engines/dovrel/synth/FxTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

namespace dovrel
{

using namespace dovrel_fx_test;

namespace
{
constexpr float kSideOffsetMeanMs = 2.5f; // the two side offsets always sum to 5 ms

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (auto& s : x)
        s = dist(gen);
    return x;
}

// Centre of an echo in [from, to): weights are the negated samples (the taps are inverted and
// their B-spline weights all of one sign). A tap of d samples centres at d + 0.5 after its
// impulse.
double echoCentre(const std::vector<float>& y, size_t from, size_t to, double* sum = nullptr)
{
    double w = 0.0;
    double m = 0.0;
    for (size_t i = from; i < to && i < y.size(); ++i)
    {
        w += -static_cast<double>(y[i]);
        m += -static_cast<double>(y[i]) * static_cast<double>(i);
    }
    if (sum != nullptr)
        *sum = -w;
    return w != 0.0 ? m / w : -1.0;
}

std::unique_ptr<DovrelChorus> makeChorus(float rate = 44100.0f)
{
    auto chorus = std::make_unique<DovrelChorus>();
    if (chorus->init(rate) != 0)
        return nullptr;
    return chorus;
}

TEST(DovrelChorusSetUp, StartsAsTheEngineExpects)
{
    auto chorus = makeChorus();
    ASSERT_NE(chorus, nullptr);
    EXPECT_FLOAT_EQ(chorus->getWetGain(), 0.5f);
    EXPECT_FLOAT_EQ(chorus->getDryGain(), 0.5f);
    EXPECT_FLOAT_EQ(chorus->getBaseDelayMs(), 5.0f);
    EXPECT_NEAR(chorus->getLongestDelayMs(), 1486.08f, 0.01f); // 65536 samples at 44.1 kHz
    for (int i = 0; i < DovrelChorus::kLfoCount; ++i)
        EXPECT_FLOAT_EQ(chorus->lfo(i).getFrequency(), 0.015f) << "LFO " << i;

    chorus->setParameters(1, 0.4f, 0.3f, 0.8f);
    EXPECT_FLOAT_EQ(chorus->lfo(0).getFrequency(), 0.8f);
    EXPECT_FLOAT_EQ(chorus->lfo(1).getFrequency(), 0.707106f * 0.8f);
    EXPECT_FLOAT_EQ(chorus->lfo(2).getFrequency(), 0.353553f * 0.8f);
    EXPECT_FLOAT_EQ(chorus->lfo(3).getFrequency(), 0.02f);
    chorus->setParameters(0, 0.4f, 2.0f, 0.0f); // depth above 1 and a rate of 0
    EXPECT_FLOAT_EQ(chorus->getDepthTarget(), 1.0f);
    EXPECT_FLOAT_EQ(chorus->lfo(0).getFrequency(), 1e-6f);
}

// After the first parameter call the base delay glides from 5 to 20 ms with 40 ms.
TEST(DovrelChorusSetUp, BaseDelayGlidesToTwentyMs)
{
    auto chorus = makeChorus();
    ASSERT_NE(chorus, nullptr);
    chorus->setParameters(0, 0.5f, 0.5f, 1.0f);
    std::vector<float> l(32 * 10, 0.0f);
    std::vector<float> r(l.size(), 0.0f);
    processChorus(*chorus, l, r);
    const double expected = 20.0 - 15.0 * std::exp(-320.0 / (40.0 * 44.1));
    EXPECT_NEAR(chorus->getBaseDelayMs(), expected, 1e-3); // float glide against the closed form
    settle(*chorus, 0.5f);
    EXPECT_FLOAT_EQ(chorus->getBaseDelayMs(), 20.0f);
}

TEST(DovrelChorusMix, DryWetZeroPassesTheInput)
{
    auto chorus = makeChorus();
    ASSERT_NE(chorus, nullptr);
    chorus->setParameters(2, 0.0f, 0.5f, 1.0f);
    settle(*chorus, 1.0f);
    ASSERT_EQ(chorus->getWetGain(), 0.0f);
    ASSERT_EQ(chorus->getDryGain(), 1.0f);

    const std::vector<float> inL = noise(8192, 1);
    const std::vector<float> inR = noise(8192, 2);
    std::vector<float> l = inL;
    std::vector<float> r = inR;
    processChorus(*chorus, l, r);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        ASSERT_EQ(l[i], inL[i]) << i; // exact: dry weight 1, wet weight 0
        ASSERT_EQ(r[i], inR[i]) << i;
    }
}

// Dry/wet 1 and depth 0: no dry sound; one inverted tap per side at 20 ms, the sides pushed
// apart by their offsets (mean 2.5 ms). Types add taps without normalising.
TEST(DovrelChorusMix, WetOnlyGivesTheInvertedTaps)
{
    for (const int voices : {0, 1, 2})
    {
        auto chorus = makeChorus();
        ASSERT_NE(chorus, nullptr);
        chorus->setParameters(voices, 1.0f, 0.0f, 1.0f);
        settle(*chorus, 1.0f);
        std::vector<float> l = impulse(4410);
        std::vector<float> r = impulse(4410);
        processChorus(*chorus, l, r);
        EXPECT_EQ(l[0], 0.0f);
        EXPECT_EQ(r[0], 0.0f);
        double sumL = 0.0;
        double sumR = 0.0;
        const double cL = echoCentre(l, 0, l.size(), &sumL);
        const double cR = echoCentre(r, 0, r.size(), &sumR);
        // Each tap's weights sum to -1. The slowly moving side offsets stretch one side's echo
        // and squeeze the other's (Doppler, 3e-4 per tap); the two sides' sum cancels that.
        EXPECT_NEAR(sumL, -(voices + 1), 1.5e-3 * (voices + 1)) << voices;
        EXPECT_NEAR(sumR, -(voices + 1), 1.5e-3 * (voices + 1)) << voices;
        EXPECT_NEAR(sumL + sumR, -2.0 * (voices + 1), 1e-5 * (voices + 1)) << voices;
        // Within a tenth of a sample of 22.5 ms + half a sample.
        EXPECT_NEAR(0.5 * (cL + cR), (20.0 + kSideOffsetMeanMs) * 44.1 + 0.5, 0.1) << voices;
        EXPECT_GT(cL, cR) << "the left offset starts above the right one";
    }
}

TEST(DovrelChorusMix, MonoInputComesOutWide)
{
    auto chorus = makeChorus();
    ASSERT_NE(chorus, nullptr);
    chorus->setParameters(1, 1.0f, 0.3f, 0.5f);
    settle(*chorus, 1.0f);
    std::vector<float> l = noise(44100, 3);
    std::vector<float> r = l;
    processChorus(*chorus, l, r);
    std::vector<float> diff(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        diff[i] = l[i] - r[i];
    EXPECT_GT(audio_analysis::rms(diff), 0.1 * audio_analysis::rms(l));
}

// ---------------------------------------------------------------------------------------------
// Sweep

struct SweepCase
{
    float initRate;
    float runRate;
    float depth;
    double lowMs;
    double highMs;
};

std::ostream& operator<<(std::ostream& os, const SweepCase& c)
{
    return os << c.initRate << " -> " << c.runRate << " Hz, depth " << c.depth << ": " << c.lowMs
              << ".." << c.highMs << " ms";
}

class DovrelChorusSweep : public ::testing::TestWithParam<SweepCase>
{
};

// An impulse every 100 ms into a wet-only chorus at a 0.1 Hz sweep: each echo gives the tap
// delay of its moment (mean of the sides less the mean offset). Over 11 s the delays reach
// 20 ms x 4^-depth and 20 ms x 4^depth and no further, and the extremes lie half a sweep
// period (5 s) apart, also after a rate change.
TEST_P(DovrelChorusSweep, TapDelayStaysWithinItsLimits)
{
    const SweepCase c = GetParam();
    auto chorus = makeChorus(c.initRate);
    ASSERT_NE(chorus, nullptr);
    if (c.runRate != c.initRate)
    {
        chorus->setSampleRate(c.runRate);
    }
    chorus->setParameters(0, 1.0f, c.depth, 0.1f);
    settle(*chorus, 1.0f);

    const double perMs = c.runRate * 0.001;
    const auto spacing = static_cast<size_t>(100.0 * perMs);
    const size_t count = 110;
    std::vector<float> l(spacing * count, 0.0f);
    for (size_t k = 0; k < count; ++k)
        l[k * spacing] = 1.0f;
    std::vector<float> r = l;
    processChorus(*chorus, l, r);

    double low = 1e9;
    double high = -1e9;
    size_t lowAt = 0;
    size_t highAt = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const size_t p = k * spacing;
        const size_t from = p + static_cast<size_t>(3.0 * perMs);
        const size_t to = p + static_cast<size_t>(95.0 * perMs);
        const double cL = echoCentre(l, from, to);
        const double cR = echoCentre(r, from, to);
        ASSERT_GT(cL, 0.0) << "echo of impulse " << k;
        const double ms = (0.5 * (cL + cR) - static_cast<double>(p) - 0.5) / perMs -
                          static_cast<double>(kSideOffsetMeanMs);
        if (ms < low)
        {
            low = ms;
            lowAt = k;
        }
        if (ms > high)
        {
            high = ms;
            highAt = k;
        }
    }
    // Sampled every 3.6 degrees of the sweep: the extremes are met within 0.5 %.
    EXPECT_GE(low, c.lowMs - 0.05);
    EXPECT_LE(low, c.lowMs * 1.005 + 0.05);
    EXPECT_LE(high, c.highMs + 0.05);
    EXPECT_GE(high, c.highMs * 0.995 - 0.05);
    if (c.lowMs != c.highMs)
    {
        const double halfPeriod =
            std::abs(static_cast<double>(highAt) - static_cast<double>(lowAt)) * 0.1;
        EXPECT_NEAR(halfPeriod, 5.0, 0.15) << "the sweep keeps its rate in Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DovrelChorusSweep,
                         ::testing::Values(SweepCase{44100.0f, 44100.0f, 0.0f, 20.0, 20.0},
                                           SweepCase{44100.0f, 44100.0f, 0.5f, 10.0, 40.0},
                                           SweepCase{44100.0f, 44100.0f, 1.0f, 5.0, 80.0},
                                           // limited to depth 1 and 0
                                           SweepCase{44100.0f, 44100.0f, 3.0f, 5.0, 80.0},
                                           SweepCase{44100.0f, 44100.0f, -1.0f, 20.0, 20.0},
                                           SweepCase{48000.0f, 48000.0f, 1.0f, 5.0, 80.0},
                                           SweepCase{44100.0f, 48000.0f, 1.0f, 5.0, 80.0},
                                           SweepCase{44100.0f, 96000.0f, 0.5f, 10.0, 40.0}));

// Re-rated to 48 kHz the fixed tap (depth 0) still sits at 22.5 ms, not at the 44.1 kHz
// sample count.
TEST(DovrelChorusRate, TapTimeFollowsARateChange)
{
    auto chorus = makeChorus();
    ASSERT_NE(chorus, nullptr);
    chorus->setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(chorus->getSamplesPerMs(), 48.0f);
    EXPECT_NEAR(chorus->getLongestDelayMs(), 1365.33f, 0.01f);
    EXPECT_FLOAT_EQ(chorus->getSmoothingCoefficient(), 1.0f - std::exp(-1.0f / (40.0f * 48.0f)));
    chorus->setParameters(0, 1.0f, 0.0f, 1.0f);
    settle(*chorus, 1.0f);
    std::vector<float> l = impulse(4800);
    std::vector<float> r = impulse(4800);
    processChorus(*chorus, l, r);
    const double centre = 0.5 * (echoCentre(l, 0, l.size()) + echoCentre(r, 0, r.size()));
    EXPECT_NEAR(centre, 22.5 * 48.0 + 0.5, 0.1); // a tenth of a sample
}

// ---------------------------------------------------------------------------------------------
// Denormals

// A decaying input passes through the denormal range: the ring takes nothing below 1e-37, so
// once the input is that small for longer than the longest tap, the wet output is exactly 0
// (no flush-to-zero mode here); under the engine's flush-to-zero scope nothing denormal comes
// out at all.
// A clear silences the taps and writes only what was stored since the last one: the line's
// other pages stay untouched.
TEST(DovrelChorusClear, SilencesTheTapsAndFaultsInNoUntouchedPage)
{
    for (const size_t before : {size_t{0}, size_t{20000}})
    {
        SCOPED_TRACE(before);
        auto chorus = makeChorus(48000.0f);
        ASSERT_NE(chorus, nullptr);
        chorus->setParameters(2, 1.0f, 1.0f, 1.0f);
        std::vector<float> l(before, 0.25f), r(before, -0.25f);
        processChorus(*chorus, l, r);
        chorus->clear();
        l.assign(4800, 1.0f);
        r.assign(4800, 0.5f);
        processChorus(*chorus, l, r);

        const long faults = threadMinorFaults();
        chorus->clear();
        // A few for the stack (under the address sanitizer its shadow too).
        EXPECT_LE(threadMinorFaults() - faults, 16) << "the clear faulted in untouched pages";
        l.assign(48000, 0.0f);
        r.assign(48000, 0.0f);
        processChorus(*chorus, l, r);
        EXPECT_EQ(audio_analysis::peak(l), 0.0);
        EXPECT_EQ(audio_analysis::peak(r), 0.0);
    }
}

TEST(DovrelChorusDenormals, TinyInputNeverReachesTheRing)
{
    for (const bool ftz : {false, true})
    {
        auto chorus = makeChorus();
        ASSERT_NE(chorus, nullptr);
        chorus->setParameters(2, 1.0f, 1.0f, 1.0f);
        settle(*chorus, 1.0f);
        std::vector<float> l(44100);
        float v = 0.5f;
        size_t tinyFrom = 0;
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = v;
            v *= 0.9f;
            if (tinyFrom == 0 && std::abs(v) < 1e-37f)
                tinyFrom = i + 1;
        }
        std::vector<float> r = l;
        if (ftz)
        {
            const ScopedFlushToZero noDenormals;
            processChorus(*chorus, l, r);
        }
        else
        {
            processChorus(*chorus, l, r);
        }
        EXPECT_TRUE(audio_analysis::allFinite(l));
        const size_t quiet = tinyFrom + static_cast<size_t>(90.0 * 44.1);
        ASSERT_LT(quiet, l.size());
        EXPECT_EQ(audio_analysis::peak(slice(l, quiet, l.size())), 0.0) << "ftz " << ftz;
        EXPECT_EQ(audio_analysis::peak(slice(r, quiet, r.size())), 0.0) << "ftz " << ftz;
        if (ftz)
        {
            EXPECT_FALSE(audio_analysis::hasDenormals(l));
            EXPECT_FALSE(audio_analysis::hasDenormals(r));
        }
    }
}
} // namespace
} // namespace dovrel
