/*
 * Checks the functions that turn plugin parameter values, mostly floats from 0 to 1, into times,
 * frequencies, gains, semitones, steps and text. Expected results are literal numbers or short
 * formulas, so a changed table entry or rounding shows up directly. Inputs outside the range are
 * fed in too, to pin what happens at the ends. The tests share no state, except that the last one
 * switches the process-wide numeric locale and has to put it back.
 */
#include "engines/dovrel/plugin/DovrelConversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace dovrel
{

namespace C = DovrelConversions;

namespace
{
std::string fixed(double value, int precision)
{
    char text[64];
    C::formatFixed(text, sizeof(text), value, precision);
    return text;
}
} // namespace

TEST(DovrelConversions, TablesInterpolateBetweenEvenlySpacedEntries)
{
    struct Case
    {
        const char* name;
        float (*convert)(float);
        float v;
        float expected;
        // A tolerance of 0 demands the exact table entry and is used only at or beyond the ends;
        // inner points allow for float rounding.
        float tolerance;
    };
    const Case cases[] = {
        // 0.95 lies halfway between the last two attack entries: 0.5 x 5014 + 0.5 x 7400.
        {"attack 0.95", C::attackMs, 0.95f, 6207.0f, 0.01f},
        {"attack 1", C::attackMs, 1.0f, 7400.0f, 0.0f},
        {"attack below 0", C::attackMs, -0.5f, 1.5f, 0.0f},
        {"attack above 1", C::attackMs, 3.0f, 7400.0f, 0.0f},
        {"decay 0.5", C::decayTableMs, 0.5f, 220.0f, 0.001f},
        {"decay 1", C::decayTableMs, 1.0f, 11000.0f, 0.0f},
        {"release 0.5", C::releaseTableMs, 0.5f, 352.0f, 0.001f},
        {"pulse width 0", C::pulseWidth, 0.0f, 0.99f, 0.0f},
        {"pulse width 1", C::pulseWidth, 1.0f, 0.0f, 0.0f},
        {"pulse width 0.75", C::pulseWidth, 0.75f, 0.184f, 1e-5f},
        {"glide 0.5", C::glideMs, 0.5f, 60.0f, 0.001f},
        {"glide 1", C::glideMs, 1.0f, 2000.0f, 0.0f},
        {"resonance 1", C::resonance, 1.0f, 4.15f, 0.0f},
        {"qx resonance 1", C::qxResonance, 1.0f, 4.07f, 0.0f},
        {"lfo 0.5", C::lfoRateHz, 0.5f, 1.0f, 1e-6f},
        {"lfo 1", C::lfoRateHz, 1.0f, 31.5f, 0.0f},
        {"volume 0.5", C::outputGain, 0.5f, 0.5f, 1e-6f},
        {"volume 0.875", C::outputGain, 0.875f, 2.0f, 1e-6f},
        {"volume 1", C::outputGain, 1.0f, 3.0f, 0.0f},
        {"key tracking 1", C::keyTracking, 1.0f, 48.0f, 0.0f},
        {"chorus rate 0.5", C::chorusRate, 0.5f, 0.4f, 1e-6f},
        {"chorus depth 1", C::chorusDepth, 1.0f, 0.5f, 0.0f},
        {"point time 0.5", C::pointTimeMs, 0.5f, 1524.0f, 0.001f},
        {"point time 1", C::pointTimeMs, 1.0f, 40000.0f, 0.0f},
        {"mixer time 0.5", C::mixerTimeMs, 0.5f, 1168.0f, 0.001f},
        {"mixer time 1", C::mixerTimeMs, 1.0f, 40525.0f, 0.0f},
        {"free delay 0.5", C::freeDelayMs, 0.5f, 200.0f, 0.001f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.convert(c.v), c.expected, c.tolerance) << c.name;
}

TEST(DovrelConversions, EveryTableIsMonotonicAndFiniteOverItsRange)
{
    float (*const tables[])(float) = {
        C::attackMs,    C::decayTableMs, C::releaseTableMs, C::glideMs,     C::resonance,
        C::qxResonance, C::lfoRateHz,    C::outputGain,     C::keyTracking, C::chorusRate,
        C::chorusDepth, C::pointTimeMs,  C::mixerTimeMs,    C::freeDelayMs};
    for (size_t t = 0; t < std::size(tables); ++t)
    {
        float previous = tables[t](0.0f);
        for (int i = 1; i <= 1000; ++i)
        {
            const float y = tables[t](static_cast<float>(i) / 1000.0f);
            // Positive infinity would pass the rising check below, so finiteness is tested first;
            // ASSERT ends the test before a bad value is kept as previous.
            ASSERT_TRUE(std::isfinite(y)) << t << " at " << i;
            EXPECT_GE(y, previous) << t << " at " << i;
            previous = y;
        }
    }
    // The pulse width falls.
    EXPECT_GT(C::pulseWidth(0.2f), C::pulseWidth(0.8f));
}

// At 0.25 the two entries average to 22.505, which is cut to 22 where rounding would give 23.
TEST(DovrelConversions, FilterEnvelopeAmountIsTruncated)
{
    EXPECT_EQ(C::filterEnvelopeAmount(0.0f), 0);   // 0.3
    EXPECT_EQ(C::filterEnvelopeAmount(0.25f), 22); // halfway between 18.01 and 27
    EXPECT_EQ(C::filterEnvelopeAmount(0.5f), 48);
    EXPECT_EQ(C::filterEnvelopeAmount(1.0f), 100);
    EXPECT_EQ(C::filterEnvelopeAmount(7.0f), 100);
}

TEST(DovrelConversions, CoarseSemitoneLadder)
{
    struct Case
    {
        float v;
        // The size of the shift without its sign; only shown carries the direction, so 0.25 gives
        // 12 and -12.
        int semitones;
        int shown;
    };
    const Case cases[] = {
        {0.0f, 24, -24}, {0.25f, 12, -12}, {0.5f, 0, 0},     {0.503936f, 0, 0},
        {0.75f, 12, 12}, {1.0f, 24, 24},   {-3.0f, 24, -24}, {5.0f, 24, 24},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(C::coarseSemitones(c.v), c.semitones) << c.v;
        EXPECT_EQ(C::coarseDisplaySemitones(c.v), c.shown) << c.v;
    }
    // The ladder never leaves 0..24 and rises on the upper half.
    int previous = 0;
    for (int i = 0; i <= 200; ++i)
    {
        const float v = static_cast<float>(i) / 200.0f;
        const int s = C::coarseSemitones(v);
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 24);
        // Below the middle the size falls from 24 to 0, so only the upper part can be required to
        // rise; the first value sampled there is 101 / 200 = 0.505.
        if (v >= 0.503937f)
        {
            EXPECT_GE(s, previous) << v;
            previous = s;
        }
    }
}

// The expected steps fit sixteen equal slots: the slot is 16 x v cut to a whole number, and the
// step is slot - 8, plus 2 from slot 7 on. So 0.3 gives 4.8, slot 4, step -4, while 0.4375 gives
// slot 7, which would be -1 and becomes 1. Inputs of 1 and above stay in slot 15, step 9.
TEST(DovrelConversions, SyncStepsSkipMinusOneAndZero)
{
    struct Case
    {
        float v;
        int step;
    };
    const Case cases[] = {
        {-1.0f, -8},  {0.0f, -8},   {0.03f, -8}, {0.0625f, -7}, {0.3f, -4},
        {0.4375f, 1}, {0.45f, 1},   {0.5f, 2},   {0.6f, 3},     {0.7f, 5},
        {0.9374f, 8}, {0.9375f, 9}, {1.0f, 9},   {100.0f, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::syncStep(c.v), c.step) << c.v;
    for (int i = 0; i <= 1000; ++i)
    {
        const int s = C::syncStep(static_cast<float>(i) / 1000.0f);
        EXPECT_NE(s, 0);
        EXPECT_NE(s, -1);
    }
}

TEST(DovrelConversions, DelayTimeFreeAndSynchronised)
{
    EXPECT_EQ(C::delayTime(false, 1.0f), 3000.0f);
    EXPECT_EQ(C::delayTime(false, 2.0f), 3000.0f);
    EXPECT_EQ(C::delayTime(false, 0.0f), 0.0f);
    EXPECT_EQ(C::delayTime(false, -1.0f), 0.0f);
    EXPECT_NEAR(C::delayTime(false, 0.5f), 200.0f, 0.001f);
    // When synchronised, the result is the syncStep number as a float and not a time, so negative
    // values are valid here.
    EXPECT_EQ(C::delayTime(true, 0.03f), -8.0f);
    EXPECT_EQ(C::delayTime(true, 0.45f), 1.0f);
    EXPECT_EQ(C::delayTime(true, 1.0f), 9.0f);
}

TEST(DovrelConversions, GeneralTuneCurve)
{
    // The curve works on v x 63, so 0.5 is read at 31.5.
    EXPECT_NEAR(C::generalTune(0.5f), 0.9993177f, 1e-6f); // 0.0002958 x 31.5 + 0.99
    EXPECT_NEAR(C::generalTune(0.0f), 0.97f, 1e-6f);
    EXPECT_NEAR(C::generalTune(1.0f), 1.032354f, 1e-6f); // 0.002958 x 63 + 0.846
    // Piecewise but continuous enough: no jump above 0.4 % between neighbouring values.
    for (int i = 1; i <= 630; ++i)
    {
        const float a = C::generalTune(static_cast<float>(i - 1) / 630.0f);
        const float b = C::generalTune(static_cast<float>(i) / 630.0f);
        // Each step is 0.1 on the 63 scale. On the top segment that adds about 0.0003, so the
        // limit leaves room for small jumps where segments meet.
        EXPECT_LT(std::fabs(b - a), 0.004f) << i;
    }
}

TEST(DovrelConversions, CutoffCurves)
{
    // The range is 120 semitones above 8.3 Hz, so 0.5 means 60 semitones or five octaves. At 0.7,
    // a product cut to 83 would give about 1002.8 Hz instead of 1062.4.
    EXPECT_NEAR(C::filterCutoffHz(0.0f), 8.3f, 1e-5f);
    EXPECT_NEAR(C::filterCutoffHz(0.5f), 265.6f, 1e-3f);  // 8.3 x 2^5
    EXPECT_NEAR(C::filterCutoffHz(1.0f), 8499.2f, 1e-2f); // 8.3 x 2^10
    // 0.7 x 120 is 84 in float arithmetic: seven octaves, not 83 semitones.
    EXPECT_NEAR(C::filterCutoffHz(0.7f), 8.3f * 128.0f, 1e-2f);
    // Values outside 0..1 stay at the ends instead of running to an infinite cutoff.
    EXPECT_NEAR(C::filterCutoffHz(1e30f), 8499.2f, 1e-2f);
    EXPECT_NEAR(C::filterCutoffHz(-4.0f), 8.3f, 1e-5f);
    EXPECT_NEAR(C::qxFilterCutoffHz(0.0f), 15.38f, 1e-5f);
    EXPECT_NEAR(C::qxFilterCutoffHz(1.0f), 15.38 * std::pow(1.084, 100.0), 0.5);
    EXPECT_NEAR(C::qxFilterCutoffHz(1e30f), 15.38 * std::pow(1.084, 100.0), 0.5);
    EXPECT_NEAR(C::fineFactor(1.0f), 1.0594631f, 1e-7f);
    EXPECT_EQ(C::fineFactor(0.0f), 1.0f);
}

TEST(DovrelConversions, IntegerConversionsStayDefined)
{
    EXPECT_EQ(C::pitchBendRange(0.0f), 1);
    EXPECT_EQ(C::pitchBendRange(1.0f), 12);
    // Fits 1 + 11 x 13 / 22 = 7.5 cut to 7.
    EXPECT_EQ(C::pitchBendRange(13.0f / 22.0f), 7);
    EXPECT_EQ(C::voiceCount(8.0f), 16);
    EXPECT_EQ(C::voiceCount(9.0f), 32);
    EXPECT_EQ(C::voiceCount(0.0f), 1);
    EXPECT_EQ(C::voiceCount(3.0f / 32.0f), 1);
    EXPECT_EQ(C::voiceCount(-5.0f), 1);
    EXPECT_EQ(C::voiceCount(1e20f), 32);
    EXPECT_EQ(C::truncToInt(-2.7), -2);
    EXPECT_EQ(C::truncToInt(2.7), 2);
    // Converting a double that does not fit, or a NaN, to int is undefined in C++, so the limits
    // and the 0 for NaN must be applied before the cast.
    EXPECT_EQ(C::truncToInt(1e300), 1000000000);
    EXPECT_EQ(C::truncToInt(-1e300), -1000000000);
    EXPECT_EQ(C::truncToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(DovrelConversions, FixedFormattingIgnoresTheLocale)
{
    // A process-wide locale with a decimal comma (when the system has one) must not reach
    // the texts; without such a locale the test still checks the C-locale answers.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* candidates[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    for (const char* name : candidates)
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;
    EXPECT_EQ(fixed(6207.0, 2), "6207.00");
    EXPECT_EQ(fixed(0.5, 2), "0.50");
    EXPECT_EQ(fixed(-1.0, 2), "-1.00");
    EXPECT_EQ(fixed(1168.0, 0), "1168");
    EXPECT_EQ(fixed(8.0, 1), "8.0");
    EXPECT_EQ(fixed(0.125, 2), "0.12"); // exact tie: rounds to even, as printf does
    EXPECT_EQ(fixed(0.994999, 2), "0.99");
    // previous is a copy because a later setlocale call may overwrite the string it returned. A
    // failed EXPECT does not leave the test, so the restore is still reached.
    std::setlocale(LC_NUMERIC, previous.c_str());

    char small[4];
    // 6207.00 needs eight bytes with its terminator and 1.5 needs exactly four, so the two calls
    // lie on either side of the limit. The return value counts characters without the terminator.
    EXPECT_EQ(C::formatFixed(small, sizeof(small), 6207.0, 2), 0u); // does not fit: empty
    EXPECT_STREQ(small, "");
    EXPECT_EQ(C::formatFixed(small, sizeof(small), 1.5, 1), 3u);
    EXPECT_STREQ(small, "1.5");
}
} // namespace dovrel
