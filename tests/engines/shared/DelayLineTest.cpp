#include "engines/shared/bxmDelayLine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace shared_synth
{

namespace
{
// 32 samples per millisecond exactly (32000 * 0.001f rounds to 32), so a distance of k / 32 ms
// is exactly k samples.
constexpr float kRate = 32000.0f;
constexpr float kMsPerSample = 1.0f / 32.0f;

struct ReadCase
{
    int code;
    float samplesBack;
    float expected;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c)
{
    return os << "code " << c.code << " at " << c.samplesBack << " samples -> " << c.expected;
}

class DelayLineRead : public ::testing::TestWithParam<ReadCase>
{
};

// After 1, 2, 3: a distance of 0 reads the newest sample, one sample period the one before.
TEST_P(DelayLineRead, ReadsThePushedSamples)
{
    const ReadCase c = GetParam();
    bxmDelayLine<> line;
    ASSERT_EQ(line.allocate(kRate, 10.0f), 0);
    line.setInterpolation(c.code);
    for (float v : {1.0f, 2.0f, 3.0f})
        line.push(v);
    EXPECT_FLOAT_EQ(line.read(c.samplesBack * kMsPerSample), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, DelayLineRead,
                         ::testing::Values(ReadCase{5, 0.0f, 3.0f}, ReadCase{5, 1.0f, 2.0f},
                                           ReadCase{5, 2.0f, 1.0f}, ReadCase{5, 1.75f, 2.0f},
                                           ReadCase{1, 0.0f, 3.0f}, ReadCase{1, 1.0f, 2.0f},
                                           ReadCase{1, 0.5f, 2.5f}, ReadCase{1, 1.25f, 1.75f},
                                           ReadCase{3, 0.5f, 2.5f}, ReadCase{0, 1.5f, 1.5f},
                                           // all-pass from a zero state: (1 - f) s[p] + s[p-1]
                                           ReadCase{2, 0.0f, 5.0f}, ReadCase{2, 1.5f, 2.0f},
                                           // inverted spline: -(0.5 (1-f)^2, 0.5 + f - f^2,
                                           // 0.5 f^2) over 3, 2, 1
                                           ReadCase{4, 0.0f, -2.5f}, ReadCase{4, 0.5f, -2.0f}));

struct ConstantCase
{
    float value;
    float samplesBack;
};

std::ostream& operator<<(std::ostream& os, const ConstantCase& c)
{
    return os << c.value << " at " << c.samplesBack << " samples";
}

class DelayLineSpline : public ::testing::TestWithParam<ConstantCase>
{
};

// The spline's weights add up to -1: a constant c reads as -c at any distance and fraction.
TEST_P(DelayLineSpline, ConstantReadsNegated)
{
    const ConstantCase c = GetParam();
    bxmDelayLine<> line;
    ASSERT_EQ(line.allocate(kRate, 2.0f), 0);
    EXPECT_EQ(line.getInterpolation(), 4); // the default after allocation
    for (int i = 0; i < 200; ++i)
        line.push(c.value);
    EXPECT_NEAR(line.read(c.samplesBack * kMsPerSample), -c.value,
                1e-6 * std::abs(c.value)); // float rounding of the weights
}

INSTANTIATE_TEST_SUITE_P(Constants, DelayLineSpline,
                         ::testing::Values(ConstantCase{1.0f, 0.0f}, ConstantCase{1.0f, 0.3f},
                                           ConstantCase{-0.5f, 10.7f}, ConstantCase{0.25f, 99.9f},
                                           ConstantCase{3.0f, 150.0f}));

// Ramp values identify each sample by the index at which it was pushed.
float rampValue(int index)
{
    return static_cast<float>(index % 1000) + 1.0f;
}

// Past 2L pushes the write positions have wrapped twice; every distance up to L - 3 still reads
// the sample pushed that many steps before the newest, and fractions interpolate between them.
TEST(DelayLineWrap, ReadsTheLatestSamplesAfterTwoLengths)
{
    bxmDelayLine<> line;
    ASSERT_EQ(line.allocate(kRate, 1.0f), 0);
    const int length = line.getLength();
    ASSERT_EQ(length, 96);
    const int pushes = 2 * length + 7;
    for (int i = 0; i < pushes; ++i)
        line.push(rampValue(i));
    const int newest = pushes - 1;
    for (int j = 0; j <= length - 3; ++j)
    {
        line.setInterpolation(5);
        EXPECT_EQ(line.read(static_cast<float>(j) * kMsPerSample), rampValue(newest - j))
            << "j = " << j;
        if (j < length - 3)
        {
            line.setInterpolation(1);
            const float half = static_cast<float>(j) + 0.5f;
            EXPECT_FLOAT_EQ(line.read(half * kMsPerSample),
                            0.5f * (rampValue(newest - j) + rampValue(newest - j - 1)))
                << "j = " << j;
        }
    }
}

struct BoundsCase
{
    const char* name;
    float rate;
    float distanceMs;
    bool expectNewest; // else the oldest readable sample, L - 3 back
};

std::ostream& operator<<(std::ostream& os, const BoundsCase& c)
{
    return os << c.name;
}

class DelayLineBounds : public ::testing::TestWithParam<BoundsCase>
{
};

// Distances beyond the line (a long time, a rate above the 96 kHz the line is sized for) read
// the oldest sample the line holds; negative or invalid ones read the newest. No read leaves the
// buffer (the address sanitizer build runs these too).
TEST_P(DelayLineBounds, DistanceIsLimitedToTheLine)
{
    const BoundsCase c = GetParam();
    for (int code : {1, 2, 4, 5})
    {
        bxmDelayLine<> line;
        ASSERT_EQ(line.allocate(c.rate, 10.0f), 0);
        const int length = line.getLength();
        ASSERT_EQ(length, 960);
        line.setInterpolation(code);
        const int pushes = length + 50;
        for (int i = 0; i < pushes; ++i)
            line.push(rampValue(i));
        const int newest = pushes - 1;
        const int back = c.expectNewest ? 0 : length - 3;
        const float s0 = rampValue(newest - back);
        const float s1 = rampValue(newest - back - 1);
        const float s2 = rampValue(newest - back - 2);
        float expected = s0; // codes 1 and 5 at a whole distance
        if (code == 2)
            expected = s0 + s1; // zero all-pass state, fraction 0
        else if (code == 4)
            expected = -(0.5f * s0 + 0.5f * s1 + 0.0f * s2);
        const float got = line.read(c.distanceMs);
        EXPECT_TRUE(std::isfinite(got)) << "code " << code;
        EXPECT_FLOAT_EQ(got, expected) << "code " << code;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Distances, DelayLineBounds,
    ::testing::Values(
        BoundsCase{"twice_the_line_at_192kHz", 192000.0f, 10.0f, false},
        BoundsCase{"the_line_at_192kHz", 192000.0f, 5.0f, false},
        BoundsCase{"far_too_long", 48000.0f, 1e9f, false},
        BoundsCase{"infinite", 48000.0f, std::numeric_limits<float>::infinity(), false},
        BoundsCase{"negative", 48000.0f, -3.0f, true},
        BoundsCase{"slightly_negative", 48000.0f, -1e-4f, true},
        BoundsCase{"minus_infinity", 48000.0f, -std::numeric_limits<float>::infinity(), true},
        BoundsCase{"not_a_number", 48000.0f, std::numeric_limits<float>::quiet_NaN(), true}),
    [](const ::testing::TestParamInfo<BoundsCase>& param)
    { return std::string(param.param.name); });

// The owner's fourth read sees the samples from the one j back towards the oldest, the fraction
// and the distance it asked for.
struct ProbeRead
{
    static float read(const float* at, float f, float distanceMs) noexcept
    {
        return at[-1] * 100.0f + f * 10.0f + distanceMs;
    }
};

TEST(DelayLineFourthRead, OwnerSuppliesTheFourthRead)
{
    bxmDelayLine<ProbeRead> line;
    ASSERT_EQ(line.allocate(kRate, 1.0f), 0);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
        line.push(v);
    // 1.5 samples back: j = 1 (sample 3), the probe reads the one further back (2).
    const float distance = 1.5f * kMsPerSample;
    EXPECT_FLOAT_EQ(line.read(distance), 200.0f + 5.0f + distance);
    line.setInterpolation(5);
    EXPECT_FLOAT_EQ(line.read(distance), 3.0f); // the other codes stay the line's own
}

TEST(DelayLineLife, ClearRateAndFailedAllocation)
{
    bxmDelayLine<> line;
    EXPECT_FALSE(line.isAllocated());
    line.push(1.0f); // ignored before allocation
    EXPECT_EQ(line.read(0.0f), 0.0f);

    // A length beyond what the indices hold is refused, and so is an invalid one: the owner's
    // construction fails instead of running on a missing buffer.
    EXPECT_EQ(line.allocate(48000.0f, 1e7f), 1);
    EXPECT_FALSE(line.isAllocated());
    EXPECT_EQ(line.allocate(48000.0f, std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_FALSE(line.isAllocated());

    ASSERT_EQ(line.allocate(44100.0f, 5001.0f), 0);
    EXPECT_EQ(line.getLength(), 480096); // 96 per ms, whatever the rate
    EXPECT_FLOAT_EQ(line.getSamplesPerMs(), 44.1f);
    line.setRate(96000.0f);
    EXPECT_FLOAT_EQ(line.getSamplesPerMs(), 96.0f);
    EXPECT_EQ(line.getLength(), 480096); // a rate change keeps the length

    line.setInterpolation(5);
    line.push(0.75f);
    EXPECT_EQ(line.read(0.0f), 0.75f);
    line.clear();
    EXPECT_EQ(line.read(0.0f), 0.0f);
    // Cleared again after more pushes, and a clear of a clean line changes nothing.
    line.clear();
    line.push(0.5f);
    line.push(0.25f);
    EXPECT_EQ(line.read(1.0f / 96.0f), 0.5f);
    line.clear();
    EXPECT_EQ(line.read(0.0f), 0.0f);
    EXPECT_EQ(line.read(1.0f / 96.0f), 0.0f);
    line.release();
    EXPECT_FALSE(line.isAllocated());
    EXPECT_EQ(line.read(0.0f), 0.0f);
}
long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct ClearCase
{
    const char* name;
    int before; // samples pushed, then a clear: where the counted pushes start
    int pushed; // samples pushed before the counted clear
};

std::ostream& operator<<(std::ostream& os, const ClearCase& c)
{
    return os << c.name;
}

class DelayLineClear : public ::testing::TestWithParam<ClearCase>
{
};

// A clear leaves nothing of what was pushed at any distance, whether the pushes started at the
// line's start or inside it, wrapped once or went round more than twice; and it writes only
// what was pushed, so the line's untouched pages stay so (before, a clear at a preset change
// faulted the whole line in on the audio thread).
TEST_P(DelayLineClear, LeavesNothingAndFaultsInNoUntouchedPage)
{
    const auto& c = GetParam();
    bxmDelayLine<> line;
    ASSERT_EQ(line.allocate(96000.0f, 5001.0f), 0); // 480096 samples, 3.7 MB in both copies
    const int length = line.getLength();
    line.setInterpolation(bxmDelayLine<>::kNearest);
    for (int i = 0; i < c.before; ++i)
        line.push(-0.5f);
    line.clear();
    for (int i = 0; i < c.pushed; ++i)
        line.push(1.0f + static_cast<float>(i % 7));

    const long faults = threadMinorFaults();
    line.clear();
    const long clearFaults = threadMinorFaults() - faults;
    // Where the pushes have not reached every page, the others stay untouched (a few for the
    // stack, and under the address sanitizer its shadow; the whole line is 935).
    if (c.before + c.pushed < length)
    {
        EXPECT_LE(clearFaults, 16) << "a clear faulted in pages nothing pushed into";
    }

    int nonZero = 0;
    for (int j = 0; j < length - 2; ++j)
        nonZero += line.read(static_cast<float>(j) / 96.0f) != 0.0f ? 1 : 0;
    EXPECT_EQ(nonZero, 0) << "samples read back after the clear";

    // The line goes on as a fresh one: the next push reads back, and a second clear empties it.
    line.push(0.25f);
    EXPECT_EQ(line.read(0.0f), 0.25f);
    EXPECT_EQ(line.read(1.0f / 96.0f), 0.0f);
    line.clear();
    EXPECT_EQ(line.read(0.0f), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Spans, DelayLineClear,
                         ::testing::Values(ClearCase{"nothing", 0, 0},
                                           ClearCase{"a few from the start", 0, 1000},
                                           ClearCase{"a few from inside", 300000, 1000},
                                           ClearCase{"across the wrap", 400000, 200000},
                                           ClearCase{"a whole length from inside", 1000, 480096},
                                           ClearCase{"two and a half lengths", 7, 1200240}),
                         [](const ::testing::TestParamInfo<ClearCase>& param)
                         {
                             std::string name;
                             for (const char* p = param.param.name; *p != 0; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });
} // namespace
} // namespace shared_synth
