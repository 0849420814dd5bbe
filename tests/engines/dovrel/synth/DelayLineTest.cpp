#include "tests/engines/dovrel/synth/FxTestSupport.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace dovrel
{

using namespace dovrel_fx_test;

namespace
{
// Index of the largest magnitude.
size_t peakIndex(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

// ---------------------------------------------------------------------------------------------
// Times

struct TimeCase
{
    float initRate; // rate the line is set up at
    float runRate;  // rate it renders at (re-rated when different)
    bool synchronised;
    float value; // ms, or the tempo factor
    float expectedMs;
};

std::ostream& operator<<(std::ostream& os, const TimeCase& c)
{
    return os << c.initRate << " -> " << c.runRate << " Hz, "
              << (c.synchronised ? "sync " : "free ") << c.value << " -> " << c.expectedMs << " ms";
}

class DelayLineTime : public ::testing::TestWithParam<TimeCase>
{
};

// An impulse into a fully wet line without feedback comes back once, at the delay plus the one
// sample the read sits behind the write, and nowhere else.
TEST_P(DelayLineTime, EchoLandsOnTheTimeAt120Bpm)
{
    const TimeCase c = GetParam();
    DelayLine line;
    ASSERT_EQ(line.init(c.initRate), 0);
    line.setTime(c.synchronised, c.value, 120.0f);
    if (c.runRate != c.initRate)
    {
        line.setSampleRate(c.runRate);
    }
    EXPECT_NEAR(line.getTimeTargetMs(), c.expectedMs, 1e-3); // float arithmetic of 60000 / bpm
    const float samplesPerMs = c.runRate * 0.001f;
    EXPECT_FLOAT_EQ(line.getSamplesPerMs(), samplesPerMs);
    settle(line);
    ASSERT_EQ(line.getTimeMs(), line.getTimeTargetMs());

    const auto delaySamples = static_cast<size_t>(c.expectedMs * samplesPerMs);
    std::vector<float> x = impulse(delaySamples + 2000);
    processLine(line, x);
    const size_t at = peakIndex(x);
    // Exact position; in time, within a sample at 44.1 kHz of the asked-for delay (how late it
    // comes there) and half a sample of the running rate (the nearest to that).
    EXPECT_EQ(at, static_cast<size_t>(line.getDelaySamples()) + 1);
    EXPECT_NEAR(static_cast<double>(at) / samplesPerMs, c.expectedMs,
                1.0 / 44.1 + 0.5 / samplesPerMs + 1e-6);
    EXPECT_FLOAT_EQ(x[at], 1.0f);
    // Energy of exactly one full-size echo: nothing else comes out.
    EXPECT_NEAR(audio_analysis::rms(x) * std::sqrt(static_cast<double>(x.size())), 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    SyncAndFree, DelayLineTime,
    ::testing::Values(TimeCase{44100.0f, 44100.0f, true, 2.0f, 1000.0f},
                      TimeCase{44100.0f, 44100.0f, true, -4.0f, 125.0f},
                      TimeCase{48000.0f, 48000.0f, true, 2.0f, 1000.0f},
                      TimeCase{48000.0f, 48000.0f, true, -4.0f, 125.0f},
                      // Set up at 44.1 kHz, then the host changes the rate: still on the beat.
                      TimeCase{44100.0f, 48000.0f, true, 2.0f, 1000.0f},
                      TimeCase{44100.0f, 48000.0f, true, -4.0f, 125.0f},
                      TimeCase{48000.0f, 44100.0f, true, -4.0f, 125.0f},
                      TimeCase{44100.0f, 44100.0f, false, 250.0f, 250.0f},
                      TimeCase{44100.0f, 96000.0f, false, 250.0f, 250.0f}));

// ---------------------------------------------------------------------------------------------
// Rates

// Where a line at `rate` sends an impulse back: set up there, or set up at 44.1 kHz and
// re-rated as a host does.
size_t echoIndex(float rate, bool reRated, float ms)
{
    DelayLine line;
    if (line.init(reRated ? 44100.0f : rate) != 0)
        return 0;
    line.setTime(false, ms, 0.0f);
    if (reRated)
        line.setSampleRate(rate);
    settle(line);
    std::vector<float> x = impulse(static_cast<size_t>((ms + 5.0f) * rate * 0.001f) + 64);
    processLine(line, x);
    return peakIndex(x);
}

struct RateCase
{
    float rate;
    bool reRated;
    // How far the combed tone may move, in dB: the nearest sample of the rate to the 44.1 kHz
    // echo is a small part of a sample away (under 0.04 dB), but at 32 kHz 0.28 of one (9 us,
    // 0.2 dB). An echo a sample at 44.1 kHz off plays it 0.2 to 0.35 dB louder at 88.2 to 192.
    double combDb = 0.1;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c)
{
    return os << c.rate << " Hz" << (c.reRated ? ", re-rated from 44.1 kHz" : "");
}

class DelayLineRate : public ::testing::TestWithParam<RateCase>
{
};

constexpr double kTwoPi = 6.283185307179586;
constexpr float kEchoTimesMs[] = {0.0f, 0.3f, 10.0f, 13.7f, 36.0f, 100.0f, 250.0f, 1000.0f};

// The sounds' echo times were set at 44.1 kHz: at every rate an echo comes as many seconds
// late as it does there, to the nearest sample of the rate (half a sample), and exactly on it
// at a whole multiple of 44.1 kHz.
TEST_P(DelayLineRate, EchoComesWhenItDoesAt44k)
{
    const RateCase c = GetParam();
    const double ratio = static_cast<double>(c.rate) / 44100.0;
    const bool multiple = ratio == std::floor(ratio);
    for (const float ms : kEchoTimesMs)
    {
        SCOPED_TRACE(::testing::Message() << ms << " ms");
        const size_t at44 = echoIndex(44100.0f, false, ms);
        ASSERT_GT(at44, 0u);
        EXPECT_EQ(at44, static_cast<size_t>(ms * (44100.0f * 0.001f)) + 1); // as ever at 44.1
        const size_t at = echoIndex(c.rate, c.reRated, ms);
        EXPECT_NEAR(static_cast<double>(at), static_cast<double>(at44) * ratio, 0.5 + 1e-9);
        if (multiple)
        {
            EXPECT_EQ(static_cast<double>(at), static_cast<double>(at44) * ratio);
        }
    }
}

// A short, fed-back echo combs a held tone: each partial's level depends on where the echoes
// meet it, so a comb that sits elsewhere at another rate (by a sample at 44.1 kHz, 23 us)
// plays the partials above a few kHz louder or softer. Nine odd partials of 440 Hz (to
// 7.9 kHz, under every rate's half) through a 10 ms line with feedback and mix at 0.45.
TEST_P(DelayLineRate, CombedToneKeepsItsLevel)
{
    const RateCase c = GetParam();
    auto level = [](float rate, bool reRated)
    {
        DelayLine line;
        if (line.init(reRated ? 44100.0f : rate) != 0)
            return 0.0;
        line.setTime(false, 10.0f, 0.0f);
        line.setFeedback(0.45f);
        line.setWet(0.45f);
        if (reRated)
            line.setSampleRate(rate);
        settle(line);
        std::vector<float> x(static_cast<size_t>(1.5 * rate));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            double v = 0.0;
            for (int k = 1; k <= 17; k += 2)
                v += std::sin(kTwoPi * 440.0 * k * t) / k;
            x[i] = static_cast<float>(0.5 * v);
        }
        processLine(line, x);
        // The repeats die away within 0.1 s: the last half second is the steady comb.
        return audio_analysis::rms(slice(x, x.size() - static_cast<size_t>(0.5 * rate), x.size()));
    };
    const double reference = level(44100.0f, false);
    ASSERT_GT(reference, 0.05);
    const double db = 20.0 * std::log10(level(c.rate, c.reRated) / reference);
    EXPECT_NEAR(db, 0.0, c.combDb);
}

INSTANTIATE_TEST_SUITE_P(HostRates, DelayLineRate,
                         ::testing::Values(RateCase{22050.0f, false},
                                           RateCase{32000.0f, false, 0.25},
                                           RateCase{44100.0f, true}, RateCase{48000.0f, false},
                                           RateCase{48000.0f, true}, RateCase{88200.0f, false},
                                           RateCase{96000.0f, false}, RateCase{96000.0f, true},
                                           RateCase{176400.0f, false}, RateCase{192000.0f, false},
                                           RateCase{192000.0f, true}));

TEST(DelayLineLimit, TenSecondsAt44kIsLimitedToTheRing)
{
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    // 262144 samples at 44.1 kHz: 5944.31 ms, the 5944.2 ms of the documentation to 0.15 ms.
    EXPECT_NEAR(line.getLongestTimeMs(), 5944.2f, 0.15f);
    line.setTime(false, 10000.0f, 120.0f);
    EXPECT_NEAR(line.getTimeTargetMs(), 5944.2f, 0.15f);
    EXPECT_FLOAT_EQ(line.getTimeTargetMs(),
                    static_cast<float>(DelayLine::kLength) / line.getSamplesPerMs());
    EXPECT_EQ(line.getDelayTargetSamples(), DelayLine::kLength - 1);
    settle(line);

    // The echo comes a whole ring later (it does not wrap onto the newest sample).
    std::vector<float> x = impulse(DelayLine::kLength + 1000);
    processLine(line, x);
    EXPECT_EQ(peakIndex(x), static_cast<size_t>(DelayLine::kLength));
    EXPECT_FLOAT_EQ(x[DelayLine::kLength], 1.0f);
}

TEST(DelayLineLimit, RateChangesKeepTheAskedForTime)
{
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    line.setTime(false, 5500.0f, 0.0f);
    EXPECT_FLOAT_EQ(line.getTimeTargetMs(), 5500.0f);

    line.setSampleRate(48000.0f);
    EXPECT_NEAR(line.getTimeTargetMs(), 5461.33f, 0.01f); // the ring's length at 48 kHz
    EXPECT_EQ(line.getDelayTargetSamples(), DelayLine::kLength - 1);

    line.setSampleRate(44100.0f);
    EXPECT_FLOAT_EQ(line.getTimeTargetMs(), 5500.0f);
    EXPECT_EQ(line.getDelayTargetSamples(), static_cast<int>(5500.0f * line.getSamplesPerMs()));
}

TEST(DelayLineTimeRules, SyncWithoutTempoKeepsTheTime)
{
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    line.setTime(false, 300.0f, 0.0f);
    line.setTime(true, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(line.getTimeTargetMs(), 300.0f);
    line.setTime(true, 2.0f, 60.0f);
    EXPECT_FLOAT_EQ(line.getTimeTargetMs(), 2000.0f);
    line.setTime(false, -5.0f, 0.0f); // no negative delay: the read would run ahead
    EXPECT_FLOAT_EQ(line.getTimeTargetMs(), 0.0f);
}

// 1000 -> 500 ms: the read fades over with the 3 ms constant; the new time is taken over at the
// end of the block in which the fade passes 0.99 (609 samples, so the 20th block).
TEST(DelayLineTimeRules, TimeChangeCrossFades)
{
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    settle(line);
    line.setTime(false, 500.0f, 0.0f);
    float block[kBlockSize] = {};
    line.process(block);
    EXPECT_GT(line.getCrossfadePosition(), 0.0f);
    EXPECT_LT(line.getCrossfadePosition(), 0.5f);
    EXPECT_FLOAT_EQ(line.getTimeMs(), 1000.0f);

    int blocks = 1;
    while (line.getCrossfadePosition() != 1.0f && blocks < 100)
    {
        line.process(block);
        ++blocks;
    }
    EXPECT_NEAR(blocks, 20, 1); // one block of slack for float rounding of the glide
    EXPECT_FLOAT_EQ(line.getTimeMs(), 500.0f);
    EXPECT_EQ(line.getDelaySamples(), static_cast<int>(500.0f * 44.1f));

    std::vector<float> x = impulse(23000);
    processLine(line, x);
    EXPECT_EQ(peakIndex(x), static_cast<size_t>(line.getDelaySamples()) + 1);
}

// ---------------------------------------------------------------------------------------------
// Feedback

struct FeedbackCase
{
    float asked;
    float stored;
};

std::ostream& operator<<(std::ostream& os, const FeedbackCase& c)
{
    return os << c.asked << " -> " << c.stored;
}

class DelayLineFeedback : public ::testing::TestWithParam<FeedbackCase>
{
};

TEST_P(DelayLineFeedback, IsLimitedToPlusMinus099)
{
    const FeedbackCase c = GetParam();
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    line.setFeedback(c.asked);
    EXPECT_FLOAT_EQ(line.getFeedbackTarget(), c.stored);
}

class DelayLineFeedbackDecay : public ::testing::TestWithParam<FeedbackCase>
{
};

// Successive echoes of an impulse shrink by the stored feedback, also for a negative loop gain
// asked beyond 1; the output stays bounded for 20 s.
TEST_P(DelayLineFeedbackDecay, EchoesDecayByTheStoredFeedback)
{
    const FeedbackCase c = GetParam();
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    line.setTime(false, 10.0f, 0.0f); // 441 samples: echoes every 442
    line.setFeedback(c.asked);
    settle(line);

    std::vector<float> x = impulse(20 * 44100);
    processLine(line, x);
    constexpr size_t period = 442;
    for (size_t k = 1; k < 50; ++k)
    {
        const float ratio = x[(k + 1) * period] / x[k * period];
        EXPECT_NEAR(ratio, c.stored, 1e-4f) << "echo " << k;
    }
    EXPECT_TRUE(audio_analysis::allFinite(x));
    EXPECT_LE(audio_analysis::peak(x), 1.0 + 1e-6);
    EXPECT_FALSE(audio_analysis::hasDenormals(x));
}

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Limits, DelayLineFeedback,
                         ::testing::Values(FeedbackCase{1.5f, 0.99f}, FeedbackCase{-1.5f, -0.99f},
                                           FeedbackCase{0.99f, 0.99f}, FeedbackCase{-0.99f, -0.99f},
                                           FeedbackCase{0.5f, 0.5f}, FeedbackCase{-0.3f, -0.3f},
                                           FeedbackCase{kInf, 0.0f}, FeedbackCase{kNaN, 0.0f}));

INSTANTIATE_TEST_SUITE_P(Limits, DelayLineFeedbackDecay,
                         ::testing::Values(FeedbackCase{1.5f, 0.99f}, FeedbackCase{-1.5f, -0.99f},
                                           FeedbackCase{-4.0f, -0.99f}, FeedbackCase{0.5f, 0.5f},
                                           FeedbackCase{-0.3f, -0.3f}));

// ---------------------------------------------------------------------------------------------
// Mix, clearing, denormals

TEST(DelayLineMix, WetZeroPassesTheInputUnchanged)
{
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    EXPECT_FLOAT_EQ(line.getWetTarget(), 1.0f); // fully wet after set-up
    line.setTime(false, 5.0f, 0.0f);
    line.setFeedback(0.7f);
    line.setWet(0.0f);
    settle(line);
    std::vector<float> x(8192);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.05f * static_cast<float>(i)) * 0.8f;
    std::vector<float> y = x;
    processLine(line, y);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], x[i]) << i; // exact: the dry weight is exactly 1 once settled
}

TEST(DelayLineClear, RequestErasesTheEchoesAtTheNextBlock)
{
    for (const bool clear : {false, true})
    {
        DelayLine line;
        ASSERT_EQ(line.init(44100.0f), 0);
        line.setTime(false, 10.0f, 0.0f);
        line.setFeedback(0.9f);
        settle(line);
        std::vector<float> x = impulse(2205); // 50 ms of echoes
        processLine(line, x);
        ASSERT_GT(audio_analysis::peak(x), 0.5);

        if (clear)
        {
            line.requestClear();
            EXPECT_TRUE(line.isClearPending());
        }
        std::vector<float> after(44100, 0.0f);
        processLine(line, after);
        EXPECT_FALSE(line.isClearPending());
        if (clear)
            EXPECT_EQ(audio_analysis::peak(after), 0.0) << "no echo survives the clear";
        else
            EXPECT_GT(audio_analysis::peak(after), 0.1) << "the echoes ring on without it";
    }
}

struct ClearSpanCase
{
    const char* name;
    int blocksBefore; // stored, then a clear: where the counted blocks start
    int blocks;       // stored before the counted clear
};

// A clear zeroes what the blocks stored since the last one, wherever they started and whether
// or not they went round the ring; the pages no block reached stay untouched (before, the
// clear at a preset change faulted the whole megabyte in on the audio thread). With the
// longest time, the reads after the clear pass over the whole ring.
TEST(DelayLineClear, ZeroesWhatWasStoredAndFaultsInNoUntouchedPage)
{
    const ClearSpanCase cases[] = {{"nothing stored", 0, 0},
                                   {"from the start", 0, 40},
                                   {"from inside", 3000, 40},
                                   {"across the ring's end", 7000, 2000},
                                   {"round more than once", 100, 20000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayLine line;
        ASSERT_EQ(line.init(48000.0f), 0);
        line.setTime(false, 1.0e6f, 0.0f); // limited to the longest the ring holds
        feedLine(line, c.blocksBefore, -0.5f);
        line.requestClear();
        feedLine(line, c.blocks, 1.0f);

        line.requestClear();
        float block[kBlockSize] = {};
        const long faults = threadMinorFaults();
        line.process(block);
        const long clearFaults = threadMinorFaults() - faults;
        if ((c.blocksBefore + c.blocks + 1) * kBlockSize < DelayLine::kLength)
        {
            // A few for the stack and the block processed (under the address sanitizer their
            // shadow too); the whole ring is 253.
            EXPECT_LE(clearFaults, 16) << "the clear faulted in pages no block stored into";
        }

        std::vector<float> after(DelayLine::kLength, 0.0f);
        processLine(line, after);
        EXPECT_EQ(audio_analysis::peak(after), 0.0) << "a sample of before the clear came back";
    }
}

// With feedback the repeats fall below the flush limit and stop at an exact 0 rather than
// creeping on through denormal values (no flush-to-zero mode is set here).
TEST(DelayLineDenormals, FeedbackTailEndsInExactZero)
{
    DelayLine line;
    ASSERT_EQ(line.init(44100.0f), 0);
    line.setTime(false, 10.0f, 0.0f);
    line.setFeedback(0.5f);
    settle(line);
    std::vector<float> x = impulse(3 * 44100);
    processLine(line, x);
    EXPECT_FALSE(audio_analysis::hasDenormals(x));
    EXPECT_TRUE(audio_analysis::allFinite(x));
    // 0.5^k < 1e-37 after 123 echoes of 442 samples (1.23 s): the last second is silent.
    EXPECT_EQ(audio_analysis::peak(slice(x, 2 * 44100, x.size())), 0.0);
}
} // namespace
} // namespace dovrel
