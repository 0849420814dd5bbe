#include "engines/shared/SoftClipper.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace shared_synth
{

namespace
{
// Small-signal figures of interpolate, arctangent, decimate. The DC gain is that of the taps:
// 2 x (h[1] + h[3] + ... + h[63]) for the interpolator (about 1.0071) times the full sum for the
// decimator (about 1.0063), not 1. The delay is 31.5 samples: each filter's centre lies 32.5
// samples of the 2x rate back, less the one 2x sample that the pair of outputs stands ahead.
constexpr double kSmallSignalGain = 1.0135;
constexpr double kGainTolerance = 2e-4; // the taps' rounding to 6 decimals and the table slope
constexpr double kDelaySamples = 31.5;
constexpr double kDecimatorGain = 1.0063;

std::vector<float> clipped(SoftClipper& clipper, std::vector<float> x, int voice, int blockSize)
{
    for (size_t start = 0; start < x.size(); start += static_cast<size_t>(blockSize))
    {
        const size_t n = std::min(x.size() - start, static_cast<size_t>(blockSize));
        clipper.clip(x.data() + start, static_cast<int>(n), voice);
    }
    return x;
}

struct SmallCase
{
    float amplitude;
    int blockSize; // the voice's rings carry over between calls of any size
};

std::ostream& operator<<(std::ostream& os, const SmallCase& c)
{
    return os << "amplitude " << c.amplitude << ", blocks of " << c.blockSize;
}

class SoftClipperSmall : public ::testing::TestWithParam<SmallCase>
{
};

// A small impulse comes back as the filters' impulse response: area = the small-signal gain,
// centre of mass = the fixed delay; a small step settles to the same gain.
TEST_P(SoftClipperSmall, PassesWithTheFiltersGainAndDelay)
{
    const SmallCase c = GetParam();
    SoftClipper clipper;
    ASSERT_EQ(clipper.construct(), 0);

    std::vector<float> x(256, 0.0f);
    x[0] = c.amplitude;
    const std::vector<float> y = clipped(clipper, x, 3, c.blockSize);
    double area = 0.0;
    double moment = 0.0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        area += y[n];
        moment += static_cast<double>(n) * y[n];
    }
    EXPECT_NEAR(area / c.amplitude, kSmallSignalGain, kGainTolerance);
    EXPECT_NEAR(moment / area, kDelaySamples, 0.01); // symmetric taps: an exact half sample
    // Nothing past the filters' reach: 32 input samples interpolated, 66 taps decimated.
    for (size_t n = 64; n < y.size(); ++n)
        EXPECT_EQ(y[n], 0.0f) << n;

    clipper.reset(3);
    const std::vector<float> step =
        clipped(clipper, std::vector<float>(512, c.amplitude), 3, c.blockSize);
    EXPECT_NEAR(step.back() / c.amplitude, kSmallSignalGain, kGainTolerance);
    EXPECT_TRUE(audio_analysis::allFinite(step));
    EXPECT_FALSE(audio_analysis::hasDenormals(step));
}

INSTANTIATE_TEST_SUITE_P(Amplitudes, SoftClipperSmall,
                         ::testing::Values(SmallCase{0.001f, 44}, SmallCase{-0.002f, 44},
                                           SmallCase{0.0005f, 1}, SmallCase{0.004f, 7}));

struct LoudCase
{
    float value;
    double expected; // the settled output
};

std::ostream& operator<<(std::ostream& os, const LoudCase& c)
{
    return os << c.value << " -> " << c.expected;
}

class SoftClipperLoud : public ::testing::TestWithParam<LoudCase>
{
};

// A loud constant sits on the table's end: atan(8191 / 819.2) = 1.4711 above, atan(-10) below,
// times the decimator's gain.
TEST_P(SoftClipperLoud, ConstantSettlesOnTheTableEnd)
{
    const LoudCase c = GetParam();
    SoftClipper clipper;
    ASSERT_EQ(clipper.construct(), 0);
    const std::vector<float> y = clipped(clipper, std::vector<float>(400, c.value), 0, 44);
    EXPECT_NEAR(y.back(), c.expected, 2e-4); // the decimator's sum, rounded to 1.0063
    EXPECT_TRUE(audio_analysis::allFinite(y));
    // The attack rings (the interpolator's ripple swings through the curve), but no output
    // exceeds the decimator's absolute tap sum times the curve's largest value.
    double absoluteTaps = 0.0;
    for (float h : Resampler2x::kFilter)
        absoluteTaps += std::abs(static_cast<double>(h));
    EXPECT_LE(audio_analysis::peak(y), absoluteTaps * std::atan(10.0));
}

INSTANTIATE_TEST_SUITE_P(
    Constants, SoftClipperLoud,
    ::testing::Values(LoudCase{100.0f, std::atan(8191.0 / 819.2) * kDecimatorGain},
                      LoudCase{1e6f, std::atan(8191.0 / 819.2) * kDecimatorGain},
                      LoudCase{-100.0f, std::atan(-10.0) * kDecimatorGain}));

struct VoiceCase
{
    int played;
    int other;
};

std::ostream& operator<<(std::ostream& os, const VoiceCase& c)
{
    return os << "voice " << c.played << " beside " << c.other;
}

class SoftClipperVoices : public ::testing::TestWithParam<VoiceCase>
{
};

// Each voice has its own rings: an impulse on one voice leaves another silent, and resetting a
// voice removes its own tail only.
TEST_P(SoftClipperVoices, VoiceStatesStayApart)
{
    const VoiceCase c = GetParam();
    SoftClipper clipper;
    ASSERT_EQ(clipper.construct(), 0);
    std::vector<float> hit(44, 0.0f);
    hit[0] = 0.5f;
    const std::vector<float> silence(44, 0.0f);

    clipped(clipper, hit, c.played, 44);
    EXPECT_EQ(audio_analysis::peak(clipped(clipper, silence, c.other, 44)), 0.0);
    const double tail = audio_analysis::peak(clipped(clipper, silence, c.played, 44));
    EXPECT_GT(tail, 1e-3); // the filters' response still coming out (peak about 0.0054)

    clipped(clipper, hit, c.other, 44);
    clipper.reset(c.played);
    EXPECT_EQ(audio_analysis::peak(clipped(clipper, silence, c.played, 44)), 0.0);
    EXPECT_GT(audio_analysis::peak(clipped(clipper, silence, c.other, 44)), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SoftClipperVoices,
                         ::testing::Values(VoiceCase{31, 0}, VoiceCase{0, 31}, VoiceCase{5, 6},
                                           VoiceCase{40, 0}, // clamped to voice 31
                                           VoiceCase{-3, 31}));

// Edge inputs of the arctangent lookup. From 10 - 1/819.2 up to 10 the interpolation would need
// an entry after the last: these read the last entry, like 10 and above.
TEST(SoftClipperTable, EdgeInputsReadInsideTheTable)
{
    SoftClipper clipper;
    ASSERT_EQ(clipper.construct(), 0);
    const float last = static_cast<float>(std::atan(8191.0 / 819.2));
    const float first = static_cast<float>(std::atan(-10.0));
    struct Case
    {
        float x;
        float expected;
    };
    const Case cases[] = {
        {std::nextafter(10.0f, 0.0f), last},
        {9.9999f, last},
        {9.9990f, last},
        {static_cast<float>(8191.0 / 819.2), last},
        {10.0f, last},
        {1e30f, last},
        {std::numeric_limits<float>::infinity(), last},
        {-10.0f, first},
        {std::nextafter(-10.0f, -20.0f), first},
        {-1e30f, first},
        {std::numeric_limits<float>::quiet_NaN(), first},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipper.lookup(c.x), c.expected) << c.x;
    // Inside the table the lookup follows the arctangent (linear interpolation between entries
    // 1/819.2 apart).
    for (float x : {-9.9f, -3.0f, -0.5f, 0.001f, 0.7f, 2.0f, 9.998f})
        EXPECT_NEAR(clipper.lookup(x), std::atan(x), 1e-6) << x;
}

// The table is built once for all clippers and lives as long as one of them holds it.
TEST(SoftClipperTable, SharedByEveryClipperAndCounted)
{
    const int before = SoftClipper::tableUsers();
    {
        SoftClipper a;
        SoftClipper b;
        EXPECT_EQ(a.lookup(1.0f), 0.0f); // no table before construct
        ASSERT_EQ(a.construct(), 0);
        ASSERT_EQ(b.construct(), 0);
        EXPECT_EQ(SoftClipper::tableUsers(), before + 2);
        ASSERT_EQ(b.construct(), 0); // constructing again keeps one share
        EXPECT_EQ(SoftClipper::tableUsers(), before + 2);
        a.release();
        a.release();
        EXPECT_EQ(SoftClipper::tableUsers(), before + 1);
        EXPECT_NEAR(b.lookup(1.0f), std::atan(1.0), 1e-6);
        std::vector<float> x(8, 1.0f);
        a.clip(x.data(), 8, 0); // a released clipper leaves the buffer as it is
        EXPECT_EQ(x[7], 1.0f);
    }
    EXPECT_EQ(SoftClipper::tableUsers(), before);

    SoftClipper again;
    ASSERT_EQ(again.construct(), 0);
    EXPECT_NEAR(again.lookup(-2.0f), std::atan(-2.0), 1e-6);
}
} // namespace
} // namespace shared_synth
