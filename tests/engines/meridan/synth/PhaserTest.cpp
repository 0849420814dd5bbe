// The voice phaser on its own: its LFO's rate (floor, curve, sync and the same sweep at every
// sample rate), the corner's lower limit, the all-pass stages, bypass, and bounded, finite
// output at the largest feedback.

#include "engines/meridan/synth/Phaser.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace meridan;

namespace
{
constexpr int kPhaserSlot = 18;

// One phaser with its default record, an audio source and four control sources m0-m3.
struct PhaserFixture
{
    explicit PhaserFixture(double sampleRate = 44100.0)
    {
        context.buffers = &buffers;
        context.setSampleRate(sampleRate);
        record.header.kind = Kind::phaser;
        record.header.slot = kPhaserSlot;
        record.values[7] = 3;
        for (int w = 8; w <= 11; ++w)
            record.values[static_cast<size_t>(w)] = 8192;
        record.values[13] = 8192;
        record.values[14] = 2;
        record.values[18] = 12288; // 0 dB
        state.dsp = ModuleDsp{};
        initSignalPort(audio, &buffers);
        acquireBuffer(audio);
        for (ModulePort& c : controls)
        {
            c.word = 0;
            c.value = 0.0f;
        }
        sources[0] = &audio;
        connections[0] = packConnection(0, 0, 0, 0, 16, 0, kPhaserSlot, 16384, 0);
        for (int i = 0; i < 4; ++i)
        {
            sources[i + 1] = &controls[static_cast<size_t>(i)];
            connections[i + 1] =
                packConnection(0, 2 + i, 0, 0, 23, 0, kPhaserSlot, 16384, 0); // linear, x 1
        }
    }
    void init()
    {
        initModule(state, Kind::phaser, &record, 1, &context);
        acquireBuffer(state.ports[0]);
    }
    void setControl(int i, float value) { controls[static_cast<size_t>(i)].value = value; }
    // One block of input; returns the block written to output 0.
    const float* block(const float* in)
    {
        float* a = portSamples(audio);
        for (int n = 0; n < kBlockLength; ++n)
            a[n] = in != nullptr ? in[n] : 0.0f;
        processModule(state, connections, sources, counts);
        return portSamples(state.ports[0]);
    }
    const PhaserDsp& dsp() const { return state.dsp.phaser; }

    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    ModulePort audio;
    std::array<ModulePort, 4> controls;
    const ModulePort* sources[5] = {};
    ConnectionEntry connections[5] = {};
    int counts[6] = {1, 0, 1, 1, 1, 1};
};

// A sine of the given frequency and amplitude, continuing from sample `start`.
void sineBlock(float* out, long start, double hz, double sampleRate, double amplitude)
{
    for (int n = 0; n < kBlockLength; ++n)
        out[n] =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * (start + n) / sampleRate));
}
} // namespace

TEST(MeridanPhaser, RateCurveAndItsFloor)
{
    EXPECT_FLOAT_EQ(CPhaser::rateHz(0.0f), 0.001f);
    EXPECT_FLOAT_EQ(CPhaser::rateHz(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(CPhaser::rateHz(1.0f), 50.0f);

    // The LFO's step per block once the smoothed rate has settled, against the rate it
    // should run at. A rate modulated to 0 or below runs at 0.01 Hz.
    struct Case
    {
        int16_t rateWord;
        int16_t sync;
        float m0;
        float tempo;
        float expectedHz;
    };
    const Case cases[] = {
        {0, 0, -1.0f, 120.0f, 0.01f},    // rate 0
        {8192, 0, -1.0f, 120.0f, 0.01f}, // 1 Hz times 0
        {8192, 0, -3.0f, 120.0f, 0.01f}, // modulated below 0
        {0, 0, 0.0f, 120.0f, 0.001f},    // the curve's first point is below the floor
        {8192, 0, 0.0f, 120.0f, 1.0f},
        {16384, 0, 1.0f, 120.0f, 50.0f}, // 100 Hz requested, limited
        {7168, 1, 0.0f, 120.0f, 2.0f},   // sync ratio 1 at 120 BPM
        {0, 1, 0.0f, 120.0f, 0.25f},     // ratio -8: one cycle per 8 beats
    };
    for (const Case& c : cases)
    {
        PhaserFixture f;
        f.record.values[11] = c.rateWord;
        f.record.values[17] = c.sync;
        f.context.tempo = c.tempo;
        f.init();
        f.setControl(0, c.m0);
        for (int b = 0; b < 400; ++b)
            f.block(nullptr);
        const uint32_t before = f.dsp().phase;
        f.block(nullptr);
        const uint32_t step = f.dsp().phase - before;
        // The smoothed rate settles within a few units in the last place of its target.
        EXPECT_NEAR(f.dsp().rate, c.expectedHz, c.expectedHz * 1e-5) << c.rateWord << " " << c.m0;
        const double expectedStep = CPhaser::phaseStep(c.expectedHz, 44100.0);
        EXPECT_NEAR(step, expectedStep, expectedStep * 1e-5 + 1.0) << c.rateWord << " " << c.m0;
    }
}

TEST(MeridanPhaser, StepFollowsTheSampleRateAndIsTheReferenceAt44k)
{
    for (const float hz : {0.01f, 1.0f, 3.5f, 50.0f})
    {
        const auto reference = static_cast<uint32_t>(hz * 0.18577649 * 16777216.0);
        EXPECT_EQ(CPhaser::phaseStep(hz, 44100.0), reference) << hz;
        EXPECT_NEAR(CPhaser::phaseStep(hz, 88200.0), reference / 2.0, 1.0) << hz;
        EXPECT_NEAR(CPhaser::phaseStep(hz, 96000.0), reference * 44100.0 / 96000.0, 1.0) << hz;
    }
}

// The sweep is heard as a periodic rise and fall of a steady tone's level through the
// dry/wet mix; its period is measured from the per-block RMS of the output.
TEST(MeridanPhaser, SweepsAtTheSameRateAtEverySampleRate)
{
    struct Case
    {
        double sampleRate;
        int16_t rateWord;
        double expectedHz;
    };
    // The tone fits a whole number of periods into a block at each rate (2756.25 Hz), so
    // the block RMS carries only the sweep. The LFO runs 0.09 % fast by its step constant.
    const Case cases[] = {
        {44100.0, 8192, 1.0}, {88200.0, 8192, 1.0}, {48000.0, 9830, 3.5}, {96000.0, 9830, 3.5}};
    for (const Case& c : cases)
    {
        PhaserFixture f(c.sampleRate);
        f.record.values[11] = c.rateWord;
        f.init();
        const double tone = 2756.25;
        const double blockRate = c.sampleRate / kBlockLength;
        const int settle = static_cast<int>(blockRate);
        const int blocks = static_cast<int>(8.0 * blockRate);
        std::vector<float> envelope;
        float in[kBlockLength];
        for (int b = 0; b < settle + blocks; ++b)
        {
            sineBlock(in, static_cast<long>(b) * kBlockLength, tone, c.sampleRate, 0.1);
            const float* out = f.block(in);
            if (b >= settle)
                envelope.push_back(static_cast<float>(audio_analysis::rms(out, kBlockLength)));
        }
        double mean = 0.0;
        for (float v : envelope)
            mean += v;
        mean /= static_cast<double>(envelope.size());
        for (float& v : envelope)
            v = static_cast<float>(v - mean);
        const double hz =
            audio_analysis::estimatePitchHz(envelope.data(), envelope.size(), blockRate, 0.3, 20.0);
        EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.01) << c.sampleRate;
    }
}

TEST(MeridanPhaser, CornerNeverBelowTenHertz)
{
    struct Case
    {
        int16_t frequencyWord;
        int16_t waveform;
        float m1, m3;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 9.0f},     // depth 10, the saw's -1 end
        {0, 1, -1.0f, 0.0f},    // base frequency modulated to 0
        {0, 3, -5.0f, 9.0f},    // and below
        {16384, 2, 0.0f, 9.0f}, // the sine's troughs at the largest depth
    };
    for (const Case& c : cases)
    {
        PhaserFixture f;
        f.record.values[9] = c.frequencyWord;
        f.record.values[14] = c.waveform;
        f.record.values[11] = 16384; // 50 Hz: every part of the wave within a second
        f.init();
        f.setControl(1, c.m1);
        f.setControl(3, c.m3);
        float in[kBlockLength];
        float lowest = 1e9f, highest = 0.0f;
        for (int b = 0; b < 1400; ++b)
        {
            sineBlock(in, static_cast<long>(b) * kBlockLength, 440.0, 44100.0, 0.5);
            const float* out = f.block(in);
            ASSERT_TRUE(audio_analysis::allFinite(out, kBlockLength));
            lowest = std::min(lowest, f.dsp().corner);
            highest = std::max(highest, f.dsp().corner);
        }
        EXPECT_GE(lowest, CPhaser::kLowestCorner) << c.waveform;
        EXPECT_LE(highest, CPhaser::kHighestCorner) << c.waveform;
    }
}

// Without saturation (a quiet input) and without feedback, every stage is an all-pass: the
// wet output keeps the input's level whichever stage is tapped, wherever the corner is.
TEST(MeridanPhaser, StagesAreAllPassAndBypassIsDryTimesGains)
{
    for (int stages = 1; stages <= 6; ++stages)
    {
        PhaserFixture f;
        f.record.values[7] = static_cast<int16_t>(stages);
        f.record.values[8] = 0;      // no feedback
        f.record.values[13] = 16384; // wet only
        f.init();
        std::vector<float> in, out;
        float block[kBlockLength];
        for (int b = 0; b < 3000; ++b)
        {
            sineBlock(block, static_cast<long>(b) * kBlockLength, 997.0, 44100.0, 0.001);
            const float* o = f.block(block);
            if (b >= 200)
            {
                in.insert(in.end(), block, block + kBlockLength);
                out.insert(out.end(), o, o + kBlockLength);
            }
        }
        EXPECT_NEAR(audio_analysis::rms(out) / audio_analysis::rms(in), 1.0, 0.01) << stages;
    }

    struct Case
    {
        int16_t inputAmount, levelWord;
        double expectedGain;
    };
    const Case cases[] = {{16384, 12288, 1.0}, {8192, 12288, 0.5}, {16384, 16384, 3.981072}};
    for (const Case& c : cases)
    {
        PhaserFixture f;
        f.record.values[19] = 1; // bypass
        f.record.values[18] = c.levelWord;
        f.connections[0] = packConnection(0, 0, 0, 0, 16, 0, kPhaserSlot, c.inputAmount, 0);
        f.init();
        float block[kBlockLength];
        for (int b = 0; b < 20; ++b)
        {
            sineBlock(block, static_cast<long>(b) * kBlockLength, 300.0, 44100.0, 0.7);
            const float* o = f.block(block);
            for (int n = 0; n < kBlockLength; ++n)
                ASSERT_NEAR(o[n], block[n] * c.expectedGain, 1e-5) << c.inputAmount;
        }
    }
}

TEST(MeridanPhaser, LargestFeedbackStaysBoundedFiniteAndFreeOfDenormals)
{
    struct Case
    {
        int16_t stages;
        float m2; // feedback x (1 + m2)
        double silenceSeconds;
    };
    const Case cases[] = {{6, 9.0f, 2.0}, {1, 9.0f, 2.0}, {6, 0.0f, 20.0}, {3, -0.5f, 20.0}};
    for (const Case& c : cases)
    {
        PhaserFixture f;
        f.record.values[7] = c.stages;
        f.record.values[8] = 16384;  // feedback 1
        f.record.values[10] = 16384; // depth 1
        f.record.values[11] = 16384; // 50 Hz
        f.record.values[13] = 16384;
        f.init();
        f.setControl(2, c.m2);
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> out;
        float block[kBlockLength];
        const int loud = 2 * 1378;
        const int quiet = static_cast<int>(c.silenceSeconds * 1378);
        for (int b = 0; b < loud + quiet; ++b)
        {
            for (float& v : block)
                v = b < loud ? noise(random) : 0.0f;
            const float* o = f.block(block);
            out.insert(out.end(), o, o + kBlockLength);
        }
        EXPECT_TRUE(audio_analysis::allFinite(out)) << c.stages << " " << c.m2;
        EXPECT_FALSE(audio_analysis::hasDenormals(out)) << c.stages << " " << c.m2;
        EXPECT_LT(audio_analysis::peak(out), 16.0) << c.stages << " " << c.m2;
        for (int j = 0; j < PhaserDsp::kStages; ++j)
        {
            EXPECT_NE(std::fpclassify(f.dsp().state[j]), FP_SUBNORMAL) << j;
            EXPECT_NE(std::fpclassify(f.dsp().previous[j]), FP_SUBNORMAL) << j;
        }
    }
}

TEST(MeridanPhaser, ResetReturnsItsBuffers)
{
    PhaserFixture f;
    const int free = f.buffers.freeCount();
    f.init();
    acquireBuffer(f.state.ports[1]);
    EXPECT_EQ(f.buffers.freeCount(), free - 2);
    resetModule(f.state, nullptr);
    EXPECT_EQ(f.buffers.freeCount(), free);
    EXPECT_FALSE(portHasBuffer(f.state.ports[0]));
}

TEST(MeridanPhaser, NonFiniteInputPassesAndTheStagesRecover)
{
    PhaserFixture f;
    f.init();
    float block[kBlockLength] = {};
    block[5] = std::nanf("");
    f.block(block);
    block[5] = 0.0f;
    for (int b = 0; b < 3; ++b)
    {
        sineBlock(block, b * kBlockLength, 440.0, 44100.0, 0.5);
        f.block(block);
    }
    sineBlock(block, 3 * kBlockLength, 440.0, 44100.0, 0.5);
    EXPECT_TRUE(audio_analysis::allFinite(f.block(block), kBlockLength));
}

namespace
{
// The default program with the phaser between the filter and the amplifier of part 0.
struct PhaserInVoice
{
    PhaserInVoice()
    {
        // A counter that stands still: the oscillators start at the same phase in every
        // render, so renders compare sample for sample.
        kernel.getContext().ticks = TickSource{[](void*) -> uint64_t { return 0; }, nullptr};
        kernel.prepare(44100.0, 32);
        EXPECT_EQ(kernel.initialise(), 0);
        program.initialise();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
        {
            render(1);
            kernel.drainMessages();
        }
    }
    void insertPhaser(bool bypass)
    {
        program.setParameter(-1, kPhaserSlot, 1, 19, bypass ? 1 : 0);
        EXPECT_GE(program.replaceConnection(1, 5, 0, kPhaserSlot, 0, 0, 8, 0, 16384, 0), 0);
        EXPECT_GE(program.addConnection(1, kPhaserSlot, 0, 5, 0, 0, 16384, 0), 0);
        settle();
    }
    std::vector<float> render(int blocks)
    {
        std::vector<float> out;
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        for (int i = 0; i < blocks; ++i)
        {
            kernel.processBlock(2, ch, kBlockLength);
            out.insert(out.end(), l, l + kBlockLength);
        }
        return out;
    }
    int freeBuffers() { return kernel.signalBuffers().freeCount(); }

    Meridan6Kernel kernel;
    MeridanKernelProgram program{kernel};
};

std::vector<float> playNote(PhaserInVoice& k)
{
    k.kernel.sendNoteToParts(0x90, 57, 100);
    k.render(200);
    const std::vector<float> held = k.render(1000);
    EXPECT_TRUE(audio_analysis::allFinite(held));
    EXPECT_FALSE(audio_analysis::hasDenormals(held));
    k.kernel.sendNoteToParts(0x80, 57, 0);
    k.render(4000);
    return held;
}
} // namespace

// Bypassed with the output level at 0 dB, the phaser in the voice passes the filter's
// signal unchanged; running, it colours it; either way the voice gives its buffers back.
// In this list the module order finds the phaser (a source of the amplifier) before the
// filter (a source of the phaser), so the phaser hears the filter's previous block: the
// bypassed voice is the plain one a block later, with the amplifier's gain of that block.
TEST(MeridanPhaser, InTheVoiceChain)
{
    PhaserInVoice plain;
    const std::vector<float> dry = playNote(plain);
    ASSERT_GT(audio_analysis::rms(dry), 0.01);
    const auto blockLate = [&](const std::vector<float>& v)
    {
        double largest = 0.0;
        for (size_t i = 0; i + kBlockLength < v.size(); ++i)
            largest = std::max(largest, std::fabs(static_cast<double>(v[i + kBlockLength]) -
                                                  static_cast<double>(dry[i])));
        return largest;
    };

    PhaserInVoice bypassed;
    bypassed.insertPhaser(true);
    const int before = bypassed.freeBuffers();
    EXPECT_LT(blockLate(playNote(bypassed)), 1e-4);
    EXPECT_EQ(bypassed.freeBuffers(), before);

    PhaserInVoice running;
    running.insertPhaser(false);
    const std::vector<float> wet = playNote(running);
    EXPECT_GT(audio_analysis::rms(wet), audio_analysis::rms(dry) * 0.2);
    EXPECT_GT(blockLate(wet), 0.1 * audio_analysis::peak(dry));
    EXPECT_EQ(running.freeBuffers(), before);
}
