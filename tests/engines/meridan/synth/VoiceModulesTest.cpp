// The voice modules on their own: oscillator frequencies and aliasing, filter limits,
// envelope times and polarity, mixer gains, the velocity curve and portamento.

#include "engines/meridan/synth/VoiceModules.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace meridan;

namespace
{
struct ModuleFixture
{
    ModuleFixture(int moduleKind, int slot)
        : kind(moduleKind)
    {
        context.buffers = &buffers;
        context.setSampleRate(44100.0);
        record.header.kind = static_cast<uint8_t>(moduleKind);
        record.header.slot = static_cast<uint8_t>(slot);
        state.dsp = ModuleDsp{};
    }
    void init() { initModule(state, kind, &record, 0, &context); }
    int kind;
    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
};

std::vector<float> renderOscillator(int range)
{
    ModuleFixture f(Kind::oscillator, 2);
    f.record.values[7] = static_cast<int16_t>(range);
    f.record.values[9] = 8192;  // fine 0.5
    f.record.values[10] = 5462; // coarse 0 semitones
    f.record.values[12] = 0;    // output 0: sawtooth
    f.init();
    acquireBuffer(f.state.ports[0]);
    std::vector<float> out;
    for (int b = 0; b < 2048; ++b)
    {
        processModule(f.state, nullptr, nullptr, nullptr);
        const float* block = portSamples(f.state.ports[0]);
        out.insert(out.end(), block, block + kBlockLength);
    }
    return out;
}
// A master sawtooth at 261.6 Hz and a slave hard-synced to it, at one rate, both started with
// their buffers taken; the slave's coarse tune and wave as the record holds them.
struct SyncPair
{
    SyncPair(double rate, int16_t slaveCoarse, int16_t slaveWave = 0)
    {
        for (ModuleFixture* f : {&master, &slave})
        {
            f->context.setSampleRate(rate);
            f->record.values[9] = 8192;
            f->record.values[10] = 5462;
            f->record.values[12] = 0;
        }
        slave.record.values[10] = slaveCoarse;
        slave.record.values[11] = 1; // hard sync on
        slave.record.values[12] = slaveWave;
        master.init();
        slave.init();
        acquireBuffer(master.state.ports[0]);
        acquireBuffer(master.state.ports[4]);
        acquireBuffer(slave.state.ports[0]);
    }
    void processSlave() { processModule(slave.state, &connection, sources, counts); }
    // The slave's output over blocks in which the master runs first.
    std::vector<float> slaveAfterMaster(int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            processModule(master.state, nullptr, nullptr, nullptr);
            processSlave();
            const float* block = portSamples(slave.state.ports[0]);
            out.insert(out.end(), block, block + kBlockLength);
        }
        return out;
    }
    ModuleFixture master{Kind::oscillator, 2}, slave{Kind::oscillator, 3};
    const ModulePort* sources[1] = {&master.state.ports[4]};
    ConnectionEntry connection = packConnection(0, 3, 0, 0, 2, 4, 3, 16384, 0);
    int counts[6] = {0, 0, 0, 1, 0, 0};
};
} // namespace

TEST(MeridanOscillator, FrequencyFromPitchAndItsLimits)
{
    ModuleFixture f(Kind::oscillator, 2);
    f.record.values[9] = 8192;
    f.record.values[10] = 5462;
    f.init();
    struct Case
    {
        double requestedHz, expectedHz;
    };
    for (const Case c : {Case{261.6, 261.6}, Case{20000.0, 17900.0}, Case{2.0, 4.0}})
    {
        const float pitch = static_cast<float>(12.0 * std::log2(c.requestedHz / 261.6));
        EXPECT_NEAR(oscillatorFrequency(f.state, pitch), c.expectedHz, c.expectedHz * 0.003)
            << c.requestedHz;
    }
}

TEST(MeridanOscillator, SawtoothIsBandLimited)
{
    const std::vector<float> out = renderOscillator(2); // two octaves up: 1046.5 Hz
    const size_t n = 32768;
    EXPECT_NEAR(audio_analysis::estimatePitchHz(out.data(), n, 44100.0, 100.0, 3000.0), 1046.5,
                2.0);
    std::vector<std::complex<double>> spectrum(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * i / n) +
                         0.14128 * std::cos(4 * M_PI * i / n) -
                         0.01168 * std::cos(6 * M_PI * i / n);
        spectrum[i] = out[out.size() - n + i] * w;
    }
    audio_analysis::fft(spectrum);
    const double f0 = 1046.5;
    const double binHz = 44100.0 / n;
    double fundamental = 0.0, spurious = 0.0;
    for (size_t k = 2; k < n / 2; ++k)
    {
        const double hz = k * binHz;
        const double m = std::abs(spectrum[k]);
        const double harmonic = hz / f0;
        const bool nearHarmonic = std::abs(harmonic - std::round(harmonic)) * f0 < 12 * binHz;
        if (std::abs(hz - f0) < 12 * binHz)
            fundamental = std::max(fundamental, m);
        else if (!nearHarmonic && hz < 18000.0)
            spurious = std::max(spurious, m);
    }
    const double db = 20.0 * std::log10(spurious / fundamental);
    EXPECT_LT(db, -60.0) << db;
}

TEST(MeridanFilter, LadderLimits)
{
    EXPECT_EQ(ladderCutoffHz(25000.0, 44100.0), 18500.0);
    EXPECT_EQ(ladderCutoffHz(25000.0, 96000.0), 25000.0);
    EXPECT_EQ(ladderCutoffHz(25000.0, 48000.0), 18500.0);
    // Under 44.1 kHz the ladder runs at 44.1 kHz's inner rate, and so to its ceiling there.
    EXPECT_EQ(ladderCutoffHz(25000.0, 22050.0), 18500.0);
    EXPECT_EQ(ladderCutoffHz(5000.0, 22050.0), 5000.0);
    EXPECT_EQ(ladderCutoffHz(1.0, 44100.0), 10.0);
    const struct
    {
        double rate;
        int factor;
    } oversampling[] = {{8000.0, 6},  {11025.0, 4}, {22050.0, 2}, {32000.0, 2},
                        {44100.0, 1}, {48000.0, 1}, {192000.0, 1}};
    for (const auto& o : oversampling)
        EXPECT_EQ(ladderOversampling(o.rate), o.factor) << o.rate;
    EXPECT_FLOAT_EQ(ladderResonance(10.0f), 3.5f);
    EXPECT_FLOAT_EQ(filterCutoffHz(8, 1, 1.0f), 16050.0f);
    EXPECT_FLOAT_EQ(filterCutoffHz(8, 6, 0.0f), 3.0f);
}

TEST(MeridanEnvelope, TimesSustainPolarityAndRelease)
{
    EXPECT_NEAR(envelopeAttackMs(0.5f), 453.0f, 0.01f);
    EXPECT_NEAR(envelopeAttackMs(1.0f), 6166.0f, 0.01f);
    EXPECT_NEAR(envelopeSustain(1.0f), 0.98253f, 1e-5f);

    ModuleFixture f(Kind::envelope, 6);
    f.record.values[8] = 8192;   // attack 453 ms
    f.record.values[15] = 16384; // sustain
    f.record.values[21] = 1;     // polarity
    f.init();
    ModulePort gate;
    gate.word = 0;
    gate.gateState = Gate::rising;
    const ModulePort* sources[1] = {&gate};
    ConnectionEntry connection = packConnection(0, 0, 0, 0, 0, 0, 6, 16384, 0);
    int counts[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    int attackBlocks = 0;
    for (int b = 0; b < 4000; ++b)
    {
        processModule(f.state, &connection, sources, counts);
        gate.gateState = Gate::held;
        if (envelopeStage(f.state) == 0)
            ++attackBlocks;
    }
    const double attackMs = (attackBlocks + 1) * 32.0 / 44.1;
    EXPECT_NEAR(attackMs, 453.0, 5.0);
    EXPECT_NEAR(f.state.ports[0].value, -0.98253f, 1e-4f);

    gate.gateState = Gate::falling;
    int blocks = 0;
    for (; blocks < 100000 && envelopeStage(f.state) != kEnvelopeIdle; ++blocks)
    {
        processModule(f.state, &connection, sources, counts);
        gate.gateState = Gate::off;
        ASSERT_TRUE(std::isfinite(f.state.ports[0].value));
    }
    EXPECT_LT(blocks, 100000);
    EXPECT_EQ(f.state.ports[0].value, 0.0f);
}

TEST(MeridanEnvelope, FullModulationStillEndsTheRelease)
{
    ModuleFixture f(Kind::envelope, 6);
    f.record.values[11] = 16384; // release 40 s
    f.record.values[15] = 16384;
    f.init();
    ModulePort gate, mod;
    gate.word = 0;
    gate.gateState = Gate::rising;
    mod.word = 0;
    mod.value = 1.0f; // input 5 (release) fully modulated
    const ModulePort* sources[2] = {&gate, &mod};
    ConnectionEntry connections[2] = {packConnection(0, 0, 0, 0, 0, 0, 6, 16384, 0),
                                      packConnection(0, 5, 0, 0, 2, 0, 6, 16384, 0)};
    int counts[9] = {1, 0, 0, 0, 0, 1, 0, 0, 0};
    for (int b = 0; b < 50; ++b)
    {
        processModule(f.state, connections, sources, counts);
        gate.gateState = Gate::held;
    }
    gate.gateState = Gate::falling;
    for (int b = 0; b < 3; ++b)
    {
        processModule(f.state, connections, sources, counts);
        gate.gateState = Gate::off;
        EXPECT_TRUE(std::isfinite(f.state.ports[0].value));
    }
    EXPECT_EQ(envelopeStage(f.state), kEnvelopeIdle);
}

TEST(MeridanMixer, GainCurve)
{
    EXPECT_FLOAT_EQ(mixerGain(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(mixerGain(0.25f), 0.55f);
    EXPECT_FLOAT_EQ(mixerGain(1.0f), 10.0f);
}

TEST(MeridanKeySource, VelocityCurveAndPortamento)
{
    const auto straight = buildVelocityCurve(0.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(lookupSevenPoint(straight, 64.0f / 127.0f), 0.504f, 0.005f);
    // Out-of-range control points still give a curve, in bounded time.
    const auto odd = buildVelocityCurve(0.0f, 7.0f, -3.0f, 1.0f);
    for (float v : odd)
        EXPECT_TRUE(v >= -1.0f && v <= 1.0f);

    ModuleFixture f(Kind::keySource, 1);
    f.init();
    keySourceNoteOn(f.state, 72, 100);
    processModule(f.state, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(f.state.ports[0].value, 0.25f); // one octave over 60, reached at once
}

// A glide rises in even steps and lands on its note: it never passes it on the way.
TEST(MeridanKeySource, PortamentoLandsOnTheNoteWithoutPassingIt)
{
    for (const int16_t time : {1000, 4000, 8192, 16384})
    {
        ModuleFixture f(Kind::keySource, 1);
        f.record.values[20] = time;
        f.init();
        keySourceNoteOn(f.state, 48, 100);
        for (int b = 0; b < 2000; ++b)
            processModule(f.state, nullptr, nullptr, nullptr);
        keySourceNoteOn(f.state, 72, 100);
        float previous = 48.0f;
        int gliding = 0;
        for (int b = 0; b < 20000 && std::fabs(previous - 72.0f) > 1e-4f; ++b)
        {
            processModule(f.state, nullptr, nullptr, nullptr);
            const float note = 60.0f + f.state.ports[0].value * 48.0f; // 1/48 per semitone
            ASSERT_LE(note, 72.0f + 1e-4f) << time << " block " << b;
            ASSERT_GE(note, previous - 1e-4f) << time << " block " << b;
            previous = note;
            ++gliding;
        }
        EXPECT_NEAR(previous, 72.0f, 1e-4f) << time;
        EXPECT_GT(gliding, 1) << time;
    }
}

TEST(MeridanOscillator, HardSyncFollowsTheMastersPeriod)
{
    // A master at 261.6 Hz drives a slave tuned a fifth up: the slave repeats at the
    // master's period, and stays finite and bounded. Its coarse tune: +6 semitones by the
    // curve, truncated.
    SyncPair pair(44100.0, 8192);
    const auto out = pair.slaveAfterMaster(1024);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_LT(audio_analysis::peak(out), 1.5);
    const std::vector<float> tail(out.begin() + 4096, out.end());
    const double hz =
        audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 100.0, 1000.0);
    EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, 261.6)), 10.0) << hz;
}

namespace
{
// A voice runs oscillator 2 before oscillator 1, so a slave restarts a block after its
// master wraps. The master's sound and the slave's follow each other by that 0.73 ms at
// 22.05 kHz too, where a block lasts twice as long: the time from each of the master's audible
// wraps to the slave's restart after it, found as the lag at which the slave's jumps line up
// with the master's.
double syncLagSeconds(double rate)
{
    // An octave down: its one jump a period is the restart.
    SyncPair pair(rate, 0);
    setLaggingSlave(pair.master.state, &pair.slave.record);
    std::vector<float> heard, followed;
    for (int b = 0; b < static_cast<int>(rate / kBlockLength); ++b)
    {
        pair.processSlave();
        processModule(pair.master.state, nullptr, nullptr, nullptr);
        const float* m = portSamples(pair.master.state.ports[0]);
        const float* v = portSamples(pair.slave.state.ports[0]);
        heard.insert(heard.end(), m, m + kBlockLength);
        followed.insert(followed.end(), v, v + kBlockLength);
    }
    // The master's wraps: its steepest falls, one a period.
    std::vector<size_t> wraps;
    const size_t period = static_cast<size_t>(rate / 261.6);
    for (size_t at = static_cast<size_t>(rate / 4); at + 2 * period < heard.size(); at += period)
    {
        size_t steepest = at;
        for (size_t n = at; n < at + period; ++n)
            if (heard[n + 1] - heard[n] < heard[steepest + 1] - heard[steepest])
                steepest = n;
        if (wraps.empty() || steepest > wraps.back() + period / 2)
            wraps.push_back(steepest);
    }
    const int longest = static_cast<int>(std::lround(0.0016 * rate));
    int best = 0;
    double bestSum = -1.0;
    for (int d = 0; d <= longest; ++d)
    {
        double sum = 0.0;
        for (const size_t w : wraps)
            sum += std::fabs(followed[w + static_cast<size_t>(d) + 1] -
                             followed[w + static_cast<size_t>(d)]);
        if (sum > bestSum)
        {
            bestSum = sum;
            best = d;
        }
    }
    return best / rate;
}
} // namespace

TEST(MeridanOscillator, ASlaveFollowsItsMasterByTheSameTimeAtEveryRateUnder441kHz)
{
    const double at44 = syncLagSeconds(44100.0);
    EXPECT_NEAR(at44, kBlockLength / 44100.0, 1.5 / 44100.0);
    EXPECT_NEAR(syncLagSeconds(22050.0), at44, 1.5 / 22050.0);
}

namespace
{
// An oscillator on slot 2 at middle C whose inputs are fed from constant 32-sample blocks.
struct BlockFedOscillator
{
    explicit BlockFedOscillator(int wave)
        : osc(Kind::oscillator, 2)
    {
        osc.record.values[9] = 8192;
        osc.record.values[10] = 5462;
        osc.record.values[12] = static_cast<int16_t>(wave);
        osc.init();
        acquireBuffer(osc.state.ports[0]);
        for (ModulePort& p : feeds)
        {
            initSignalPort(p, &osc.buffers);
            acquireBuffer(p);
        }
    }
    // Connects feed i (held at value) to input port with raw amount and range index.
    void feed(size_t i, int port, float value, int amount, int range)
    {
        std::fill(portSamples(feeds[i]), portSamples(feeds[i]) + kBlockLength, value);
        connections[used] = packConnection(0, port, 0, 0, 0, 0, 2, amount, range << 4);
        sources[used] = &feeds[i];
        ++counts[port];
        ++used;
    }
    std::vector<float> render(int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            processModule(osc.state, connections, sources, counts);
            const float* block = portSamples(osc.state.ports[0]);
            out.insert(out.end(), block, block + kBlockLength);
        }
        return out;
    }
    ModuleFixture osc;
    std::array<ModulePort, 2> feeds{};
    ConnectionEntry connections[2]{};
    const ModulePort* sources[2]{};
    int counts[6] = {};
    int used = 0;
};

double pitchOf(const std::vector<float>& out)
{
    const std::vector<float> tail(out.begin() + 8192, out.end());
    return audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 50.0, 4000.0);
}
} // namespace

TEST(MeridanOscillator, BlockSourcesOnThePitchInputSetEachSamplesFrequency)
{
    // Range index 1 scales the amount by 7: a block held at 0.5 with amount 1.0 adds
    // 7 x 1.7 x 1.0 = 11.9 semitones; the linear FM of the same samples adds 10 Hz per unit.
    struct Case
    {
        const char* name;
        int wave;
        float pitchValue;
        float fmValue;
        double expectedHz;
    };
    const double up = 261.6 * std::pow(2.0, 11.9 / 12.0);
    for (const Case& c : {Case{"saw, pitch block", 0, 0.5f, 0.0f, up},
                          Case{"pulse, pitch block", 1, 0.5f, 0.0f, up},
                          Case{"sine, pitch block", 2, 0.5f, 0.0f, up},
                          Case{"saw, pitch block and FM", 0, 0.5f, 2.0f, up + 140.0},
                          Case{"saw, pitch block at -0.5 adds nothing", 0, -0.5f, 0.0f, 261.6}})
    {
        BlockFedOscillator o(c.wave);
        o.feed(0, 0, c.pitchValue, 16384, 1);
        if (c.fmValue != 0.0f)
            o.feed(1, 5, c.fmValue, 16384, 1);
        const std::vector<float> out = o.render(1024);
        EXPECT_TRUE(audio_analysis::allFinite(out)) << c.name;
        EXPECT_FALSE(audio_analysis::hasDenormals(out)) << c.name;
        EXPECT_LT(audio_analysis::peak(out), 2.0) << c.name;
        EXPECT_GT(audio_analysis::rms(out), 0.05) << c.name;
        const double hz = pitchOf(out);
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, c.expectedHz)), 5.0)
            << c.name << ": " << hz;
    }
}

TEST(MeridanOscillator, EmphasisFollowsPerSampleFrequenciesOnly)
{
    // The same tone by a per-block offset and by a block source: the per-sample one passes
    // the emphasis stage, which lifts its upper harmonics.
    BlockFedOscillator perBlock(0), perSample(0);
    perSample.feed(0, 0, -0.5f, 16384, 1); // adds 0 semitones, but per sample
    const std::vector<float> a = perBlock.render(512);
    const std::vector<float> b = perSample.render(512);
    EXPECT_LT(std::abs(audio_analysis::centsBetween(pitchOf(a), pitchOf(b))), 2.0);
    const auto brightness = [](const std::vector<float>& v)
    {
        double level = 0.0, slope = 0.0, mean = 0.0;
        for (size_t i = 8192; i < v.size(); ++i)
            mean += v[i];
        mean /= static_cast<double>(v.size() - 8192);
        for (size_t i = 8193; i < v.size(); ++i)
        {
            level += (v[i] - mean) * (v[i] - mean);
            slope += (v[i] - v[i - 1]) * (v[i] - v[i - 1]);
        }
        return slope / level;
    };
    EXPECT_GT(brightness(b), 1.2 * brightness(a));
}

TEST(MeridanOscillator, SyncedSineRunsAtTheMastersPeriodWithoutDc)
{
    SyncPair pair(44100.0, 8192, 2); // a sine
    const auto out = pair.slaveAfterMaster(1024);
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_FALSE(audio_analysis::hasDenormals(out));
    const std::vector<float> tail(out.begin() + 8192, out.end());
    EXPECT_LT(audio_analysis::peak(tail), 1.5);
    EXPECT_GT(audio_analysis::rms(tail), 0.05);
    double mean = 0.0;
    for (float v : tail)
        mean += v;
    EXPECT_LT(std::abs(mean / static_cast<double>(tail.size())), 0.01);
    const double hz =
        audio_analysis::estimatePitchHz(tail.data(), tail.size(), 44100.0, 100.0, 1000.0);
    EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, 261.6)), 10.0) << hz;
}

TEST(MeridanOscillator, VoicesRunTogetherGiveEachVoicesOwnSamples)
{
    // Voices of one part run as a group: each, fed its own per-sample pitch (so the emphasis
    // runs) and some with a pulse instead of a sawtooth, gives bit for bit the samples it gives
    // run alone, block after block.
    for (int count : {2, 5, 8})
    {
        std::vector<std::unique_ptr<BlockFedOscillator>> alone, grouped;
        for (int j = 0; j < count; ++j)
            for (auto* side : {&alone, &grouped})
            {
                side->push_back(std::make_unique<BlockFedOscillator>(j % 3 == 2 ? 1 : 0));
                side->back()->feed(0, 0, -0.5f + 0.07f * static_cast<float>(j), 16384, 1);
                // The starting phase comes from the clock: both sides start alike.
                side->back()->osc.state.dsp.oscillator.sawPhase =
                    -0.45f + 0.11f * static_cast<float>(j);
            }
        ModuleState* states[kMaxVoiceGroup];
        const ConnectionEntry* connections[kMaxVoiceGroup];
        const ModulePort* const* sources[kMaxVoiceGroup];
        for (int j = 0; j < count; ++j)
        {
            BlockFedOscillator& g = *grouped[static_cast<size_t>(j)];
            states[j] = &g.osc.state;
            connections[j] = g.connections;
            sources[j] = g.sources;
        }
        for (int b = 0; b < 400; ++b)
        {
            processModuleGroup(states, connections, sources, count, grouped[0]->counts);
            for (int j = 0; j < count; ++j)
            {
                BlockFedOscillator& a = *alone[static_cast<size_t>(j)];
                processModule(a.osc.state, a.connections, a.sources, a.counts);
                const float* x = portSamples(a.osc.state.ports[0]);
                const float* y = portSamples(grouped[static_cast<size_t>(j)]->osc.state.ports[0]);
                ASSERT_EQ(std::memcmp(x, y, sizeof(float) * kBlockLength), 0)
                    << count << " voices, voice " << j << ", block " << b;
            }
        }
    }
}
