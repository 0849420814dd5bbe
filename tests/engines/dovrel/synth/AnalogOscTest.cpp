#include "engines/dovrel/synth/CAnalogOsc.h"
#include "engines/dovrel/synth/DovrelStepTableBuilder.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dovrel
{

namespace
{
struct OscRig
{
    std::unique_ptr<BlockPool> pool = std::make_unique<BlockPool>();
    std::unique_ptr<CAnalogOsc> osc = std::make_unique<CAnalogOsc>();
    DovrelRate rate; // the oscillator's engine rate record

    OscRig(int port, float hz, int number = 1, int voice = 0,
           const DovrelRate& engineRate = kDefaultRate)
        : rate(engineRate)
    {
        osc->init(pool.get(), number, voice, &rate);
        osc->acquireOutput(port);
        osc->setTargetFrequency(hz);
        osc->setDrift(0.0f, 0.0f);
        osc->activate();
    }

    std::vector<float> run(int port, int samples)
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(samples));
        while (static_cast<int>(out.size()) < samples)
        {
            osc->renderBlock();
            const float* d = osc->port(port).read();
            out.insert(out.end(), d, d + kBlockSize);
        }
        out.resize(static_cast<size_t>(samples));
        return out;
    }
};

std::vector<float> naiveSaw(double hz, double rate, int samples)
{
    std::vector<float> out(static_cast<size_t>(samples));
    double phase = 0.0;
    for (auto& v : out)
    {
        phase -= hz / rate;
        if (phase <= -0.5)
            phase += 1.0;
        v = static_cast<float>(phase);
    }
    return out;
}

// Share of the signal's energy (below Nyquist, above 20 Hz) that lies away from the harmonics
// of f0: the alias products.
double aliasShare(const std::vector<float>& signal, double f0, double rate)
{
    const size_t n = 16384;
    std::vector<std::complex<double>> a(n);
    const size_t start = signal.size() - n;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / (n - 1));
        a[i] = signal[start + i] * w;
    }
    audio_analysis::fft(a);
    const double binHz = rate / n;
    double harmonic = 0.0;
    double alias = 0.0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double hz = k * binHz;
        if (hz < 20.0)
            continue;
        const double p = std::norm(a[k]);
        const double nearest = std::round(hz / f0) * f0;
        if (std::fabs(hz - nearest) <= 4.0 * binHz)
            harmonic += p;
        else
            alias += p;
    }
    return alias / (harmonic + alias);
}

TEST(DovrelAnalogOsc, StepTablesFollowTheRate)
{
    const DovrelStepTables& t = dovrelStepTables();
    struct Case
    {
        float rate;
        int pointsPerSample;
        const float* saw;
        const float* edge;
    };
    const Case cases[] = {{44100.0f, 512, t.t44a.points, t.t44b.points},
                          {48000.0f, 1024, t.t48b.points, t.t48b.points},
                          {96000.0f, 2048, t.t96a.points, t.t96a.points},
                          {22050.0f, 512, t.t44a.points, t.t44b.points}};
    for (const Case& c : cases)
    {
        DovrelRate rate;
        rate.setSampleRate(c.rate);
        OscRig rig(CAnalogOsc::kPortSaw, 440.0f, 1, 0, rate);
        EXPECT_EQ(rig.osc->getPointsPerSample(), c.pointsPerSample) << c.rate;
        EXPECT_EQ(rig.osc->getSawTable().points, c.saw) << c.rate;
        EXPECT_EQ(rig.osc->getEdgeTable().points, c.edge) << c.rate;
        EXPECT_FLOAT_EQ(rig.osc->getTablePointRate(),
                        c.rate * static_cast<float>(c.pointsPerSample));
    }
}

// The compiled-in tables must hold exactly what their recipes compute: a generator built
// with other settings, or a recipe changed without the data, would shift every oscillator.
TEST(DovrelAnalogOsc, CompiledStepTablesAreTheirRecipesBitForBit)
{
    const DovrelStepTables& t = dovrelStepTables();
    const DovrelStepTable* compiled[] = {&t.t44a, &t.t44b, &t.t48b, &t.t96a};
    for (int i = 0; i < 4; ++i)
    {
        const DovrelStepTableRecipe& recipe = kDovrelStepTableRecipes[i];
        const std::vector<float> built = buildDovrelStepTable(recipe);
        ASSERT_EQ(compiled[i]->length, recipe.length) << recipe.name;
        EXPECT_EQ(compiled[i]->pointsPerSample, recipe.pointsPerSample) << recipe.name;
        ASSERT_EQ(built.size(), static_cast<size_t>(recipe.length)) << recipe.name;
        EXPECT_EQ(std::memcmp(built.data(), compiled[i]->points, built.size() * sizeof(float)), 0)
            << recipe.name;
    }
}

TEST(DovrelAnalogOsc, StepTablesRiseFromZeroToOne)
{
    const DovrelStepTables& t = dovrelStepTables();
    for (const DovrelStepTable* table : {&t.t44a, &t.t44b, &t.t48b, &t.t96a})
    {
        EXPECT_NEAR(table->points[0], 0.0f, 1e-6f);
        EXPECT_NEAR(table->points[table->length - 1], 1.0f, 1e-6f);
        EXPECT_NEAR(table->points[table->length / 2], 0.5f, 0.01f); // centred
    }
    EXPECT_NEAR(t.t44a.points[8192], 0.5009f, 0.0005f);
}

TEST(DovrelAnalogOsc, StartPhaseFollowsTheSpreadAndChaos)
{
    auto pool = std::make_unique<BlockPool>();
    auto osc = std::make_unique<CAnalogOsc>();
    osc->init(pool.get(), 1, 0, &kDefaultRate);
    EXPECT_FLOAT_EQ(osc->getPhaseSpread(), 1.0f / 32.0f);
    EXPECT_NEAR(osc->getSawPhase(), -0.496875, 1e-9);
}

TEST(DovrelAnalogOsc, FirstBlockAfterActivationIsSilent)
{
    OscRig rig(CAnalogOsc::kPortSaw, 440.0f);
    rig.osc->renderBlock();
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ(rig.osc->port(CAnalogOsc::kPortSaw).data[i], 0.0f);
    const auto later = rig.run(CAnalogOsc::kPortSaw, 512);
    EXPECT_GT(audio_analysis::peak(later), 0.4);
}

TEST(DovrelAnalogOsc, SawIsAFallingRampOfUnitHeight)
{
    OscRig rig(CAnalogOsc::kPortSaw, 441.0f);
    rig.osc->disableJitterForTest();
    const auto out = rig.run(CAnalogOsc::kPortSaw, 44100);
    const auto last = std::vector<float>(out.end() - 4410, out.end());
    const double peak = audio_analysis::peak(last);
    EXPECT_GE(peak, 0.5);
    EXPECT_LE(peak, 0.5 + 0.09); // the step table's overshoot is under 9 % of the step
    // Falling: most consecutive differences are negative.
    int falling = 0;
    for (size_t i = 1; i < last.size(); ++i)
        falling += last[i] < last[i - 1] ? 1 : 0;
    EXPECT_GT(falling, static_cast<int>(last.size() * 8 / 10));
    const double hz = audio_analysis::estimatePitchHz(last.data(), last.size(), 44100.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 441.0)), 1.0); // period of 100 samples
}

TEST(DovrelAnalogOsc, AliasEnergyFarBelowANaiveSaw)
{
    for (double hz : {1250.0, 2500.0, 4100.0})
    {
        OscRig rig(CAnalogOsc::kPortSaw, static_cast<float>(hz));
        rig.osc->disableJitterForTest();
        const auto out = rig.run(CAnalogOsc::kPortSaw, 32768);
        const double ours = aliasShare(out, hz, 44100.0);
        const double naive = aliasShare(naiveSaw(hz, 44100.0, 32768), hz, 44100.0);
        // At least 20 dB less alias energy than the naive ramp.
        EXPECT_LT(ours, naive * 0.01) << hz << " Hz: " << ours << " vs " << naive;
        RecordProperty("alias_share_" + std::to_string(static_cast<int>(hz)) + "_hz",
                       std::to_string(ours) + " vs naive " + std::to_string(naive));
        EXPECT_TRUE(audio_analysis::allFinite(out));
    }
}

TEST(DovrelAnalogOsc, PulseWidthExtremes)
{
    struct Case
    {
        float widthBase;
        double lowShare;
        double tolerance;
    };
    // Period of 100 samples. The pulse is high (output -0.5) for the width's share of each
    // cycle and low (+0.5) for the rest; band-limiting keeps the mean, so the mean gives the
    // share: low = mean + 0.5. Width 1 drops the state for a sample or two before each wrap,
    // but both band-limited edges then sit at the wrap and cancel: the pulse vanishes into a
    // constant. Width 0 is held at the 0.02 minimum.
    const Case cases[] = {{0.5f, 0.5, 0.02}, {1.0f, 0.0, 0.005}, {0.0f, 0.98, 0.01}};
    for (const Case& c : cases)
    {
        OscRig rig(CAnalogOsc::kPortPulse, 441.0f);
        rig.osc->disableJitterForTest();
        rig.osc->setPulseWidthBase(c.widthBase);
        const auto out = rig.run(CAnalogOsc::kPortPulse, 44100);
        double sum = 0.0;
        for (size_t i = out.size() - 4400; i < out.size(); ++i)
            sum += out[i];
        const double mean = sum / 4400.0;
        EXPECT_NEAR(mean + 0.5, c.lowShare, c.tolerance) << "width " << c.widthBase;
        double ac = 0.0;
        for (size_t i = out.size() - 4400; i < out.size(); ++i)
            ac += (out[i] - mean) * (out[i] - mean);
        ac = std::sqrt(ac / 4400.0);
        if (c.widthBase >= 1.0f)
            EXPECT_LT(ac, 0.03); // next to nothing left of the pulse
        else
            EXPECT_GT(ac, 0.1);
        EXPECT_TRUE(audio_analysis::allFinite(out));
        EXPECT_LT(audio_analysis::peak(out), 0.7); // band-limited edges, no runaway
    }
}

TEST(DovrelAnalogOsc, PulseWidthSettlesAtItsLimit)
{
    OscRig rig(CAnalogOsc::kPortPulse, 441.0f);
    ModuleOutput mod;
    float value[kBlockSize];
    for (float& v : value)
        v = 0.3f;
    mod.data = value;
    mod.kind = kOutputScalar;
    rig.osc->addPulseWidthRoute(1, &mod);
    rig.osc->setPulseWidthAmount(1, 2.0f); // stored halved: 0.3 x 1.0
    rig.osc->setPulseWidthBase(0.9f);
    rig.osc->renderBlock();
    const float first = rig.osc->getPulseWidth();
    EXPECT_NEAR(first, 0.1f + (1.2f - 0.1f) * 0.05f, 1e-5f); // 5 % per block from 0.1
    for (int b = 0; b < 400; ++b)
        rig.osc->renderBlock();
    EXPECT_FLOAT_EQ(rig.osc->getPulseWidth(), 1.0f);
}

TEST(DovrelAnalogOsc, LevelRoutesMultiply)
{
    OscRig rig(CAnalogOsc::kPortSaw, 441.0f);
    ModuleOutput sources[3];
    float blocks[3][kBlockSize];
    const float values[3] = {0.5f, 1.0f, 0.8f};
    for (int s = 0; s < 3; ++s)
    {
        for (float& v : blocks[s])
            v = values[s];
        sources[s].data = blocks[s];
        sources[s].kind = kOutputScalar;
        rig.osc->addLevelRoute(10 + s, &sources[s]);
        rig.osc->setLevelAmount(10 + s, 1.0f);
    }
    rig.osc->renderBlock(); // the start-up block clears the product
    rig.osc->renderBlock();
    EXPECT_NEAR(rig.osc->getLevelProduct(), 0.4f, 1e-6f);
}

TEST(DovrelAnalogOsc, ScalarPitchRoutesKeepThePitchStatic)
{
    OscRig rig(CAnalogOsc::kPortSaw, 1.0f);
    ModuleOutput pitch;
    float block[kBlockSize];
    pitch.data = block;
    pitch.kind = kOutputScalar;
    rig.osc->addPitchRoute(100, &pitch);
    rig.osc->setPitchAmount(100, 1.0f);
    float converted[2] = {};
    const float semitones[2] = {120.0f, 130.0f};
    for (int c = 0; c < 2; ++c)
    {
        for (float& v : block)
            v = semitones[c];
        for (int b = 0; b < 100; ++b) // the base frequency settles from 100 Hz to 1 Hz
            rig.osc->renderBlock();
        EXPECT_EQ(rig.osc->getStaticPitch(), 1.0f);
        converted[c] = rig.osc->getPitchBuffer()[0];
        for (int i = 1; i < kBlockSize; ++i)
            EXPECT_EQ(rig.osc->getPitchBuffer()[i], converted[c]);
    }
    EXPECT_FLOAT_EQ(converted[0], converted[1]); // +130 holds at the +120 entry
    EXPECT_NEAR(converted[0], kPitchToHz[240], 1e-3f);
}

// A pitch route with flag 1 (the poly route from oscillator B) is linear in Hz: x semitones of
// route value give the factor 1 + x ln2 / 12; every other route gives 2^(x / 12).
TEST(DovrelAnalogOsc, LinearPitchRouteMovesTheFrequencyLinearly)
{
    const double perSemitone = std::log(2.0) / 12.0;
    const struct
    {
        int flag;
        float amount;
    } cases[] = {{0, 8.0f}, {1, 8.0f}, {1, 2.0f}, {1, -8.0f}};
    for (const auto& c : cases)
    {
        OscRig rig(CAnalogOsc::kPortSaw, 200.0f);
        ModuleOutput mod; // an audio-rate source: -1 .. 0.9375, 0 at sample 16
        float block[kBlockSize];
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = static_cast<float>(i - 16) / 16.0f;
        mod.data = block;
        mod.kind = kOutputAudio;
        rig.osc->addPitchRoute(2364, &mod, c.flag);
        rig.osc->setPitchAmount(2364, c.amount);
        for (int b = 0; b < 100; ++b) // the base frequency settles from 100 Hz to 200 Hz
            rig.osc->renderBlock();
        const float* hz = rig.osc->getPitchBuffer();
        EXPECT_NEAR(hz[16], 200.0f, 0.01f);
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double x = c.amount * block[i];
            const double expected = c.flag != 0 ? 1.0 + x * perSemitone : std::pow(2.0, x / 12.0);
            // Within the pitch conversion (0.4 % below 0 semitones); the laws part by 17 % at -8.
            EXPECT_NEAR(hz[i] / hz[16], expected, 4e-3 * expected)
                << "flag " << c.flag << " amount " << c.amount << " sample " << i;
        }
    }
}

TEST(DovrelAnalogOsc, HardSyncFollowsTheMastersPeriod)
{
    auto pool = std::make_unique<BlockPool>();
    auto master = std::make_unique<CAnalogOsc>();
    auto follower = std::make_unique<CAnalogOsc>();
    master->init(pool.get(), 1, 0, &kDefaultRate);
    follower->init(pool.get(), 2, 0, &kDefaultRate);
    ModuleOutput* sync = master->acquireSyncOut();
    follower->acquireOutput(CAnalogOsc::kPortSaw);
    follower->setSyncSource(sync);
    master->setTargetFrequency(300.0f);
    follower->setTargetFrequency(770.0f);
    for (CAnalogOsc* o : {master.get(), follower.get()})
    {
        o->setDrift(0.0f, 0.0f);
        o->disableJitterForTest();
        o->activate();
    }
    std::vector<float> out;
    for (int b = 0; b < 44100 / kBlockSize; ++b)
    {
        master->renderBlock();
        follower->renderBlock();
        const float* d = follower->port(CAnalogOsc::kPortSaw).read();
        out.insert(out.end(), d, d + kBlockSize);
    }
    const std::vector<float> last(out.end() - 8192, out.end());
    const double hz = audio_analysis::estimatePitchHz(last.data(), last.size(), 44100.0, 100.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 300.0)), 5.0) << hz;
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_LT(audio_analysis::peak(last), 1.2); // sync steps are band-limited too
}

// A follower at its master's pitch, reset at every wrap of the master a block or two late (by
// the order the two render in), sits a fixed share of a period behind it: the sum of the two
// saws has the level that share gives. At every rate the share is the one of 44.1 kHz, so the
// sum keeps its level (a fixed 64 samples put it 3.6 dB higher at 192 kHz).
double syncedPairLevel(float sampleRate, bool masterFirst)
{
    DovrelRate rate;
    rate.setSampleRate(sampleRate);
    auto pool = std::make_unique<BlockPool>();
    auto master = std::make_unique<CAnalogOsc>();
    auto follower = std::make_unique<CAnalogOsc>();
    master->init(pool.get(), 2, 0, &rate);
    follower->init(pool.get(), 1, 0, &rate);
    ModuleOutput* sync = master->acquireSyncOut();
    master->acquireOutput(CAnalogOsc::kPortSaw);
    follower->acquireOutput(CAnalogOsc::kPortSaw);
    follower->setSyncSource(sync, masterFirst ? 1 : 2);
    for (CAnalogOsc* o : {master.get(), follower.get()})
    {
        o->updateRate();
        o->setTargetFrequency(440.0f);
        o->setDrift(0.0f, 0.0f);
        o->disableJitterForTest();
        o->activate();
    }
    std::vector<float> sum;
    const int blocks = static_cast<int>(0.5f * sampleRate) / kBlockSize;
    for (int b = 0; b < blocks; ++b)
    {
        CAnalogOsc* const order[2] = {masterFirst ? master.get() : follower.get(),
                                      masterFirst ? follower.get() : master.get()};
        for (CAnalogOsc* o : order)
            o->renderBlock();
        const float* m = master->port(CAnalogOsc::kPortSaw).read();
        const float* f = follower->port(CAnalogOsc::kPortSaw).read();
        for (int i = 0; i < kBlockSize; ++i)
            sum.push_back(m[i] + f[i]);
    }
    return audio_analysis::rms(sum.data() + sum.size() / 2, sum.size() / 2);
}

TEST(DovrelAnalogOsc, HardSyncKeepsTheFollowersPlaceAtEveryRate)
{
    struct Case
    {
        float rate;
        bool masterFirst;
        double boundDb;
    };
    // Under 44.1 kHz the reset's landing is moved on instead (the events cannot come sooner),
    // which the voice's order (oscillator A follows B, which renders after it) holds within
    // 0.3 dB; without it 1.0 dB. Above, the events come later: within 0.1 dB, without 3.6.
    const Case cases[] = {{22050.0f, false, 0.3},  {48000.0f, false, 0.1}, {96000.0f, false, 0.1},
                          {192000.0f, false, 0.1}, {48000.0f, true, 0.1},  {96000.0f, true, 0.1},
                          {192000.0f, true, 0.1}};
    for (const Case& c : cases)
    {
        const double db = 20.0 * std::log10(syncedPairLevel(c.rate, c.masterFirst) /
                                            syncedPairLevel(44100.0f, c.masterFirst));
        EXPECT_NEAR(db, 0.0, c.boundDb)
            << c.rate << " Hz, master " << (c.masterFirst ? "first" : "second");
    }
}

TEST(DovrelAnalogOsc, SilentMasterLeavesTheFollowerFreeRunning)
{
    OscRig free(CAnalogOsc::kPortSaw, 523.0f);
    OscRig follower(CAnalogOsc::kPortSaw, 523.0f);
    ModuleOutput silentSync; // no block: reads as no events
    follower.osc->setSyncSource(&silentSync);
    EXPECT_EQ(free.run(CAnalogOsc::kPortSaw, 4096), follower.run(CAnalogOsc::kPortSaw, 4096));
}

TEST(DovrelAnalogOsc, TriangleAndSineAreCleanAndAtPitch)
{
    for (int port : {CAnalogOsc::kPortTriangle, CAnalogOsc::kPortSine})
    {
        OscRig rig(port, 441.0f);
        const auto out = rig.run(port, 44100);
        const std::vector<float> last(out.end() - 8192, out.end());
        const double hz = audio_analysis::estimatePitchHz(last.data(), last.size(), 44100.0);
        EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 441.0)), 1.0) << port;
        EXPECT_TRUE(audio_analysis::allFinite(out));
        EXPECT_FALSE(audio_analysis::hasDenormals(out));
        EXPECT_GT(audio_analysis::peak(last), 0.03) << port;
    }
}

// The triangle integrates a square one step a sample: its height is the 44.1 kHz one at
// every rate, and so is its pitch.
TEST(DovrelAnalogOsc, TriangleKeepsItsHeightAtEveryRate)
{
    const auto level = [](float sampleRate)
    {
        DovrelRate rate;
        rate.setSampleRate(sampleRate);
        OscRig rig(CAnalogOsc::kPortTriangle, 441.0f, 1, 0, rate);
        const int samples = static_cast<int>(sampleRate);
        const auto out = rig.run(CAnalogOsc::kPortTriangle, samples);
        const std::vector<float> last(out.end() - samples / 4, out.end());
        EXPECT_TRUE(audio_analysis::allFinite(out)) << sampleRate;
        const double hz = audio_analysis::estimatePitchHz(last.data(), last.size(), sampleRate);
        EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 441.0)), 2.0) << sampleRate;
        return audio_analysis::rms(last);
    };
    const double reference = level(44100.0f);
    ASSERT_GT(reference, 0.01);
    for (float sampleRate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        const double db = 20.0 * std::log10(level(sampleRate) / reference);
        EXPECT_LT(std::fabs(db), 0.3) << sampleRate << " Hz"; // 6 dB an octave of rate before
    }
}

TEST(DovrelAnalogOsc, ResetStartsFromSpreadPhases)
{
    OscRig rig(CAnalogOsc::kPortSaw, 441.0f, 3, 2);
    rig.run(CAnalogOsc::kPortSaw, 1024);
    rig.osc->reset();
    EXPECT_EQ(rig.osc->getBlockState(), kBlockResetPending);
    EXPECT_TRUE(rig.osc->isJustStarted());
    EXPECT_GE(rig.osc->getSawPhase(), 0.0);
    EXPECT_LE(rig.osc->getSawPhase(), 0.5);
}
} // namespace
} // namespace dovrel
