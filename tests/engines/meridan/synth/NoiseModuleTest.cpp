// The noise source on its own: which recording set each rate picks, where each recording
// wraps, the shared read positions, the white noise's range and sequence, untouched
// outputs, the recordings' own levels, colours and seams, and the buffers going back on
// reset.

#include "engines/meridan/synth/NoiseModule.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "engines/meridan/synth/NoiseRecordings.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using namespace meridan;

namespace
{
constexpr int kNoiseSlot = 26;

struct NoiseFixture
{
    explicit NoiseFixture(double rate)
    {
        context.buffers = &buffers;
        context.setSampleRate(rate);
        record.header.kind = static_cast<uint8_t>(Kind::noise);
        record.header.slot = static_cast<uint8_t>(kNoiseSlot);
        record.values[3] = 8; // choose the set by sample rate
        for (int j = 0; j < 5; ++j)
        {
            record.values[static_cast<size_t>(7 + j)] = 16384;
            record.values[static_cast<size_t>(12 + j)] = -1;
        }
        state.dsp = ModuleDsp{};
    }
    // Output j plays source at level (Q14); read says whether the output gets a reader.
    void output(int j, int source, int16_t level = 16384, bool read = true)
    {
        record.values[static_cast<size_t>(12 + j)] = static_cast<int16_t>(source);
        record.values[static_cast<size_t>(7 + j)] = level;
        readers[static_cast<size_t>(j)] = read;
    }
    void init()
    {
        initModule(state, Kind::noise, &record, 0, &context);
        for (int j = 0; j < 5; ++j)
            if (readers[static_cast<size_t>(j)])
                acquireBuffer(state.ports[static_cast<size_t>(j)]);
    }
    const float* block(int j) const { return portSamples(state.ports[static_cast<size_t>(j)]); }
    // Renders n samples (whole blocks) of output j.
    std::vector<float> render(int j, int samples)
    {
        std::vector<float> out;
        while (static_cast<int>(out.size()) < samples)
        {
            processModule(state, nullptr, nullptr, nullptr);
            out.insert(out.end(), block(j), block(j) + kBlockLength);
        }
        return out;
    }

    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    std::array<bool, 5> readers{};
};

float stored(const int16_t* table, int i)
{
    return static_cast<float>(table[i]) * kNoiseSampleScale;
}
} // namespace

TEST(MeridanNoise, EachRecordingPlaysFromZeroToItsWrapPointAndAgain)
{
    struct Case
    {
        double rate;
        int source;
        const int16_t* table;
        int wrap;
    };
    const Case cases[] = {
        // At 44.1 kHz recording A plays samples 0 to 88099 and starts again.
        {44100.0, 0, kNoiseRecordingA0, 88100},
        {48000.0, 1, kNoiseRecordingB0, 88100},
        // The high-rate set is twice as long: its wrap point follows the rate.
        {88200.0, 0, kNoiseRecordingA1, 176200},
        {96000.0, 1, kNoiseRecordingB1, 176200},
        // Any other rate keeps the previous choice (the low-rate set from initialisation).
        {22050.0, 0, kNoiseRecordingA0, 88100},
        {48000.0, 0, kNoiseRecordingA0, 88100},
        // Recording C wraps at its own length: 7321 samples in the low-rate set.
        {44100.0, 3, kNoiseRecordingC0, 7321},
        {48000.0, 3, kNoiseRecordingC0, 7321},
        {88200.0, 3, kNoiseRecordingC1, 15938},
    };
    for (const Case& c : cases)
    {
        NoiseFixture f(c.rate);
        f.output(0, c.source, 8192); // level 0.5
        f.init();
        const auto out = f.render(0, 2 * c.wrap + 64);
        // Source 3 adds a trace of white noise, 0.5e-5 .. 1.5e-5.
        const float trace = c.source == 3 ? 1.0e-5f : 0.0f;
        // Recording A, white noise, plays at sqrt(rate / 44.1 kHz) times its level, so that
        // its level per hertz stays; the others at their level.
        const float gain = c.source == 0 ? static_cast<float>(std::sqrt(c.rate / 44100.0)) : 1.0f;
        int mismatches = 0;
        for (size_t n = 0; n < out.size(); ++n)
        {
            const float want =
                0.5f * gain * stored(c.table, static_cast<int>(n % static_cast<size_t>(c.wrap)));
            if (std::fabs(out[n] - want - trace) > 0.51e-5f + 1e-7f)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << c.rate << " source " << c.source;
        EXPECT_TRUE(audio_analysis::allFinite(out));
        EXPECT_FALSE(audio_analysis::hasDenormals(out));
    }
}

TEST(MeridanNoise, OutputsOnTheSameRecordingShareItsPosition)
{
    NoiseFixture f(44100.0);
    f.output(0, 0);
    f.output(3, 0);
    f.init();
    for (int b = 0; b < 4; ++b)
    {
        processModule(f.state, nullptr, nullptr, nullptr);
        for (int i = 0; i < kBlockLength; ++i)
        {
            EXPECT_EQ(f.block(0)[i], stored(kNoiseRecordingA0, 2 * b * kBlockLength + i));
            EXPECT_EQ(f.block(3)[i], stored(kNoiseRecordingA0, (2 * b + 1) * kBlockLength + i));
        }
    }
}

TEST(MeridanNoise, WhiteNoiseStaysBetweenHalfAndOneAndAHalfTimesItsLevel)
{
    for (const int16_t level : {int16_t{16384}, int16_t{4096}})
    {
        NoiseFixture f(44100.0);
        f.output(2, 2, level);
        f.init();
        const auto out = f.render(2, 200000);
        const float l = static_cast<float>(level) / 16384.0f;
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_GE(*lo, 0.5f * l) << level;
        EXPECT_LE(*hi, 1.5f * l) << level;
        EXPECT_LT(*lo, 0.505f * l) << level; // the whole range is used
        EXPECT_GT(*hi, 1.495f * l) << level;
        double mean = 0.0;
        for (float v : out)
            mean += v;
        EXPECT_NEAR(mean / static_cast<double>(out.size()), l, 0.005 * l) << level;
    }
}

// The white source is one 32-bit linear congruential generator (from state 0 after init)
// read as an unsigned number, sample after sample across the blocks: each sample is its
// level times 0.5 .. 1.5 from the next state.
TEST(MeridanNoise, WhiteNoiseFollowsItsGeneratorAcrossBlocks)
{
    for (const int16_t level : {int16_t{16384}, int16_t{5000}})
    {
        NoiseFixture f(48000.0);
        f.output(1, 2, level);
        f.init();
        const auto out = f.render(1, 64 * kBlockLength);
        const float l = static_cast<float>(level) / 16384.0f;
        uint32_t state = 0;
        int differing = 0;
        for (const float v : out)
        {
            state = state * 296314169u + 970633518u;
            const float expected =
                l * (0.5f * (1.0f + static_cast<float>(state) * (1.0f / 2147483648.0f)));
            differing += v != expected ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << level;
    }
}

TEST(MeridanNoise, OutputsThatAreOffOrUnreadAreLeftUntouched)
{
    NoiseFixture f(44100.0);
    f.output(0, 0);
    f.output(1, -1);              // off, with a reader
    f.output(2, 0, 16384, false); // recording A but nobody reads it
    f.init();
    float* off = portSamples(f.state.ports[1]);
    ASSERT_NE(off, nullptr);
    std::fill(off, off + kBlockLength, 7.0f);
    for (int b = 0; b < 3; ++b)
    {
        processModule(f.state, nullptr, nullptr, nullptr);
        // A's position moves for output 0 only.
        EXPECT_EQ(f.block(0)[0], stored(kNoiseRecordingA0, b * kBlockLength));
        EXPECT_EQ(off[5], 7.0f);
    }
    EXPECT_EQ(f.block(2), nullptr);
}

TEST(MeridanNoise, ResetGivesTheBuffersBack)
{
    NoiseFixture f(44100.0);
    for (int j = 0; j < 5; ++j)
        f.output(j, j % 4);
    const int before = f.buffers.freeCount();
    f.init();
    EXPECT_EQ(f.buffers.freeCount(), before - 5);
    processModule(f.state, nullptr, nullptr, nullptr);
    resetModule(f.state, nullptr);
    EXPECT_EQ(f.buffers.freeCount(), before);
}

TEST(MeridanNoise, RateSelection)
{
    EXPECT_EQ(noiseSetForRate(44100.0, 1), 0);
    EXPECT_EQ(noiseSetForRate(48000.0, 1), 0);
    EXPECT_EQ(noiseSetForRate(88200.0, 0), 1);
    EXPECT_EQ(noiseSetForRate(96000.0, 0), 1);
    EXPECT_EQ(noiseSetForRate(44099.0, 1), 1);
    EXPECT_EQ(noiseSetForRate(192000.0, 0), 0);
}

namespace
{
// Mean power density of the band lo..hi Hz over the first 2^k samples of a recording
// (Hann window), in dB.
double bandDb(const int16_t* table, int length, double rate, double lo, double hi)
{
    size_t n = 1;
    while (n * 2 <= static_cast<size_t>(length))
        n *= 2;
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = stored(table, static_cast<int>(i)) *
               (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n)));
    audio_analysis::fft(x);
    double sum = 0.0;
    int bins = 0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
        if (hz >= lo && hz < hi)
        {
            sum += std::norm(x[k]);
            ++bins;
        }
    }
    return 10.0 * std::log10(sum / std::max(bins, 1) + 1e-30);
}
} // namespace

TEST(MeridanNoise, RecordingsHaveTheirLevelsColoursAndSeamlessLoops)
{
    struct Case
    {
        const char* name;
        const int16_t* table;
        int length, wrap;
        double rate;
        double tiltDb; // density at 200-400 Hz over that at 6.4-12.8 kHz
        double tolerance;
    };
    const Case cases[] = {
        {"A low", kNoiseRecordingA0, 88200, 88100, 44100.0, 0.0, 2.0}, // white: flat
        {"A high", kNoiseRecordingA1, 176400, 176200, 88200.0, 0.0, 2.0},
        {"B low", kNoiseRecordingB0, 88200, 88100, 44100.0, 15.0, 3.0}, // pink: 3 dB/octave
        {"B high", kNoiseRecordingB1, 176400, 176200, 88200.0, 15.0, 3.0},
        {"C low", kNoiseRecordingC0, 7321, 7321, 44100.0, 58.0, 8.0}, // rumble: far darker
        {"C high", kNoiseRecordingC1, 15938, 15938, 88200.0, 58.0, 8.0},
    };
    for (const Case& c : cases)
    {
        std::vector<float> v(static_cast<size_t>(c.length));
        double meanStep = 0.0;
        for (int i = 0; i < c.length; ++i)
        {
            v[static_cast<size_t>(i)] = stored(c.table, i);
            if (i > 0 && i < c.wrap)
                meanStep += std::fabs(v[static_cast<size_t>(i)] - v[static_cast<size_t>(i - 1)]);
        }
        meanStep /= c.wrap - 1;
        EXPECT_LE(audio_analysis::peak(v), 0.71) << c.name;
        EXPECT_NEAR(audio_analysis::rms(v), 0.23, 0.02) << c.name;
        const double tilt = bandDb(c.table, c.length, c.rate, 200.0, 400.0) -
                            bandDb(c.table, c.length, c.rate, 6400.0, 12800.0);
        EXPECT_NEAR(tilt, c.tiltDb, c.tolerance) << c.name;
        // The jump from the wrap point back to 0 is an ordinary step of the recording.
        const double seam = std::fabs(v[0] - v[static_cast<size_t>(c.wrap - 1)]);
        EXPECT_LT(seam, 4.0 * meanStep) << c.name;
    }
}

TEST(MeridanNoise, DefaultProgramWiresItsReadOutputsAndPlaysCleanly)
{
    Meridan6Kernel kernel;
    kernel.prepare(44100.0, kBlockLength);
    ASSERT_EQ(kernel.initialise(), 0);
    MeridanKernelProgram program(kernel);
    program.initialise();
    program.setParameter(-1, 3, 1, 12, 5); // VCO 2 output 0 plays its external input: noise
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    kernel.processBlock(2, ch, kBlockLength);
    kernel.drainMessages();
    const PartProgram& part = kernel.part(0);
    const int position = part.manager.positionOf[kNoiseSlot];
    ASSERT_GE(position, 0);
    const ModuleState* noise = part.states[static_cast<size_t>(position)];
    ASSERT_NE(noise, nullptr);
    // The default program reads output 3 in the LFO, outputs 0 and 1 in the voices.
    const auto readOutputs = [&]
    {
        std::vector<int> read;
        for (int j = 0; j < 5; ++j)
            if (portHasBuffer(noise->ports[static_cast<size_t>(j)]))
                read.push_back(j);
        return read;
    };
    EXPECT_EQ(readOutputs(), (std::vector<int>{3}));

    kernel.sendNoteToParts(0x90, 60, 100);
    std::vector<float> out;
    for (int b = 0; b < 1400; ++b)
    {
        kernel.processBlock(2, ch, kBlockLength);
        out.insert(out.end(), l, l + kBlockLength);
    }
    EXPECT_EQ(readOutputs(), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(audio_analysis::allFinite(out));
    EXPECT_FALSE(audio_analysis::hasDenormals(out));
    EXPECT_GT(audio_analysis::rms(out), 0.01);
}
