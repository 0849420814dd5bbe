#include "engines/dovrel/synth/CVoiceFilter.h"
#include "tests/engines/dovrel/synth/LadderReference.h"
#include "tests/engines/dovrel/synth/ModuleTestSupport.h"

#include "tests/support/AudioAnalysis.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kAudioId = 4;

class VoiceFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { pool = std::make_unique<BlockPool>(); }

    // A filter of the kind at the rate, with one audio route from `input` at amount 1 (unless
    // withInput is false), activated.
    void prepare(CVoiceFilter& f, int kind, float rate = 44100.0f, bool withInput = true)
    {
        filterRate = rateAt(rate);
        f.init(pool.get(), &filterRate);
        f.setLadderKind(kind);
        if (withInput)
        {
            EXPECT_EQ(f.addRoute(CVoiceFilter::kAudioList, kAudioId, &input.port), 0);
            f.setRouteAmount(CVoiceFilter::kAudioList, kAudioId, 1.0f);
        }
        f.acquireOutput();
        f.activate();
    }

    // Starts the filter again from its reset state, so the settings apply at once.
    static void restart(CVoiceFilter& f)
    {
        f.setResetPending();
        f.activate();
    }

    std::vector<float> render(CVoiceFilter& f, int blocks)
    {
        std::vector<float> y;
        for (int b = 0; b < blocks; ++b)
        {
            f.render(scratch);
            appendBlock(y, f.getOutput().data);
        }
        return y;
    }

    // Steady-state gain of a sine of frequency hz (amplitude 0.1) through the filter.
    double sineGain(CVoiceFilter& f, double hz)
    {
        double phase = 0.0;
        const double inc = 2.0 * kPi * hz / filterRate.sampleRate;
        const int settle = 160, measure = 320;
        double sumIn = 0.0, sumOut = 0.0;
        for (int b = 0; b < settle + measure; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                input.block[i] = static_cast<float>(0.1 * std::sin(phase));
                phase += inc;
            }
            f.render(scratch);
            if (b >= settle)
                for (int i = 0; i < kBlockSize; ++i)
                {
                    sumIn += double(input.block[i]) * input.block[i];
                    sumOut += double(f.getOutput().data[i]) * f.getOutput().data[i];
                }
        }
        return std::sqrt(sumOut / sumIn);
    }

    // A sine's gain in dB through a fresh filter of the kind and settings given, at the rate.
    double freshGainDb(int kind, float mode, float cutoffHz, float resonance, float rate, double hz)
    {
        CVoiceFilter f;
        prepare(f, kind, rate);
        f.setMode(mode);
        f.setResonance(resonance);
        f.setCutoff(cutoffHz);
        restart(f);
        return 20.0 * std::log10(sineGain(f, hz));
    }

    std::unique_ptr<BlockPool> pool;
    DovrelRate filterRate = kRate44k; // the rate of the filter prepared last
    TestSignal input{kOutputAudio, 0.0f};
    alignas(16) float scratch[CVoiceFilter::kScratchSize] = {};
};

TEST_F(VoiceFilterTest, ZeroInputStaysZero)
{
    for (int kind : {4, 5})
    {
        CVoiceFilter f;
        prepare(f, kind);
        f.setResonance(1.0f);
        const auto y = render(f, 400);
        for (float v : y)
            ASSERT_EQ(v, 0.0f) << "kind " << kind;
    }
}

TEST_F(VoiceFilterTest, NoRouteAndLowResonanceOutputsZeros)
{
    CVoiceFilter f;
    prepare(f, 4, 44100.0f, false);
    f.setResonance(3.5f);
    std::fill(f.getOutput().data, f.getOutput().data + kBlockSize, 1.0f);
    const auto y = render(f, 50);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(VoiceFilterTest, ResonanceAboveThreeAndAHalfSelfOscillates)
{
    for (int kind : {4, 5})
    {
        CVoiceFilter f;
        prepare(f, kind, 44100.0f, false);
        f.setCutoff(1000.0f);
        f.setResonance(4.2f);
        restart(f);
        const auto y = render(f, 2000);
        const std::vector<float> tail(y.end() - 8192, y.end());
        EXPECT_GT(audio_analysis::rms(tail), 0.05) << "kind " << kind;
        EXPECT_TRUE(audio_analysis::allFinite(y));
        EXPECT_LE(audio_analysis::peak(y), (kind == 5 ? 1.7 : 1.0) * 1.5628 + 1e-5);
        // It rings near the cutoff (within an octave; the ladder's resonant peak sits a little
        // below the cutoff setting).
        const double hz = audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0);
        EXPECT_GT(hz, 500.0);
        EXPECT_LT(hz, 2000.0);
    }
}

TEST_F(VoiceFilterTest, FirstBlockAfterActivationIgnoresStaleScratch)
{
    std::vector<float> runs[2];
    for (int r = 0; r < 2; ++r)
    {
        CVoiceFilter f;
        prepare(f, 4, 44100.0f, false);
        f.setResonance(4.0f);
        std::fill(scratch, scratch + CVoiceFilter::kScratchSize, r == 0 ? 0.0f : 0.7f);
        runs[r] = render(f, 4);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(VoiceFilterTest, DecimatorDcGainIs115AndQxOutputIs17Times)
{
    for (int kind : {4, 5})
    {
        CVoiceFilter f;
        prepare(f, kind);
        f.setResonance(0.0f);
        f.setCutoff(2000.0f);
        restart(f);
        input.fill(0.3f);
        const auto y = render(f, 300);
        const double fbv = f.getLadderState().feedbackValue;
        const double expected = 1.15 * fbv * (kind == 5 ? 1.7 : 1.0);
        EXPECT_NEAR(y.back(), expected, 1e-6 * std::fabs(expected)) << "kind " << kind;
        EXPECT_GT(fbv, 0.1);
    }
}

struct LimitCase
{
    float rate;
    int kind;
    bool perBlockPath; // kind 4 with a sample-by-sample and a scalar cutoff route
    float askHz;
    double expectedHz;
};

class VoiceFilterLimitTest : public VoiceFilterTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(VoiceFilterLimitTest, CutoffIsClamped)
{
    const LimitCase lc = GetParam();
    CVoiceFilter f;
    prepare(f, lc.kind, lc.rate);
    TestSignal control(kOutputControl, 0.0f);
    TestSignal scalar(kOutputScalar, 0.0f);
    if (lc.perBlockPath)
    {
        f.addRoute(CVoiceFilter::kCutoffList, 63, &control.port);
        f.addRoute(CVoiceFilter::kCutoffList, 116, &scalar.port);
    }
    f.setCutoff(lc.askHz);
    restart(f);
    input.fill(0.1f);
    render(f, 4);
    EXPECT_EQ(f.getCutoffHz(), lc.expectedHz);
}

INSTANTIATE_TEST_SUITE_P(Table, VoiceFilterLimitTest,
                         ::testing::Values(LimitCase{44100.0f, 4, false, 25000.0f, 19000.0},
                                           LimitCase{44100.0f, 4, true, 25000.0f, 19999.0},
                                           LimitCase{44100.0f, 5, false, 25000.0f, 19999.0},
                                           LimitCase{96000.0f, 4, false, 40000.0f, 30000.0},
                                           LimitCase{96000.0f, 4, true, 40000.0f, 30000.0},
                                           LimitCase{96000.0f, 5, false, 40000.0f, 19999.0},
                                           LimitCase{192000.0f, 5, false, 40000.0f, 19999.0},
                                           LimitCase{48000.0f, 5, false, 40000.0f, 19999.0},
                                           LimitCase{22050.0f, 4, false, 25000.0f, 19000.0},
                                           LimitCase{22050.0f, 4, true, 25000.0f, 19999.0},
                                           LimitCase{22050.0f, 5, false, 25000.0f, 19999.0},
                                           LimitCase{32000.0f, 5, false, 40000.0f, 19999.0},
                                           LimitCase{44100.0f, 4, false, 6.0f, 10.0},
                                           LimitCase{44100.0f, 5, false, 2.0f, 10.0}));

// Linearised ladder at twice the rate, relative to DC: the held input, four one-pole stages
// with the kernel's own coefficient, the half-sample average, the feedback one half-step late,
// and the half-band decimator.
double modelGain(double f, double fc, double kc, double rate)
{
    using C = std::complex<double>;
    const double t = fc / rate;
    const double tune = ((1.873 * t + 0.4955) * t - 0.649) * t + 0.9988;
    const double a = 1.0 - fastExp(-2.0 * kPi * fc / (2.0 * rate) * tune);
    auto response = [&](double hz)
    {
        const double w = 2.0 * kPi * hz / (2.0 * rate);
        const C zi = std::exp(C(0.0, -w)); // z^-1
        const C stage = a / (1.0 - (1.0 - a) * zi);
        const C g = (1.0 + zi) * 0.5 * stage * stage * stage * stage;
        C decim = 0.0;
        for (int j = 0; j < dovrel_filter::kRingSize; ++j)
            decim += dovrel_filter::kHalfBand[j] * std::pow(zi, j);
        return std::abs((1.0 + zi) * 0.5) * std::abs(g / (1.0 + kc * zi * g)) * std::abs(decim);
    };
    return response(f) / response(0.0);
}

double modelMinus3dB(double fc, double kc, double rate)
{
    double lo = fc / 8.0, hi = fc * 2.0;
    for (int it = 0; it < 60; ++it)
    {
        const double mid = std::sqrt(lo * hi);
        (modelGain(mid, fc, kc, rate) > 1.0 / std::sqrt(2.0) ? lo : hi) = mid;
    }
    return std::sqrt(lo * hi);
}

TEST_F(VoiceFilterTest, MinusThreeDecibelPointFollowsTheCutoff)
{
    // Minimum feedback (k = 0.4 times the compensation). The -3 dB point of a four-pole ladder
    // with that feedback sits near 0.71 of the cutoff; the tuning polynomial keeps it there up
    // to a few kHz, above which the decimator's passband lowers it.
    std::vector<double> fractions;
    for (double fc : {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0})
    {
        CVoiceFilter f;
        prepare(f, 4);
        f.setResonance(0.0f);
        f.setCutoff(static_cast<float>(fc));
        restart(f);
        const double reference = sineGain(f, fc / 40.0);
        double lo = fc / 8.0, hi = fc * 2.0;
        for (int it = 0; it < 16; ++it)
        {
            const double mid = std::sqrt(lo * hi);
            (sineGain(f, mid) > reference / std::sqrt(2.0) ? lo : hi) = mid;
        }
        const double measured = std::sqrt(lo * hi);
        const double kc = 0.4 * dovrel_filter::compensation(4, fc);
        const double expected = modelMinus3dB(fc, kc, 44100.0);
        std::printf("cutoff %6.0f Hz: -3 dB at %8.2f Hz (x %.3f), linear model %8.2f Hz\n", fc,
                    measured, measured / fc, expected);
        // The kernel does what its arithmetic says: within 1 % of its linearised model (the
        // rest is the saturators and the 1/64-octave search step).
        EXPECT_NEAR(measured / expected, 1.0, 0.01) << fc << " Hz";
        fractions.push_back(measured / fc);
    }
    // Tracking: from 125 Hz to 2 kHz the fraction stays within 2 % of 0.71; at 4 and 8 kHz
    // the decimator's droop lowers it by at most 8 % and 20 %.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(fractions[i], 0.71, 0.71 * 0.02) << i;
    EXPECT_GT(fractions[5], 0.71 * 0.92);
    EXPECT_GT(fractions[6], 0.71 * 0.80);
}

// The resonance a preset asks for sounds alike at every rate: the ladders' peak over their
// low-frequency gain, at two cutoffs and a strong resonance, stays within 1 dB of 44.1 kHz's
// at 22.05, 48, 96 and 192 kHz. With the compensation read
// at the cutoff in Hz whatever the rate, 2 kHz peaked 2 dB higher at 192 kHz. What is left
// at 22.05 kHz is 44.1 kHz's own: there a cutoff is as far up the band as twice it at 44.1.
TEST_F(VoiceFilterTest, ResonancePeakStaysAtEveryRate)
{
    const auto peakDb = [this](int kind, double fc, float rate)
    {
        CVoiceFilter f;
        prepare(f, kind, rate);
        f.setResonance(3.0f);
        f.setCutoff(static_cast<float>(fc));
        restart(f);
        const double low = sineGain(f, fc / 40.0);
        double peak = 0.0;
        for (double hz = 0.5 * fc; hz < 1.3 * fc; hz *= std::pow(2.0, 1.0 / 48.0))
            peak = std::max(peak, sineGain(f, hz));
        return 20.0 * std::log10(peak / low);
    };
    for (const int kind : {4, 5})
        for (const double fc : {1000.0, 2000.0})
        {
            const double reference = peakDb(kind, fc, 44100.0f);
            EXPECT_GT(reference, 3.0) << "kind " << kind << " at " << fc << " Hz has a peak";
            for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
                EXPECT_NEAR(peakDb(kind, fc, rate), reference, 1.0)
                    << "kind " << kind << ", cutoff " << fc << " Hz, " << rate << " Hz";
        }
}

// The QX sounds sit at the top of the QX ladder's band, and pass their body there as at 44.1
// kHz: a cutoff asked above the ceiling, with a strong resonance, passes 1 kHz at every rate
// above within 0.3 dB of 44.1 kHz. A ceiling of 33 kHz at 96 kHz, and the feedback read from
// the 96 kHz polynomial, put it 1.8 dB lower there and 1.4 dB lower at 192 kHz.
TEST_F(VoiceFilterTest, QxLadderAtItsCeilingPassesAsAt44k)
{
    const auto gainDb = [this](float rate)
    {
        CVoiceFilter f;
        prepare(f, 5, rate);
        f.setResonance(2.0f);
        f.setCutoff(25000.0f);
        restart(f);
        return 20.0 * std::log10(sineGain(f, 1000.0));
    };
    const double reference = gainDb(44100.0f);
    for (const float rate : {48000.0f, 96000.0f, 192000.0f})
        EXPECT_NEAR(gainDb(rate), reference, 0.3) << rate << " Hz";
}

// A strong resonance rings at 44.1 kHz's pitch and as strongly at every rate above: the
// ladder's loop has less delay there, and read from the tuning and compensation polynomials
// model 3's resonance at 1 kHz (resonance 3.95) sat 4 to 5 cents lower and 4 to 5 dB under
// 44.1 kHz's at 96 and 192 kHz, the QX one 6 cents higher and 2.2 to 2.5 dB over it (3.7).
// The peak of each ladder's response to a small impulse (less a twin's without it, which
// takes out the bias's step), found to a fraction of a cent, within 2 cents and 0.3 dB.
TEST_F(VoiceFilterTest, AboveFortyFourKiloHertzTheResonanceRingsAsAt44k)
{
    struct Peak
    {
        double hz, db;
    };
    const auto peakOf = [this](int kind, float resonance, float cutoffHz, float rate)
    {
        CVoiceFilter f, twin;
        for (CVoiceFilter* x : {&f, &twin})
        {
            prepare(*x, kind, rate);
            x->setResonance(resonance);
            x->setCutoff(cutoffHz);
            restart(*x);
        }
        const auto step = [&](float impulse)
        {
            std::fill(input.block, input.block + kBlockSize, 0.0f);
            input.block[0] = impulse;
            f.render(scratch);
            std::vector<float> y(f.getOutput().data, f.getOutput().data + kBlockSize);
            input.block[0] = 0.0f;
            twin.render(scratch);
            for (int i = 0; i < kBlockSize; ++i)
                y[static_cast<size_t>(i)] -= twin.getOutput().data[i];
            return y;
        };
        for (int b = 0; b < 400; ++b) // the bias's step settles
            step(0.0f);
        // 1.5 s of the response in a transform of 0.08 Hz a bin.
        size_t n = size_t{1} << 19;
        while (static_cast<double>(n) < 11.0 * rate)
            n <<= 1;
        std::vector<std::complex<double>> a(n);
        const size_t length = static_cast<size_t>(1.5 * rate);
        for (size_t at = 0; at < length; at += kBlockSize)
        {
            const std::vector<float> y = step(at == 0 ? 1e-4f : 0.0f);
            for (size_t i = 0; i < y.size(); ++i)
                a[at + i] = y[i];
        }
        audio_analysis::fft(a);
        const double binHz = rate / static_cast<double>(n);
        const auto logMag = [&](size_t i) { return std::log(std::abs(a[i])); };
        size_t best = static_cast<size_t>(0.5 * cutoffHz / binHz);
        for (size_t i = best; i < static_cast<size_t>(1.3 * cutoffHz / binHz); ++i)
            if (std::abs(a[i]) > std::abs(a[best]))
                best = i;
        // The parabola through the three bins at the top (of the log magnitude).
        const double y0 = logMag(best - 1), y1 = logMag(best), y2 = logMag(best + 1);
        const double d = 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
        const double top = y1 - 0.25 * (y0 - y2) * d;
        const double low = logMag(static_cast<size_t>(0.125 * cutoffHz / binHz));
        return Peak{(static_cast<double>(best) + d) * binHz, 20.0 * (top - low) / std::log(10.0)};
    };
    struct Case
    {
        int kind;
        float resonance, cutoffHz;
    };
    for (const Case& c : {Case{4, 3.95f, 1000.0f}, Case{4, 3.7f, 4000.0f}, Case{5, 3.95f, 1000.0f},
                          Case{5, 3.7f, 4000.0f}})
    {
        const Peak reference = peakOf(c.kind, c.resonance, c.cutoffHz, 44100.0f);
        EXPECT_GT(reference.db, 20.0) << "kind " << c.kind << " rings";
        for (const float rate : {48000.0f, 96000.0f, 192000.0f})
        {
            const Peak p = peakOf(c.kind, c.resonance, c.cutoffHz, rate);
            const std::string at = "kind " + std::to_string(c.kind) + ", resonance " +
                                   std::to_string(c.resonance) + ", cutoff " +
                                   std::to_string(c.cutoffHz) + " Hz at " + std::to_string(rate);
            EXPECT_NEAR(audio_analysis::centsBetween(p.hz, reference.hz), 0.0, 2.0) << at;
            EXPECT_NEAR(p.db, reference.db, 0.3) << at;
        }
    }
    dovrel_filter::LoopMatch match;
    for (const float rate : {22050.0f, 44100.0f})
    {
        dovrel_filter::designLoopMatch(rate, 1.0f / rate, match);
        EXPECT_EQ(match.terms, 0) << rate << " Hz: the polynomials as they are";
    }
    dovrel_filter::designLoopMatch(96000.0f, 1.0f / 96000.0f, match);
    EXPECT_EQ(match.terms, dovrel_filter::kLoopMatchTerms);
}

// Above 44.1 kHz both ladders pass their band as at 44.1 kHz. The decimator they share has
// its taps fixed in the kernel's samples: it takes 1.7 dB off 5 kHz at 44.1 kHz and almost
// nothing at 192 kHz (1.6 dB apart at 5 kHz, 2.5 dB at 8 kHz, without the filter that matches
// them). And the ladder's loop loses less there, so for the same resonance its compensation
// gives it less feedback and the band under the cutoff stood louder (model 3 at 6 kHz with
// some resonance: 0.3 to 0.5 dB at 192 kHz). Sines through each ladder, open or at 6 kHz, at
// 48, 96 and 192 kHz within 0.3 dB of 44.1 kHz. Model 3's ceiling is 30 kHz at 96 kHz, so its
// open ladder is held to the band under 8 kHz there.
TEST_F(VoiceFilterTest, AboveFortyFourKiloHertzTheLaddersPassTheirBandAsAt44k)
{
    struct Case
    {
        int kind;
        float cutoffHz;
        float resonance;
        std::vector<double> sines;
    };
    const Case cases[] = {{4, 25000.0f, 0.0f, {1000.0, 3000.0, 5000.0}},
                          {4, 6000.0f, 1.0f, {440.0, 1320.0, 2200.0, 4000.0}},
                          {5, 25000.0f, 0.0f, {1000.0, 3000.0, 5000.0, 8000.0, 10000.0}},
                          {5, 6000.0f, 1.0f, {440.0, 1320.0, 2200.0, 4000.0}}};
    for (const Case& c : cases)
    {
        const auto gainDb = [&](float rate, double hz)
        { return freshGainDb(c.kind, 0.0f, c.cutoffHz, c.resonance, rate, hz); };
        for (const double hz : c.sines)
        {
            const double reference = gainDb(44100.0f, hz);
            for (const float rate : {48000.0f, 96000.0f, 192000.0f})
                EXPECT_NEAR(gainDb(rate, hz), reference, 0.3)
                    << "kind " << c.kind << ", cutoff " << c.cutoffHz << " Hz, " << hz << " Hz at "
                    << rate << " Hz";
        }
    }
    using dovrel_filter::designRateMatch;
    using dovrel_filter::kMaxRateMatchHalf;
    float taps[kMaxRateMatchHalf + 1];
    EXPECT_EQ(designRateMatch(44100.0f, taps), 0);
    EXPECT_EQ(designRateMatch(22050.0f, taps), 0);
    EXPECT_EQ(designRateMatch(96000.0f, taps), 8);
    EXPECT_EQ(designRateMatch(384000.0f, taps), kMaxRateMatchHalf);
}

// Under 40 kHz the kernels run at twice the rate, so that a sound passes its band as at 44.1
// kHz: with a strong resonance, a cutoff at the ceiling or at 3 kHz passes sines from 200 Hz to
// 8 kHz at 22.05 kHz within 0.3 dB of 44.1 kHz, in both ladders and a state-variable response.
// Run at 22.05 kHz directly, the ceiling stood at 10 kHz and the ladder's decimator took up to
// 2.2 dB off 3 to 5 kHz, where at 44.1 kHz it lies an octave higher.
TEST_F(VoiceFilterTest, At22kTheBandPassesAsAt44k)
{
    struct Case
    {
        int kind;
        float mode;
        float cutoffHz;
        float resonance;
    };
    const Case cases[] = {{4, 0.0f, 25000.0f, 2.0f},
                          {4, 0.0f, 3000.0f, 2.0f},
                          {5, 0.0f, 25000.0f, 2.0f},
                          {5, 0.0f, 3000.0f, 2.0f},
                          {5, 2.0f, 3000.0f, 2.0f}};
    for (const Case& c : cases)
    {
        const auto gainDb = [&](float rate, double hz)
        { return freshGainDb(c.kind, c.mode, c.cutoffHz, c.resonance, rate, hz); };
        for (const double hz : {200.0, 1000.0, 3000.0, 5000.0, 8000.0})
        {
            const double reference = gainDb(44100.0f, hz);
            const double at22k = gainDb(22050.0f, hz);
            std::printf("kind %d mode %.0f cutoff %5.0f Hz, %4.0f Hz: %+6.2f dB at 44.1 kHz, "
                        "%+6.2f at 22.05\n",
                        c.kind, c.mode, c.cutoffHz, hz, reference, at22k);
            EXPECT_NEAR(at22k, reference, 0.3)
                << "kind " << c.kind << " mode " << c.mode << ", cutoff " << c.cutoffHz << " Hz, "
                << hz << " Hz";
        }
    }
}

// The oversampler's pair, there and back, passes the band as it is: sines from 100 Hz to 0.36
// of the base rate within 0.05 dB (a general resampler's lowpass took up to 0.23 dB off 880 Hz
// and 8 kHz at 22.05 kHz, a dip the sounds there carried), and what lies above half the base
// rate at twice it (0.55 to 0.95 of the base rate) comes back over 70 dB down.
TEST(FilterOversamplerTest, ThePairPassesItsBandFlatAndStopsAboveIt)
{
    const auto rmsDb = [](const std::vector<float>& y)
    {
        double sum = 0.0;
        for (size_t i = y.size() / 2; i < y.size(); ++i)
            sum += double(y[i]) * y[i];
        return 10.0 * std::log10(sum / double(y.size() - y.size() / 2));
    };
    const double sineDb = 10.0 * std::log10(0.5);
    for (const double share :
         {100.0 / 22050.0, 440.0 / 22050.0, 880.0 / 22050.0, 0.1, 0.2, 0.3, 0.36})
    {
        FilterOversampler o;
        std::vector<float> y;
        float in[kBlockSize], up[FilterOversampler::kUpSize], out[kBlockSize];
        for (int b = 0, n = 0; b < 200; ++b)
        {
            for (float& v : in)
                v = static_cast<float>(std::sin(2.0 * kPi * share * n++));
            o.interpolate(in, up);
            o.decimate(up, out);
            y.insert(y.end(), out, out + kBlockSize);
        }
        EXPECT_NEAR(rmsDb(y), sineDb, 0.05) << share << " of the rate";
    }
    for (const double share : {0.55, 0.7, 0.95})
    {
        FilterOversampler o;
        std::vector<float> y;
        float up[FilterOversampler::kUpSize], out[kBlockSize];
        for (int b = 0, n = 0; b < 200; ++b)
        {
            for (float& v : up)
                v = static_cast<float>(std::sin(kPi * share * n++));
            o.decimate(up, out);
            y.insert(y.end(), out, out + kBlockSize);
        }
        EXPECT_LT(rmsDb(y), sineDb - 70.0) << share << " of the base rate";
    }
}

TEST_F(VoiceFilterTest, StableUnderExtremeModulation)
{
    for (int kind : {4, 5})
    {
        CVoiceFilter f;
        prepare(f, kind);
        TestSignal cutoffMod(kOutputControl, 0.0f);
        TestSignal resMod(kOutputControl, 0.0f);
        f.addRoute(CVoiceFilter::kCutoffList, 63, &cutoffMod.port);
        f.setRouteAmount(CVoiceFilter::kCutoffList, 63, 300.0f);
        f.addRoute(CVoiceFilter::kResonanceList, 95, &resMod.port);
        f.setRouteAmount(CVoiceFilter::kResonanceList, 95, 2.0f);
        f.setResonance(4.5f);
        f.setRouteAmount(CVoiceFilter::kAudioList, kAudioId, 4.0f);
        std::mt19937 rng(1234u); // fixed seed
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<float> y;
        for (int b = 0; b < 3000; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                input.block[i] = u(rng);
                cutoffMod.block[i] = u(rng);
            }
            resMod.fill(u(rng));
            f.render(scratch);
            appendBlock(y, f.getOutput().data);
        }
        EXPECT_TRUE(audio_analysis::allFinite(y)) << "kind " << kind;
        EXPECT_FALSE(audio_analysis::hasDenormals(y));
        // The clipped feedback never exceeds 1, so the decimator's output stays within the sum
        // of its absolute taps (1.5628), times 1.7 for the QX filter.
        EXPECT_LE(audio_analysis::peak(y), (kind == 5 ? 1.7 : 1.0) * 1.5628 + 1e-5);
    }
}

TEST_F(VoiceFilterTest, StateVariableResponses)
{
    struct Case
    {
        int mode;
        double lowGain, highGain; // at 100 Hz and 8 kHz with a 1 kHz cutoff
    };
    for (const Case c : {Case{1, 0.0, 1.0}, Case{2, 0.0, 0.0}, Case{3, 1.0, 1.0}})
    {
        CVoiceFilter f;
        prepare(f, 5);
        f.setMode(static_cast<float>(c.mode));
        f.setCutoff(1000.0f);
        f.setResonance(1.0f);
        restart(f);
        const double low = sineGain(f, 100.0);
        const double high = sineGain(f, 8000.0);
        const double atCutoff = sineGain(f, 1000.0);
        EXPECT_NEAR(low, c.lowGain, 0.15) << "mode " << c.mode;
        EXPECT_NEAR(high, c.highGain, 0.2) << "mode " << c.mode;
        if (c.mode == 2)
        {
            EXPECT_GT(atCutoff, 0.5);
        }
        if (c.mode == 3)
        {
            EXPECT_LT(atCutoff, 0.1);
        }
    }
}

TEST_F(VoiceFilterTest, ModeOutsideRangeIsClampedAndNeverLeavesAStaleBlock)
{
    struct Case
    {
        float value;
        int mode;
    };
    for (const Case c : {Case{7.0f, 3}, Case{3.9f, 3}, Case{2.5f, 2}, Case{-1.0f, 0},
                         Case{std::nanf(""), 0}, Case{1e9f, 3}})
    {
        CVoiceFilter f;
        prepare(f, 5);
        f.setMode(c.value);
        EXPECT_EQ(f.getMode(), c.mode) << c.value;
        std::fill(f.getOutput().data, f.getOutput().data + kBlockSize, 9.0f);
        input.fill(0.0f);
        f.render(scratch);
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_NE(f.getOutput().data[i], 9.0f) << "stale block for mode value " << c.value;
    }
}

TEST_F(VoiceFilterTest, UnassignedKindWritesSilence)
{
    CVoiceFilter f;
    prepare(f, 0);
    input.fill(0.5f);
    std::fill(f.getOutput().data, f.getOutput().data + kBlockSize, 9.0f);
    const auto y = render(f, 2);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(VoiceFilterTest, CutoffRouteCapacityAndScalarSubKind)
{
    CVoiceFilter f;
    prepare(f, 5);
    TestSignal scalar(kOutputScalar, 0.5f);
    scalar.port.subKind = 2;
    EXPECT_EQ(f.addRoute(CVoiceFilter::kCutoffList, 116, &scalar.port), 0);
    f.setRouteAmount(CVoiceFilter::kCutoffList, 116, 12.0f); // 12 x (0.5 + 0.5) semitones
    TestSignal zero(kOutputScalar, 0.0f);
    for (int i = 1; i < CVoiceFilter::kCutoffSlots - 1; ++i)
        EXPECT_EQ(f.addRoute(CVoiceFilter::kCutoffList, 200 + i, &zero.port), 0) << i;
    EXPECT_EQ(f.addRoute(CVoiceFilter::kCutoffList, 300, &zero.port), 1);
    EXPECT_EQ(f.addRoute(9, 1, &zero.port), 1);
    f.setCutoff(1000.0f);
    restart(f);
    input.fill(0.1f);
    render(f, 60); // the scalar part settles with its 22-sample smoothing
    EXPECT_NEAR(f.getCutoffHz(), 1000.0 * 1.99999785, 0.5);
}

TEST_F(VoiceFilterTest, AudioRouteAmountsJumpOnlyWhenActivatedFromReset)
{
    double energy[2];
    for (int r = 0; r < 2; ++r)
    {
        CVoiceFilter f;
        f.init(pool.get(), &kRate44k);
        f.setLadderKind(5);
        f.acquireOutput();
        f.addRoute(CVoiceFilter::kAudioList, kAudioId, &input.port);
        if (r == 1)
            f.activate(); // already running: the amount glides
        f.setRouteAmount(CVoiceFilter::kAudioList, kAudioId, 1.0f);
        f.activate();
        input.fill(1.0f);
        const auto y = render(f, 1);
        energy[r] = audio_analysis::rms(y);
    }
    EXPECT_GT(energy[0], 5.0 * energy[1]);
}

TEST_F(VoiceFilterTest, ReleasedOutputStopsAndReturnsItsBlock)
{
    CVoiceFilter f;
    prepare(f, 4);
    input.fill(0.5f);
    render(f, 3);
    const int before = pool->freeCount();
    f.releaseOutput();
    EXPECT_EQ(pool->freeCount(), before + 1);
    EXPECT_EQ(f.getOutput().data, nullptr);
    f.render(scratch); // nothing to do, no crash
}

struct KernelCase
{
    int kind;
    bool perSample;
    double resonance;
    int signal; // 0 saw, 1 noise, 2 silence, 3 loud square, 4 very loud square
};

class LadderKernelTest : public ::testing::TestWithParam<KernelCase>
{
};

TEST_P(LadderKernelTest, FastKernelMatchesLiteralForm)
{
    const KernelCase kc = GetParam();
    dovrel_filter::LadderState fast;
    ReferenceLadder ref;
    std::mt19937 rng(99u); // fixed seed
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const double k = kc.resonance < 0.4 ? 0.4 : kc.resonance;
    const double bias = k >= 3.0 ? k * k * k * k * 0.00005 * 2.5 : 0.0;
    // A driven filter is compared sample by sample over the whole run. A filter ringing on its
    // own (no input, resonance above 3.5) runs on a limit cycle, where any rounding difference
    // becomes a slowly growing phase offset: there the first 0.1 s is compared sample by
    // sample, and the whole run by its pitch and level.
    const bool freeRunning = kc.signal == 2;
    const int compareBlocks = freeRunning ? 140 : 2000;
    double maxDiff = 0.0, peak = 0.0;
    double sawPhase = 0.0;
    std::vector<float> allFast, allRef;
    for (int b = 0; b < 2000; ++b)
    {
        alignas(16) float in[kBlockSize];
        alignas(16) float gains[kBlockSize];
        alignas(16) double comps[kBlockSize];
        for (int i = 0; i < kBlockSize; ++i)
        {
            switch (kc.signal)
            {
            case 0:
                sawPhase += 110.0 / 44100.0;
                in[i] = static_cast<float>(2.0 * (sawPhase - std::floor(sawPhase)) - 1.0);
                break;
            case 1:
                in[i] = u(rng);
                break;
            case 2:
                in[i] = 0.0f;
                break;
            case 3:
                in[i] = ((b / 4) % 2 == 0) ? 3.0f : -3.0f;
                break;
            default: // loud enough for the saturators' general form
                in[i] = ((b / 4) % 2 == 0) ? 12.0f : -12.0f;
                break;
            }
            // A cutoff sweeping 200 Hz to 12 kHz and back (held for the free-running case).
            const double sweep =
                freeRunning ? 0.3 : 0.5 + 0.5 * std::sin((b * kBlockSize + i) * 2e-4);
            const double hz = 200.0 * std::pow(60.0, sweep);
            gains[i] = dovrel_filter::stageGain(hz, 1.0 / 44100.0, 1.0 / 88200.0, 40000.0);
            comps[i] = dovrel_filter::compensation(kc.kind, hz);
        }
        alignas(16) float yFast[kBlockSize];
        alignas(16) float yRef[kBlockSize];
        dovrel_filter::runLadder(fast, kc.kind, in, yFast, gains, comps, kc.perSample, k, bias);
        ref.run(kc.kind, in, yRef, gains, comps, kc.perSample, k, bias);
        appendBlock(allFast, yFast);
        appendBlock(allRef, yRef);
        for (int i = 0; b < compareBlocks && i < kBlockSize; ++i)
        {
            maxDiff = std::max(maxDiff, std::fabs(double(yFast[i]) - yRef[i]));
            peak = std::max(peak, std::fabs(double(yRef[i])));
        }
    }
    // Float resolution of the output (2^-23 of its peak), with a little room for rounding
    // differences carried through a resonant filter.
    EXPECT_LE(maxDiff, 8.0 * 1.2e-7 * std::max(peak, 1e-3)) << "peak " << peak;
    if (freeRunning)
    {
        const std::vector<float> a(allFast.end() - 16384, allFast.end());
        const std::vector<float> r(allRef.end() - 16384, allRef.end());
        const double pa = audio_analysis::estimatePitchHz(a.data(), a.size(), 44100.0);
        const double pr = audio_analysis::estimatePitchHz(r.data(), r.size(), 44100.0);
        EXPECT_GT(pr, 100.0);
        EXPECT_NEAR(pa / pr, 1.0, 1e-6);
        EXPECT_NEAR(audio_analysis::rms(a) / audio_analysis::rms(r), 1.0, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LadderKernelTest,
    ::testing::Values(KernelCase{4, true, 1.0, 0}, KernelCase{4, false, 1.0, 1},
                      KernelCase{4, true, 3.8, 0}, KernelCase{4, true, 4.5, 2},
                      KernelCase{5, false, 1.0, 0}, KernelCase{5, false, 3.9, 1},
                      KernelCase{5, true, 4.5, 2}, KernelCase{4, true, 0.0, 3},
                      KernelCase{5, false, 2.0, 3}, KernelCase{4, true, 3.8, 4},
                      KernelCase{5, false, 4.5, 4}));

// The ladders of several voices side by side render what each renders alone, bit for bit:
// every group size up to more than a full group, both kinds mixed in one call, per-block and
// per-sample coefficients, and lanes loud enough to leave the linear range (their block runs
// again in the general form); in the wide build and in the baseline one.
struct LaneLadder
{
    dovrel_filter::LadderState alone, together;
    float input[kBlockSize] = {};
    float gains[kBlockSize] = {};
    double comps[kBlockSize] = {};
    float outAlone[kBlockSize] = {};
    float outTogether[kBlockSize] = {};
    int kind = dovrel_filter::kLadderModel3;
    bool perSample = false;
    double k = 1.0;
    double bias = 0.0;
};

bool sameBits(const dovrel_filter::LadderState& a, const dovrel_filter::LadderState& b)
{
    const double x[] = {a.y1, a.y2, a.y3, a.y4, a.y4Prev, a.feedbackValue};
    const double y[] = {b.y1, b.y2, b.y3, b.y4, b.y4Prev, b.feedbackValue};
    return std::memcmp(x, y, sizeof(x)) == 0 &&
           std::memcmp(a.decimRing, b.decimRing, sizeof(a.decimRing)) == 0 &&
           a.decimPos == b.decimPos;
}

TEST(DovrelLadderLanes, RenderWhatEachLadderRendersAlone)
{
    using namespace dovrel_filter;
    constexpr unsigned kSeed = 20261216u;
    std::printf("seed %u\n", kSeed);
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<double> cutoff(40.0, 15000.0);
    constexpr double kInvRate = 1.0 / 44100.0;
    // Groups with per-sample lanes, and groups whose lanes all keep one coefficient a block.
    for (const auto& [wide, perSampleLanes] : {std::pair{true, true}, std::pair{false, true},
                                               std::pair{true, false}, std::pair{false, false}})
    {
        allowWideLadderLanes(wide);
        for (int count = 1; count <= 19; ++count)
        {
            std::vector<LaneLadder> lanes(static_cast<size_t>(count));
            for (int q = 0; q < count; ++q)
            {
                LaneLadder& l = lanes[static_cast<size_t>(q)];
                l.kind = q % 3 == 1 ? kLadderQx : kLadderModel3;
                l.perSample = perSampleLanes && q % 2 == 0;
                l.k = 0.4 + 0.3 * (q % 14);
                l.bias = l.k >= 3.0 ? 1e-4 : 0.0;
            }
            for (int block = 0; block < 6; ++block)
            {
                std::vector<LadderJob> jobs;
                for (int q = 0; q < count; ++q)
                {
                    LaneLadder& l = lanes[static_cast<size_t>(q)];
                    // Every fourth lane is far outside a voice's level from the third block.
                    const float level = q % 4 == 3 && block >= 2 ? 40.0f : 0.8f;
                    for (int i = 0; i < kBlockSize; ++i)
                    {
                        l.input[i] = level * unit(rng);
                        const double f = cutoff(rng);
                        if (l.perSample || i == 0)
                        {
                            l.gains[i] = stageGain(f, kInvRate, 0.5 * kInvRate, 40000.0);
                            l.comps[i] = compensation(l.kind, f);
                        }
                    }
                    runLadder(l.alone, l.kind, l.input, l.outAlone, l.gains, l.comps, l.perSample,
                              l.k, l.bias);
                    jobs.push_back({&l.together, l.kind, l.input, l.outTogether, l.gains, l.comps,
                                    l.perSample, l.k, l.bias});
                }
                runLadders(jobs.data(), count);
                for (int q = 0; q < count; ++q)
                {
                    const LaneLadder& l = lanes[static_cast<size_t>(q)];
                    EXPECT_EQ(std::memcmp(l.outAlone, l.outTogether, sizeof(l.outAlone)), 0)
                        << "wide " << wide << ", per-sample lanes " << perSampleLanes << ", "
                        << count << " ladders, ladder " << q << ", block " << block;
                    EXPECT_TRUE(sameBits(l.alone, l.together))
                        << "wide " << wide << ", per-sample lanes " << perSampleLanes << ", "
                        << count << " ladders, ladder " << q << ", block " << block;
                }
            }
        }
    }
    allowWideLadderLanes(true);
}
} // namespace
} // namespace dovrel
