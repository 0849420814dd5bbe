/*
 * Tests a low-frequency oscillator and a noise generator, each initialised on a block pool. A test
 * acquires the ports it needs, renders block by block and reads the port data after each render;
 * the argument of render picks a voice's routes, or -1 for none. The oscillator is judged by one
 * value per block, counting crossings and jumps, and the noise by its exact seed sequence, its
 * level and its spectrum. Seed, smoothed amplitude and hold period advance with rendering, so the
 * number of blocks rendered before a check matters.
 */
#include "engines/dovrel/synth/CLfo.h"
#include "engines/dovrel/synth/CNoise.h"
#include "tests/engines/dovrel/synth/ModuleTestSupport.h"

#include "tests/support/AudioAnalysis.h"
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace dovrel
{

namespace
{
// Blocks per second, about 1378: the sampling rate of the oscillator traces.
constexpr double kBlockRate = 44100.0 / kBlockSize;

class LfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool = std::make_unique<BlockPool>();
        lfo.init(pool.get(), &kRate44k);
    }

    // One value per block (the blocks are constant) of the port over the given seconds.
    std::vector<float> trace(int port, double seconds)
    {
        std::vector<float> v;
        // The cast drops a partial block: 0.1 s gives 137 blocks, not 137.8.
        const auto blocks = static_cast<int>(seconds * kBlockRate);
        for (int b = 0; b < blocks; ++b)
        {
            lfo.render(-1);
            v.push_back(lfo.getOutput(port).data[0]);
        }
        return v;
    }

    // Declared before the oscillator, so that it outlives the object using its blocks.
    std::unique_ptr<BlockPool> pool;
    CLfo lfo;
};

int upwardZeroCrossings(const std::vector<float>& v, size_t from)
{
    int n = 0;
    // The strict test on the left and the open one on the right count a value of exactly 0 once:
    // -0.1, 0, 0.1 is one crossing.
    for (size_t i = from + 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            ++n;
    return n;
}

int upwardJumps(const std::vector<float>& v, size_t from, float size)
{
    int n = 0;
    // Only single-step rises count, which picks out the wrap of a falling saw or the rising edge
    // of a square and ignores gradual slopes.
    for (size_t i = from + 1; i < v.size(); ++i)
        if (v[i] - v[i - 1] > size)
            ++n;
    return n;
}

TEST_F(LfoTest, FourHertzSettingGivesTwoHertzSineAndFourHertzSaw)
{
    lfo.setRate(4.0f);
    EXPECT_FLOAT_EQ(lfo.getFreeRate(), 2.0f);
    ASSERT_NE(lfo.acquireOutput(CLfo::kSine), nullptr);
    ASSERT_NE(lfo.acquireOutput(CLfo::kSaw), nullptr);
    std::vector<float> sine, saw;
    const auto blocks = static_cast<int>(10.5 * kBlockRate);
    for (int b = 0; b < blocks; ++b)
    {
        lfo.render(-1);
        sine.push_back(lfo.getOutput(CLfo::kSine).data[0]);
        saw.push_back(lfo.getOutput(CLfo::kSaw).data[0]);
    }
    // Skips the first half second, 689 blocks, while the amplitude is still rising from 0.
    const auto half = static_cast<size_t>(0.5 * kBlockRate);
    EXPECT_NEAR(upwardZeroCrossings(sine, half), 20, 1); // 2 Hz over 10 s
    EXPECT_NEAR(upwardJumps(saw, half, 1.0f), 40, 1);    // 4 Hz: the falling saw wraps
    // Each output holds one value across its block.
    for (int i = 1; i < kBlockSize; ++i)
        ASSERT_EQ(lfo.getOutput(CLfo::kSine).data[i], lfo.getOutput(CLfo::kSine).data[0]);
    EXPECT_NEAR(audio_analysis::peak(sine), 1.0, 0.01);
}

TEST_F(LfoTest, SquareAndTriangleRunAtTheRampRate)
{
    lfo.setRate(4.0f);
    lfo.acquireOutput(CLfo::kSquare);
    lfo.acquireOutput(CLfo::kTriangle);
    std::vector<float> square, tri;
    const auto blocks = static_cast<int>(5.5 * kBlockRate);
    for (int b = 0; b < blocks; ++b)
    {
        lfo.render(-1);
        square.push_back(lfo.getOutput(CLfo::kSquare).data[0]);
        tri.push_back(lfo.getOutput(CLfo::kTriangle).data[0]);
    }
    const auto half = static_cast<size_t>(0.5 * kBlockRate);
    // 20 edges in 5 s are 4 Hz, twice the free rate of 2 that a setting of 4 gives.
    EXPECT_NEAR(upwardJumps(square, half, 1.0f), 20, 1);
    // Triangle between (-1 + 0.5) x 0.8 and (0 + 0.5) x 0.8.
    const std::vector<float> tail(tri.begin() + static_cast<long>(half), tri.end());
    EXPECT_NEAR(*std::min_element(tail.begin(), tail.end()), -0.4f, 0.02f);
    EXPECT_NEAR(*std::max_element(tail.begin(), tail.end()), 0.4f, 0.02f);
}

TEST_F(LfoTest, SyncFactorSetsTheRate)
{
    struct Case
    {
        float factor;
        float rate;
    };
    lfo.acquireOutput(CLfo::kSine);
    // The value 120 gives a rate of 2 at factor 1. A positive factor multiplies it, so 2 gives 4;
    // a negative one divides, so -2 gives 1.
    for (const Case c : {Case{2.0f, 4.0f}, Case{-2.0f, 1.0f}, Case{1.0f, 2.0f}})
    {
        lfo.setSync(1, 120.0f);
        lfo.setSyncFactor(c.factor);
        lfo.render(-1);
        EXPECT_FLOAT_EQ(lfo.getRate(), c.rate) << c.factor;
    }
}

TEST_F(LfoTest, RateModulationMultipliesBy256AndIsLimitedTo50)
{
    TestSignal mod(kOutputControl, 1.0f);
    lfo.acquireOutput(CLfo::kSine);
    lfo.setRate(0.2f); // free rate 0.1
    EXPECT_EQ(lfo.addRoute(CLfo::kRateList, 106, &mod.port), 0);
    lfo.setRouteAmount(CLfo::kRateList, 106, 1.0f);
    lfo.render(-1);
    // A source of 1 at amount 1 multiplies the free rate by 256: 0.1 becomes 25.6.
    EXPECT_NEAR(lfo.getRate(), 25.6f, 1e-3f);
    lfo.setRate(4.0f);
    lfo.render(-1);
    // 2 x 256 would be 512, so this reading shows the limit.
    EXPECT_EQ(lfo.getRate(), CLfo::kMaxRate);
}

TEST_F(LfoTest, PerVoiceRoutesApplyOnlyForThatVoice)
{
    TestSignal mod(kOutputControl, 0.5f);
    lfo.acquireOutput(CLfo::kSine);
    lfo.setRate(2.0f);
    EXPECT_EQ(lfo.addRoute(CLfo::kRateList, 105, &mod.port, 3), 0);
    lfo.setRouteAmount(CLfo::kRateList, 105, 1.0f, 3);
    lfo.render(3);
    EXPECT_NEAR(lfo.getRate(), 16.0f, 1e-3f); // 1 x 256^0.5
    // Voice 4 has no route in its list, so the free rate of 1 comes through unmodulated.
    lfo.render(4);
    EXPECT_NEAR(lfo.getRate(), 1.0f, 1e-6f);
    // Index 32 is one past the last voice and 9 is no route list; both are refused with 1.
    EXPECT_EQ(lfo.addRoute(CLfo::kRateList, 105, &mod.port, 32), 1);
    EXPECT_EQ(lfo.addRoute(9, 105, &mod.port), 1);
}

TEST_F(LfoTest, AmplitudeRisesWithEightMillisecondBlockSmoothing)
{
    lfo.acquireOutput(CLfo::kSine);
    // One-pole smoothing applied once per block of 32 samples. c is about 0.087, so the amplitude
    // is 0.087 after the first block and 0.166 after the second.
    const float c = 1.0f - std::exp(-32.0f / (8.0f * 44.1f));
    lfo.render(-1);
    EXPECT_NEAR(lfo.getAmp(), c, 1e-6f);
    lfo.render(-1);
    EXPECT_NEAR(lfo.getAmp(), 1.0f - (1.0f - c) * (1.0f - c), 1e-6f);
}

TEST_F(LfoTest, SumHoldsTheHeldValueOnlyWithItsSwitch)
{
    lfo.acquireOutput(CLfo::kSum);
    lfo.setRate(4.0f);
    lfo.setWaveformSwitches(1, 0, 0, 0, -1.0f);
    // 1500 blocks span more than four hold periods at this rate, so a sample and hold running with
    // its switch off would have left a nonzero value.
    for (int b = 0; b < 1500; ++b)
    {
        lfo.render(-1);
        ASSERT_EQ(lfo.getOutput(CLfo::kSum).data[0], lfo.getSawValue()) << b;
    }
    EXPECT_EQ(lfo.getHoldValue(), 0.0f);
    lfo.setWaveformSwitches(1, 0, 0, 1, -1.0f);
    trace(CLfo::kSum, 1.0); // the held value changes every 1/(64 x rate / 44100) blocks
    EXPECT_NE(lfo.getHoldValue(), 0.0f);
    EXPECT_LE(std::fabs(lfo.getHoldValue()), 1.0f);
    // Both parts are read after the same render as the sum, so the comparison holds within
    // rounding.
    EXPECT_NEAR(lfo.getOutput(CLfo::kSum).data[0], lfo.getSawValue() + lfo.getHoldValue(), 1e-6f);
}

// A waveform change starts the sample and hold over: the next hold period begins at 0 instead
// of the value held under the waveforms before.
TEST_F(LfoTest, WaveformChangeStartsTheSampleAndHoldOver)
{
    lfo.acquireOutput(CLfo::kSum);
    lfo.setRate(4.0f);
    lfo.setWaveformSwitches(0, 0, 0, 1, 1.0f);
    trace(CLfo::kSum, 1.0);
    ASSERT_NE(lfo.getHoldValue(), 0.0f);
    // The detour through the triangle makes the later call a real change of waveform. If the hold
    // period ran on through these 137 blocks, a new value would arrive within the 344 checked
    // below.
    lfo.setWaveformSwitches(0, 0, 1, 0, 1.0f); // triangle
    trace(CLfo::kSum, 0.1);
    lfo.setWaveformSwitches(0, 0, 0, 1, 1.0f); // sample and hold again
    // One hold period is gSampleRate / (64 x rate) blocks: 344.5 at rate 2.
    const auto sum = trace(CLfo::kSum, 344.0 / kBlockRate);
    for (size_t b = 0; b < sum.size(); ++b)
        ASSERT_EQ(sum[b], 0.0f) << b;
    // Two more blocks take the count from 344 to 346, past the period of 344.5, so the next value
    // must have been drawn.
    trace(CLfo::kSum, 2.0 / kBlockRate);
    EXPECT_NE(lfo.getHoldValue(), 0.0f);
}

TEST_F(LfoTest, OtherPortsCountAUserWithoutABlock)
{
    // Port 4 has no block to give, hence the null pointer, yet the request keeps the module active
    // until a matching release.
    EXPECT_EQ(lfo.acquireOutput(4), nullptr);
    EXPECT_TRUE(lfo.isActive());
    lfo.releaseOutput(4);
    EXPECT_FALSE(lfo.isActive());
    EXPECT_EQ(pool->freeCount(), BlockPool::kCapacity);
}

// ---------------------------------------------------------------------------------------------

class NoiseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool = std::make_unique<BlockPool>();
        // No rate is passed here, unlike in the level comparison across sample rates further down.
        noise.init(pool.get());
    }

    std::vector<float> render(int port, int blocks)
    {
        std::vector<float> y;
        for (int b = 0; b < blocks; ++b)
        {
            noise.render(-1);
            appendBlock(y, noise.getOutput(port).data);
        }
        return y;
    }

    std::unique_ptr<BlockPool> pool;
    CNoise noise;
};

TEST_F(NoiseTest, FirstWhiteValueAfterInit)
{
    noise.acquireOutput(CNoise::kWhite);
    noise.render(-1);
    // Unsigned arithmetic makes the overflow wrap modulo 2^32; the cast then reads the result as
    // signed. The scale is about 1 / 2^31, which maps it to -1 to 1. The constants are written out
    // so that the test does not rely on the module's own step function.
    const auto seed = static_cast<int32_t>(10000000u * 196314165u + 907633515u);
    const float expected = static_cast<float>(seed) * 4.656613e-10f;
    EXPECT_EQ(noise.getOutput(CNoise::kWhite).data[0], expected);
    EXPECT_NEAR(expected, -0.50944, 1e-5);
}

TEST_F(NoiseTest, WhiteSpansMinusOneToOne)
{
    noise.acquireOutput(CNoise::kWhite);
    const auto y = render(CNoise::kWhite, 2000);
    EXPECT_LE(audio_analysis::peak(y), 1.0);
    // Among 64000 uniform samples about one in a thousand lies beyond 0.999, so the peak gets
    // there with ample margin.
    EXPECT_GT(audio_analysis::peak(y), 0.999);
    EXPECT_NEAR(audio_analysis::rms(y), 1.0 / std::sqrt(3.0), 0.01); // uniform
}

// Power in octave bands by an averaged periodogram.
std::vector<double> octaveBandDensities(const std::vector<float>& x, double rate)
{
    constexpr size_t n = 4096;
    std::vector<double> power(n / 2, 0.0);
    std::vector<std::complex<double>> a(n);
    // Frames do not overlap, and a remainder shorter than 4096 samples is dropped. Their powers
    // are summed and not divided by the number of frames, so absolute densities compare only
    // between signals of equal length.
    for (size_t start = 0; start + n <= x.size(); start += n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // A Hann window keeps strong low frequencies from leaking into the higher bands, which
            // would flatten a measured slope.
            const double w = 0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * static_cast<double>(i) /
                                                  static_cast<double>(n));
            a[i] = {x[start + i] * w, 0.0};
        }
        audio_analysis::fft(a);
        for (size_t k = 0; k < n / 2; ++k)
            power[k] += std::norm(a[k]);
    }
    std::vector<double> densities;
    // Seven bands, from 100-200 Hz up to 6400-12800 Hz.
    for (double lo = 100.0; lo * 2.0 <= 12800.0; lo *= 2.0)
    {
        double sum = 0.0;
        int count = 0;
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
            if (hz >= lo && hz < 2.0 * lo)
            {
                sum += power[k];
                ++count;
            }
        }
        // The mean per bin, not the band total, so white noise reads flat although each band has
        // about twice the bins of the one below. At 192 kHz the bins are 46.9 Hz apart and the
        // lowest band still holds two, so count is not 0.
        densities.push_back(sum / count);
    }
    return densities;
}

TEST_F(NoiseTest, PinkFallsThreeDecibelsPerOctave)
{
    noise.acquireOutput(CNoise::kPink);
    const auto y = render(CNoise::kPink, 1 << 14); // about 12 s
    ASSERT_TRUE(audio_analysis::allFinite(y));
    const auto d = octaveBandDensities(y, 44100.0);
    // Least-squares slope of the band densities in dB per octave.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double m = static_cast<double>(d.size());
    for (size_t i = 0; i < d.size(); ++i)
    {
        const double xi = static_cast<double>(i), yi = 10.0 * std::log10(d[i]);
        sx += xi;
        sy += yi;
        sxx += xi * xi;
        sxy += xi * yi;
    }
    // x counts octaves and y is in decibels, so the slope needs no conversion. Pink noise halves
    // its power density per octave, and 10 log10(0.5) is -3.01.
    const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
    EXPECT_NEAR(slope, -3.01, 0.3) << "dB per octave";
    // White noise from the same module is flat, for contrast.
    pool->rebuild();
    noise.init(pool.get());
    noise.acquireOutput(CNoise::kWhite);
    const auto w = octaveBandDensities(render(CNoise::kWhite, 1 << 12), 44100.0);
    // Compares only the highest and the lowest band. The lowest has just nine bins and so scatters
    // more, which the tolerance of 1 dB allows for.
    EXPECT_NEAR(10.0 * std::log10(w.back() / w.front()), 0.0, 1.0);
}

// Power per hertz of a port at a rate, averaged over the bands from 800 Hz to 12.8 kHz: the
// periodogram sums 32 frames of 4096 samples, its bins rate / 4096 wide.
double densityPerHertz(int port, double rate)
{
    // A new pool and module for each call start every measurement from the same initial state,
    // whatever the port and rate.
    BlockPool pool;
    DovrelRate rates;
    rates.setSampleRate(static_cast<float>(rate));
    CNoise noise;
    noise.init(&pool, &rates);
    noise.acquireOutput(port);
    std::vector<float> y;
    for (int b = 0; b < 1 << 12; ++b)
    {
        noise.render(-1);
        appendBlock(y, noise.getOutput(port).data);
    }
    const auto d = octaveBandDensities(y, rate);
    double sum = 0.0;
    // Index 3 is the band from 800 Hz, which leaves four bands. At 22.05 kHz the top one is filled
    // only up to 11025 Hz, and its mean covers the bins it has.
    for (size_t i = 3; i < d.size(); ++i)
        sum += d[i];
    // Bins widen with the rate, so dividing by it gives power per hertz. White noise of unchanged
    // amplitude would read 6.4 dB lower at 192 kHz than at 44.1 kHz.
    return sum / static_cast<double>(d.size() - 3) / rate;
}

// White and pink noise give the same level per hertz in the audible band at every rate: a
// filter passes as much of them at 192 kHz as at 44.1 kHz.
TEST(DovrelNoiseRates, LevelPerHertzInTheAudibleBandStaysAtEveryRate)
{
    for (const int port : {static_cast<int>(CNoise::kWhite), static_cast<int>(CNoise::kPink)})
    {
        const double reference = densityPerHertz(port, 44100.0);
        for (const double rate : {22050.0, 48000.0, 96000.0, 192000.0})
        {
            const double db = 10.0 * std::log10(densityPerHertz(port, rate) / reference);
            EXPECT_NEAR(db, 0.0, 0.5)
                << (port == CNoise::kWhite ? "white" : "pink") << " at " << rate << " Hz";
        }
    }
}

TEST_F(NoiseTest, LevelIsTheProductOfRoutesAndAFourthRouteIsRefused)
{
    noise.acquireOutput(CNoise::kWhite);
    TestSignal a(kOutputControl, 0.5f), b(kOutputControl, 0.8f), c(kOutputControl, 1.0f),
        d(kOutputControl, 0.0f);
    EXPECT_EQ(noise.addRoute(62, &a.port), 0);
    EXPECT_EQ(noise.addRoute(104, &b.port), 0);
    EXPECT_EQ(noise.addRoute(105, &c.port), 0);
    EXPECT_EQ(noise.addRoute(106, &d.port), 1); // not kept: the zero source does not count
    noise.setRouteAmount(62, 1.0f);
    noise.setRouteAmount(104, 1.0f);
    noise.setRouteAmount(105, 0.5f);
    // Setting an amount for the refused route must change nothing; had it been kept, its zero
    // source would bring the level to 0 instead of 0.2.
    noise.setRouteAmount(106, 1.0f);
    noise.render(-1);
    EXPECT_FLOAT_EQ(noise.getLevel(), 0.5f * 0.8f * 0.5f);
    // A zero source silences the noise whatever the other routes.
    a.fill(0.0f);
    const auto y = render(CNoise::kWhite, 4);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(NoiseTest, PoolNoiseUsesTheGivenVoicesList)
{
    noise.acquireOutput(CNoise::kWhite);
    TestSignal v(kOutputControl, 0.25f);
    EXPECT_EQ(noise.addRoute(104, &v.port, 5), 0);
    noise.setRouteAmount(104, 1.0f, 5);
    noise.render(5);
    EXPECT_FLOAT_EQ(noise.getLevel(), 0.25f);
    noise.render(6);
    // With no route in voice 6's list the product is empty and the level is 1.
    EXPECT_FLOAT_EQ(noise.getLevel(), 1.0f);
    EXPECT_EQ(noise.addRoute(104, &v.port, 32), 1);
}

TEST_F(NoiseTest, PinkDrawsFromTheSameGenerator)
{
    noise.acquireOutput(CNoise::kWhite);
    noise.acquireOutput(CNoise::kPink);
    noise.render(-1);
    // 32 white draws, then 32 pink draws: the seed advanced 64 times.
    int32_t s = CNoise::kInitialSeed;
    // Counting 64 steps shows that pink takes 32 draws of its own and does not filter the white
    // samples of the same block.
    for (int i = 0; i < 64; ++i)
        s = CNoise::nextSeed(s, CNoise::kAddend);
    EXPECT_EQ(noise.getSeed(), s);
}

TEST_F(NoiseTest, LastReleaseMakesItInactive)
{
    noise.acquireOutput(CNoise::kWhite);
    noise.render(-1);
    noise.releaseOutput(CNoise::kWhite);
    EXPECT_FALSE(noise.isActive());
    // The last release must also hand the block back, so the pool is full again.
    EXPECT_EQ(pool->freeCount(), BlockPool::kCapacity);
}
} // namespace
} // namespace dovrel
