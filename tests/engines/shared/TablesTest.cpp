/*
 * Checks the numeric helpers at the places where they are easiest to get wrong: table ends, guard
 * entries, NaN, infinities, zero times and near-zero states. Expected values are computed with the
 * standard maths functions in double and cast to float where the helper returns float. Exact
 * equality is demanded where a stored entry or a fixed value must come back, and a tolerance is
 * given where interpolation or rounding takes part. The sampled tables must be built before they
 * are read, and a build reports success as 0.
 */
#include "engines/shared/LogisticMap.h"
#include "engines/shared/SampledTable.h"
#include "engines/shared/SynthHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace shared_synth
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kPoints = 8192;

struct PowerCase
{
    double base;
};

// googletest prints a parameter through this operator, so a failing case shows its base instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const PowerCase& c)
{
    return os << c.base << "^x";
}

class PowerTable : public ::testing::TestWithParam<PowerCase>
{
};

// The exponential tables over -3..3: a reader interpolating from the last point reaches the
// guard entry, base^3, instead of whatever lies past the storage; lookups at and beyond the
// domain's ends hold the end values.
TEST_P(PowerTable, EdgesReadTheGuardEntry)
{
    const double base = GetParam().base;
    SampledTable table;
    // Entry i holds base^(-3 + 6i / 8192). Under the continuation guard the function is carried
    // one step further, to i = 8192, which is exactly x = 3.
    ASSERT_EQ(table.build(
                  kPoints, -3.0, 3.0, [base](double x) { return std::pow(base, x); },
                  SampledTable::Guard::continuation),
              0);
    ASSERT_EQ(table.size(), kPoints);
    const float top = static_cast<float>(std::pow(base, 3.0));
    const float bottom = static_cast<float>(std::pow(base, -3.0));
    const float* t = table.data();
    // The storage holds one entry more than size() reports, so index kPoints is valid here.
    EXPECT_EQ(t[kPoints], top);
    EXPECT_EQ(t[0], bottom);
    // A reader's position is x * scale + offset: x = -3 gives 0, x = 0 gives 4096 and x = 3 gives
    // 8192, the guard.
    EXPECT_FLOAT_EQ(table.getScale(), kPoints / 6.0f);
    EXPECT_FLOAT_EQ(table.getOffset(), kPoints / 2.0f);

    // A reader's own interpolation at the last point, fraction just below 1.
    const float f = std::nextafter(1.0f, 0.0f);
    // The tolerance follows the value, since base^3 runs from 512 for base 8 to 134217728 for base
    // 512.
    EXPECT_NEAR((1.0f - f) * t[kPoints - 1] + f * t[kPoints], top, 1e-6 * top);

    struct Case
    {
        float x;
        float expected;
        float relative; // tolerance, relative to the expected value
    };
    // A tolerance of 0 asks for the end entry itself. For base 512 one table step is a ratio of
    // about 1.0046, and the straight line between two entries errs by at most about 2.6e-6, inside
    // the 1e-5 allowed.
    const Case cases[] = {
        {3.0f, top, 0.0f},
        {std::nextafter(3.0f, 0.0f), top, 1e-5f},
        {2.9999f, static_cast<float>(std::pow(base, 2.9999)), 1e-5f},
        {100.0f, top, 0.0f},
        {std::numeric_limits<float>::infinity(), top, 0.0f},
        {-3.0f, bottom, 0.0f},
        {-100.0f, bottom, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), bottom, 0.0f},
        {0.0f, 1.0f, 1e-6f},
        {1.2345f, static_cast<float>(std::pow(base, 1.2345)), 1e-5f},
    };
    // Multiplying by the expected value gives a valid absolute tolerance because powers of a
    // positive base are positive.
    for (const Case& c : cases)
        EXPECT_NEAR(table.lookup(c.x), c.expected, c.relative * c.expected) << c.x;
}

INSTANTIATE_TEST_SUITE_P(Bases, PowerTable,
                         ::testing::Values(PowerCase{512.0}, PowerCase{8.0}, PowerCase{64.0},
                                           PowerCase{10.0}, PowerCase{16.0}));

// A periodic table's guard equals its first point; an unbounded one (the tangent at pi/2)
// repeats its last point instead of holding a huge value.
TEST(SampledTableGuard, PeriodicAndUnboundedTables)
{
    SampledTable sine;
    ASSERT_EQ(sine.build(
                  kPoints, 0.0, 2.0 * kPi, [](double x) { return std::sin(x); },
                  SampledTable::Guard::periodic),
              0);
    // In double, sin(2 * kPi) is about -2.4e-16 and not 0, so exact equality shows that the guard
    // is copied from the first point and not computed.
    EXPECT_EQ(sine.data()[kPoints], sine.data()[0]);
    EXPECT_NEAR(sine.lookup(static_cast<float>(kPi / 2.0)), 1.0f, 1e-6);

    SampledTable tangent;
    ASSERT_EQ(tangent.build(
                  kPoints, 0.0, kPi / 2.0, [](double x) { return std::tan(x); },
                  SampledTable::Guard::repeatLast),
              0);
    // The last point is tan(pi/2 * 8191/8192), about 5215, while the tangent evaluated at kPi / 2
    // would be near 1.6e16 and spoil every interpolation in the last interval.
    const float last = tangent.data()[kPoints - 1];
    EXPECT_EQ(tangent.data()[kPoints], last);
    EXPECT_EQ(tangent.lookup(static_cast<float>(kPi / 2.0)), last);
    EXPECT_EQ(tangent.lookup(10.0f), last);
    EXPECT_NEAR(tangent.lookup(static_cast<float>(kPi / 4.0)), 1.0f, 1e-5);
}

TEST(SampledTableGuard, InvalidTablesAreRefusedAndReadZero)
{
    SampledTable table;
    const auto identity = [](double x) { return x; };
    // No points and a domain of zero width are both refused with 1, and the table stays unbuilt.
    EXPECT_EQ(table.build(0, -1.0, 1.0, identity, SampledTable::Guard::continuation), 1);
    EXPECT_EQ(table.build(16, 1.0, 1.0, identity, SampledTable::Guard::continuation), 1);
    EXPECT_FALSE(table.isBuilt());
    EXPECT_EQ(table.lookup(0.5f), 0.0f);
    // A refused build does not block a later one. Here x = 0.5 is position 0.5 * 8 + 8 = 12, and
    // entry 12 holds -1 + 12 * 2 / 16 = 0.5.
    ASSERT_EQ(table.build(16, -1.0, 1.0, identity, SampledTable::Guard::continuation), 0);
    EXPECT_FLOAT_EQ(table.lookup(0.5f), 0.5f);
    table.release();
    EXPECT_EQ(table.lookup(0.5f), 0.0f);
}

struct ClampCase
{
    float position;
    float expected;
};

std::ostream& operator<<(std::ostream& os, const ClampCase& c)
{
    return os << c.position << " -> " << c.expected;
}

class LookupClamped : public ::testing::TestWithParam<ClampCase>
{
};

// Over {1, 2, 4}: interpolation inside, the first entry below, the last at and above the end.
TEST_P(LookupClamped, StaysOnTheTable)
{
    const ClampCase c = GetParam();
    const float table[3] = {1.0f, 2.0f, 4.0f};
    // Position 1.25 lies a quarter of the way from 2 to 4, which gives 2.5. NaN counts as below
    // the start and reads the first entry.
    EXPECT_FLOAT_EQ(lookupClamped(table, 3, c.position), c.expected);
    const float single[1] = {7.0f};
    // A single entry has no neighbour to interpolate with, so every position, infinite ones
    // included, must return it.
    EXPECT_EQ(lookupClamped(single, 1, c.position), 7.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, LookupClamped,
    ::testing::Values(ClampCase{-1.0f, 1.0f}, ClampCase{0.0f, 1.0f}, ClampCase{0.5f, 1.5f},
                      ClampCase{1.25f, 2.5f}, ClampCase{2.0f, 4.0f},
                      ClampCase{std::nextafter(2.0f, 0.0f), 4.0f}, ClampCase{1e9f, 4.0f},
                      ClampCase{std::numeric_limits<float>::infinity(), 4.0f},
                      ClampCase{-std::numeric_limits<float>::infinity(), 1.0f},
                      ClampCase{std::numeric_limits<float>::quiet_NaN(), 1.0f}));

struct GlideCase
{
    float timeMs;
    float rate;
    int samplesPerUpdate;
};

std::ostream& operator<<(std::ostream& os, const GlideCase& c)
{
    return os << c.timeMs << " ms at " << c.rate << " Hz, every " << c.samplesPerUpdate;
}

class Smoothing : public ::testing::TestWithParam<GlideCase>
{
};

// A glide updated every n samples with k(T) covers 1 - 1/e of a step in T milliseconds.
TEST_P(Smoothing, GlideReachesOneTimeConstantAfterT)
{
    const GlideCase c = GetParam();
    const float k = smoothingCoefficient(c.timeMs, c.rate, c.samplesPerUpdate);
    // A coefficient of 0 would never move the glide, and one above 1 would overshoot the target.
    ASSERT_GT(k, 0.0f);
    ASSERT_LE(k, 1.0f);
    const double samples = static_cast<double>(c.timeMs) * c.rate / 1000.0;
    // 50 ms at 44100 Hz is 2205 samples, or 50.11 updates of 44, rounded to 50. The tolerance
    // below is then 0.5 * 44 / 2205 + 0.0001, about 0.0101.
    const int updates = static_cast<int>(std::lround(samples / c.samplesPerUpdate));
    float x = 0.0f;
    for (int i = 0; i < updates; ++i)
        x += (1.0f - x) * k;
    // The update count is rounded to whole updates: within one update's share of the curve.
    const double tolerance = 0.5 * c.samplesPerUpdate / samples + 1e-4;
    EXPECT_NEAR(x, 1.0 - std::exp(-1.0), tolerance);
}

INSTANTIATE_TEST_SUITE_P(Times, Smoothing,
                         ::testing::Values(GlideCase{3.0f, 44100.0f, 1},
                                           GlideCase{20.0f, 48000.0f, 1},
                                           GlideCase{50.0f, 44100.0f, 44},
                                           GlideCase{500.0f, 96000.0f, 44}));

TEST(Smoothing, ZeroTimeOrRateJumps)
{
    // A coefficient of 1 covers the whole distance in one update, so zero or negative times, and a
    // zero rate, need no division.
    EXPECT_EQ(smoothingCoefficient(0.0f, 44100.0f, 1), 1.0f);
    EXPECT_EQ(smoothingCoefficient(-5.0f, 44100.0f, 44), 1.0f);
    EXPECT_EQ(smoothingCoefficient(3.0f, 0.0f, 1), 1.0f);
    // 3 ms at 44100 Hz is 132.3 samples, for a coefficient of about 0.00753.
    EXPECT_FLOAT_EQ(smoothingCoefficient(3.0f, 44100.0f, 1),
                    static_cast<float>(1.0 - std::exp(-1.0 / 132.3)));
}

TEST(FlushTiny, RecursiveStatesDropBelowTheLimits)
{
    // The float limit lies above the smallest normal float, about 1.18e-38, so a decaying state
    // becomes zero before it turns denormal. The unsuffixed literals below are doubles and have a
    // lower limit.
    EXPECT_EQ(flushTiny(5e-38f), 0.0f);
    EXPECT_EQ(flushTiny(-5e-38f), 0.0f);
    EXPECT_EQ(flushTiny(2e-37f), 2e-37f);
    EXPECT_EQ(flushTiny(5e-39), 0.0);
    EXPECT_EQ(flushTiny(2e-38), 2e-38);
    EXPECT_EQ(flushTiny(-0.25f), -0.25f);
}

// The map stays inside 0..1 and steps around its two traps.
TEST(LogisticMapSource, StaysInsideAndAvoidsTheTraps)
{
    LogisticMap map(0.1, 0.9999999);
    // One step is 4 * r * x * (1 - x), here about 0.36.
    EXPECT_DOUBLE_EQ(map.next(), 4.0 * 0.9999999 * 0.1 * 0.9);
    for (int i = 0; i < 10000; ++i)
    {
        const double x = map.next();
        // Both bounds are strict because 1 maps to 0 and 0 maps to itself, which would silence the
        // source for good.
        ASSERT_GT(x, 0.0) << i;
        ASSERT_LT(x, 1.0) << i;
    }

    struct Case
    {
        double start;
        double expected;
    };
    const Case traps[] = {{0.5, LogisticMap::kHighTrap}, // 4 * 0.5 * 0.5 = 1
                          {0.0, LogisticMap::kLowTrap},
                          {1.0, LogisticMap::kLowTrap}};
    for (const Case& c : traps)
    {
        LogisticMap trap(c.start, 1.0);
        EXPECT_EQ(trap.next(), c.expected) << c.start;
        // The replacement is also the stored state, so the next step starts from it and not from
        // the trapped value.
        EXPECT_EQ(trap.value(), c.expected);
    }
}
} // namespace
} // namespace shared_synth
