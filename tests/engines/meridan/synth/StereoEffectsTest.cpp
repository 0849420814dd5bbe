// The global stereo effects on their own and inside the kernel's effect slots: delay times
// at several rates, the swapped channels, linked and halved settings, the reverb's
// pre-delay and low cut, the phaser's corners, stability at full feedback, the lazily
// cleared lines and allocation-free rendering.

#include "engines/meridan/synth/StereoEffects.h"
#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace meridan;

namespace
{
using Words = std::vector<std::pair<int, int16_t>>;

// The record values each effect type starts with in a new program.
Words defaultsOf(int kind)
{
    switch (kind)
    {
    case Kind::stereoDelay:
        return {{7, 11468}, {8, 11468}, {9, 9830},  {10, 9830}, {14, 14745},
                {15, 8192}, {16, 8192}, {17, 8192}, {19, 12288}};
    case Kind::reverb:
        return {{7, 13107}, {8, 9830},  {9, 13107}, {10, 13107}, {11, 1638},
                {12, 6553}, {13, 3276}, {14, 1},    {15, 12288}};
    default:
        return {{7, 8192},  {8, 8192},  {9, 8192},  {10, 8192}, {11, 2},    {12, 8192},
                {13, 8192}, {14, 8192}, {15, 8192}, {16, 2},    {17, 8192}, {18, 8192},
                {23, 8192}, {24, 8192}, {25, 8192}, {26, 1},    {28, 12288}};
    }
}

struct Stereo
{
    std::vector<float> left, right;
};

// One effect module fed by two signal ports through connections of full amount, both
// outputs read, over its own buffers and bank store.
struct EffectFixture
{
    explicit EffectFixture(int effectKind, double rate = 44100.0)
        : kind(effectKind)
    {
        context.buffers = &buffers;
        context.effectMemory = &store;
        context.setSampleRate(rate);
        record.header.kind = static_cast<uint8_t>(effectKind);
        for (const auto& [w, v] : defaultsOf(effectKind))
            record.values[static_cast<size_t>(w)] = v;
        for (ModulePort& p : in)
        {
            initSignalPort(p, &buffers);
            acquireBuffer(p);
        }
        connections[0] = packConnection(0, 0, 0, 0, Slot::outputMixer, 0, Slot::effect1, 16384, 0);
        connections[1] = packConnection(0, 1, 0, 0, Slot::outputMixer, 1, Slot::effect1, 16384, 0);
        sources[0] = &in[0];
        sources[1] = &in[1];
    }
    ~EffectFixture() { resetModule(state, nullptr); }

    void set(int w, int16_t v)
    {
        float display = 0.0f;
        int unit = 0;
        setModuleParameter(record, w, v, display, unit);
    }
    void init()
    {
        initModule(state, kind, &record, 1, &context);
        acquireBuffer(state.ports[0]);
        acquireBuffer(state.ports[1]);
    }
    void block(const float* l, const float* r) noexcept
    {
        std::copy(l, l + kBlockLength, portSamples(in[0]));
        std::copy(r, r + kBlockLength, portSamples(in[1]));
        processModule(state, connections.data(), sources.data(), counts.data());
    }
    // Whole blocks of the two inputs (their length rounded down to blocks).
    Stereo render(const std::vector<float>& l, const std::vector<float>& r)
    {
        Stereo out;
        const size_t blocks = std::min(l.size(), r.size()) / kBlockLength;
        for (size_t b = 0; b < blocks; ++b)
        {
            block(l.data() + b * kBlockLength, r.data() + b * kBlockLength);
            const float* a = portSamples(state.ports[0]);
            const float* c = portSamples(state.ports[1]);
            out.left.insert(out.left.end(), a, a + kBlockLength);
            out.right.insert(out.right.end(), c, c + kBlockLength);
        }
        return out;
    }

    int kind;
    SignalBufferPool buffers;
    StereoEffectStore store;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    std::array<ModulePort, 2> in;
    std::array<ConnectionEntry, 2> connections{};
    std::array<const ModulePort*, 2> sources{};
    std::array<int, 12> counts{1, 1};
};

std::vector<float> silence(size_t n)
{
    return std::vector<float>(n, 0.0f);
}

// A Hann-windowed 500 Hz burst of 256 samples at the start.
std::vector<float> burst(size_t n, double rate)
{
    std::vector<float> v(n, 0.0f);
    for (size_t i = 0; i < 256; ++i)
        v[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * M_PI * i / 255.0)) *
                                  std::sin(2.0 * M_PI * 500.0 * i / rate));
    return v;
}

std::vector<float> noise(size_t n, float amplitude, uint32_t seed)
{
    std::vector<float> v(n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

std::vector<float> sine(size_t n, double hz, double rate)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * i / rate));
    return v;
}

// The lag at which the output best matches the 256-sample burst that starts the input.
long bestLag(const std::vector<float>& input, const std::vector<float>& output)
{
    double best = -1.0;
    long lag = -1;
    for (size_t l = 0; l + 256 <= output.size(); ++l)
    {
        double sum = 0.0;
        for (size_t i = 0; i < 256; ++i)
            sum += static_cast<double>(input[i]) * output[l + i];
        if (sum > best)
        {
            best = sum;
            lag = static_cast<long>(l);
        }
    }
    return lag;
}

// The complex amplitude of a sine at hz over the last n samples.
std::complex<double> phasor(const std::vector<float>& v, double hz, double rate, size_t n)
{
    std::complex<double> sum;
    const size_t from = v.size() - n;
    for (size_t i = from; i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * std::polar(1.0, -2.0 * M_PI * hz * i / rate);
    return sum * (2.0 / static_cast<double>(n));
}

// Six first-order all-passes with the stereo phaser's coefficient for a corner.
std::complex<double> sixStages(double corner, double hz, double rate)
{
    const double l = -6.2831855 * corner / rate;
    const double g = 1.35 * (1.0 - (1.0 + l + l * l / 2.0 + l * l * l / 6.0));
    const double a = 1.0 - 2.0 / 3.0 * g;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    return std::pow((a - z1) / (1.0 - a * z1), 6);
}
} // namespace

TEST(MeridanStereoDelay, EchoPositionFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int16_t time;
        bool sync;
        long expected; // samples
    };
    const Case cases[] = {
        {44100.0, 16384, false, 44100}, // 1.0 is one second
        {96000.0, 16384, false, 96000},
        {48000.0, 8192, false, 6966}, // 6400 samples at 44.1 kHz, 145.1 ms
        {44100.0, 8192, false, 6400},
        {44100.0, 0, true, 22050}, // one cycle per 8 beats at 120 bpm, limited to half a second
        {96000.0, 0, true, 48000},
    };
    for (const Case& c : cases)
    {
        EffectFixture f(Kind::stereoDelay, c.rate);
        f.set(16, 0); // link off
        f.set(7, c.time);
        f.set(8, 0);
        f.set(9, 0);
        f.set(10, 0);
        f.set(14, 16384); // the widest damping corner
        f.set(17, 16384); // wet only
        f.set(18, c.sync ? 1 : 0);
        f.init();
        const size_t n = static_cast<size_t>(c.expected) + 4096;
        const std::vector<float> x = burst(n, c.rate);
        const Stereo out = f.render(x, silence(n));
        // Channel 0's echo leaves through port 1; port 0 carries the silent channel 1.
        // Within the feedback filter's group delay (two samples at 96 kHz).
        EXPECT_NEAR(bestLag(x, out.right), c.expected, 2) << c.rate << " " << c.time;
        EXPECT_EQ(audio_analysis::peak(out.left), 0.0) << c.rate;
        EXPECT_GT(audio_analysis::peak(out.right), 0.5);
    }
}

// A host that changes the rate while the delay runs hears its echoes at once at the same time
// in seconds: the read distance is counted again at the new rate, not glided to.
TEST(MeridanStereoDelay, EchoTimeStaysAtARateChange)
{
    struct Case
    {
        double from, to;
    };
    const Case cases[] = {
        {44100.0, 96000.0}, {96000.0, 44100.0}, {44100.0, 22050.0}, {48000.0, 192000.0}};
    for (const Case& c : cases)
    {
        EffectFixture f(Kind::stereoDelay, c.from);
        f.set(16, 0);   // link off
        f.set(7, 8192); // 145.1 ms
        f.set(8, 0);
        f.set(9, 0);
        f.set(10, 0);
        f.set(14, 16384); // the widest damping corner
        f.set(17, 16384); // wet only
        f.init();
        f.render(silence(4096), silence(4096));
        f.context.setSampleRate(c.to);
        const auto expected = static_cast<long>(std::lround(6400.0 * c.to / 44100.0));
        const size_t n = static_cast<size_t>(expected) + 4096;
        const std::vector<float> x = burst(n, c.to);
        const Stereo out = f.render(x, silence(n));
        EXPECT_NEAR(bestLag(x, out.right), expected, 3) << c.from << " -> " << c.to;
    }
}

TEST(MeridanStereoDelay, BypassPassesTheSwappedDryChannels)
{
    EffectFixture f(Kind::stereoDelay);
    f.set(20, 1);
    f.init();
    const std::vector<float> l = sine(2048, 300.0, 44100.0), r = noise(2048, 0.5f, 7);
    const Stereo out = f.render(l, r);
    const float g = std::pow(10.0f, faderToDecibels(12288.0f / 16384.0f) * 0.05f); // 0 dB
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR(out.left[i], g * r[i], 1e-6f) << i;
        ASSERT_NEAR(out.right[i], g * l[i], 1e-6f) << i;
    }
}

TEST(MeridanStereoDelay, LoadingAndSettingGiveTheSameSound)
{
    // The same settings once through whole-record loading, once through single changes.
    const Words settings = {{7, 3000},   {8, 5000},   {9, 12000}, {10, 9000},  {11, 16384},
                            {12, 10000}, {14, 12000}, {16, 0},    {17, 12000}, {19, 12288}};
    EffectFixture loaded(Kind::stereoDelay), edited(Kind::stereoDelay);
    std::array<int16_t, 17> values{}; // words 4-20
    for (const auto& [w, v] : settings)
        values[static_cast<size_t>(w - 4)] = v;
    loadParameters(loaded.record, values.data(), static_cast<int>(values.size()));
    for (const auto& [w, v] : settings)
        edited.set(w, v);
    loaded.init();
    edited.init();
    const std::vector<float> l = noise(32 * 1024, 0.5f, 3), r = noise(32 * 1024, 0.5f, 4);
    const Stereo a = loaded.render(l, r), b = edited.render(l, r);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(audio_analysis::rms(a.left), 0.01);

    float display = 0.0f;
    int unit = 0;
    setModuleParameter(edited.record, 11, 16384, display, unit);
    EXPECT_FLOAT_EQ(display, 0.5f); // cross feeds half of the line's output
    EXPECT_EQ(unit, 4);
    EXPECT_DOUBLE_EQ(stereoDelayCross(1.0f), 0.5);
    setModuleParameter(edited.record, 7, 16384, display, unit);
    EXPECT_FLOAT_EQ(display, 1000.0f);
    EXPECT_EQ(unit, 5);
}

TEST(MeridanStereoDelay, LinkCopiesTheFirstChannelsSettings)
{
    struct Case
    {
        int word, partner;
    };
    for (const Case c : {Case{7, 8}, Case{9, 10}, Case{11, 12}})
    {
        EffectFixture f(Kind::stereoDelay);
        f.set(16, 1);
        f.set(c.partner, 100);
        f.set(c.word, 4321);
        EXPECT_EQ(f.record.values[static_cast<size_t>(c.partner)], 4321) << c.word;
        f.set(16, 0);
        f.set(c.word, 1234);
        EXPECT_EQ(f.record.values[static_cast<size_t>(c.partner)], 4321) << c.word;
        f.set(c.partner, 99); // the second never drives the first
        EXPECT_EQ(f.record.values[static_cast<size_t>(c.word)], 1234) << c.word;
    }
}

TEST(MeridanReverb, PreDelayInSamplesAtTheRunningRate)
{
    // With the longest pre-delay an impulse at sample 0 must enter the network exactly when
    // one at sample shift does with the shortest (1 ms): the wet outputs then coincide.
    struct Case
    {
        double rate;
        size_t shift; // 200 ms - 1 ms in samples
    };
    for (const Case c :
         {Case{96000.0, 19200 - 96}, Case{44100.0, 8820 - 44}, Case{48000.0, 9600 - 48}})
    {
        auto wet = [&](int16_t preDelay, size_t at)
        {
            EffectFixture f(Kind::reverb, c.rate);
            f.set(12, preDelay);
            f.set(13, 16384); // wet only
            f.init();
            std::vector<float> x = silence(c.shift + 8192);
            x[at] = 1.0f;
            return f.render(x, silence(x.size())).left;
        };
        const std::vector<float> longest = wet(16384, 0);
        const std::vector<float> shortest = wet(0, c.shift);
        const std::vector<float> later = wet(0, c.shift + 1);
        double same = 0.0, shifted = 0.0;
        for (size_t i = 0; i < longest.size(); ++i)
        {
            same = std::max(same, static_cast<double>(std::abs(longest[i] - shortest[i])));
            shifted = std::max(shifted, static_cast<double>(std::abs(longest[i] - later[i])));
        }
        EXPECT_GT(audio_analysis::peak(longest), 0.05) << c.rate;
        EXPECT_LT(same, 1e-6) << c.rate;
        EXPECT_GT(shifted, 0.01) << c.rate;
        // Nothing reaches the output before the pre-delay and the shortest line.
        EXPECT_EQ(audio_analysis::peak(std::vector<float>(
                      longest.begin(), longest.begin() + static_cast<long>(c.shift + 96))),
                  0.0);
    }
    EXPECT_FLOAT_EQ(reverbPreDelayMs(1.0f), 200.0f);
}

TEST(MeridanReverb, LowCutCornerFollowsTheSampleRate)
{
    // Half the power passes at the corner at every rate; nothing at 0 Hz, all at Nyquist.
    struct Case
    {
        int16_t setting;
        double hz;
    };
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const Case c : {Case{0, 60.0}, Case{5461, 200.0}, Case{16384, 400.0}})
        {
            const float cornerHz = reverbLowCutHz(static_cast<float>(c.setting) / 16384.0f);
            EXPECT_NEAR(cornerHz, c.hz, 0.02);
            const BiquadCoefficients q = reverbLowCut(cornerHz, rate);
            auto gain = [&](double hz)
            {
                const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
                return std::abs((q.b0 + q.b1 * z1 + q.b2 * z1 * z1) /
                                (1.0 + q.a1 * z1 + q.a2 * z1 * z1));
            };
            EXPECT_NEAR(gain(cornerHz), std::sqrt(0.5), 1e-9) << rate << " " << cornerHz;
            EXPECT_NEAR(gain(0.0), 0.0, 1e-12);
            EXPECT_NEAR(gain(rate / 2.0), 1.0, 1e-9);
        }
}

TEST(MeridanReverb, SplitOutputsAndBypass)
{
    // Loading always splits the outputs; a mono input still reaches both sides.
    EffectFixture f(Kind::reverb);
    std::array<int16_t, 13> values{}; // words 4-16
    for (const auto& [w, v] : defaultsOf(Kind::reverb))
        values[static_cast<size_t>(w - 4)] = v;
    values[14 - 4] = 0;
    values[13 - 4] = 16384;
    loadParameters(f.record, values.data(), static_cast<int>(values.size()));
    EXPECT_EQ(f.record.values[14], 1);
    f.init();
    const std::vector<float> x = burst(44100, 44100.0);
    const Stereo wet = f.render(x, silence(x.size()));
    EXPECT_GT(audio_analysis::rms(wet.left), 1e-3);
    EXPECT_GT(audio_analysis::rms(wet.right), 1e-3);
    EXPECT_NE(wet.left, wet.right);

    EffectFixture b(Kind::reverb);
    b.set(13, 16384);
    b.set(16, 1);
    b.init();
    const std::vector<float> r = noise(4096, 0.5f, 9);
    const Stereo dry = b.render(x, r);
    for (size_t i = 0; i < r.size(); ++i)
    {
        ASSERT_NEAR(dry.left[i], x[i], 1e-6f) << i;
        ASSERT_NEAR(dry.right[i], r[i], 1e-6f) << i;
    }
}

TEST(MeridanStereoPhaser, CornersStayWithinTheirRange)
{
    struct Case
    {
        float frequency, depth, lfo, sign;
        double expected;
    };
    const double up = std::pow(2.0, 50.0 / 12.0);
    const Case cases[] = {
        {520.0f, 0.0f, 1.0f, 1.0f, 520.0}, // depth 0: the frequency setting
        {520.0f, 0.0f, -1.0f, -1.0f, 520.0},
        {1020.0f, 1.0f, 1.0f, 1.0f, 16000.0},      // 18.4 kHz is limited
        {1020.0f, 1.0f, 1.0f, -1.0f, 1020.0 / up}, // the right channel sweeps the other way
        {20.0f, 1.0f, 1.0f, 1.0f, 20.0 * up},
        {20.0f, 1.0f, 1.0f, -1.0f, 10.0}, // 1.1 Hz is limited
        {20.0f, 1.0f, -1.0f, 1.0f, 10.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(stereoPhaserCornerHz(c.frequency, c.depth, c.lfo, c.sign), c.expected,
                    c.expected * 1e-5)
            << c.frequency << " " << c.lfo << " " << c.sign;
    for (int w = 0; w < 4; ++w)
        for (uint32_t phase = 0; phase < 0xFF000000u; phase += 0x00F00000u)
            for (float x = 0.0f; x <= 1.0f; x += 0.125f)
                for (float depth = 0.0f; depth <= 1.0f; depth += 0.25f)
                    for (float sign : {1.0f, -1.0f})
                    {
                        const double f = stereoPhaserCornerHz(1000.0f * x + 20.0f, depth,
                                                              stereoPhaserWave(w, phase), sign);
                        ASSERT_GE(f, 10.0);
                        ASSERT_LE(f, 16000.0);
                    }
}

TEST(MeridanStereoPhaser, RenderedPhaseMatchesTheCorners)
{
    // A held square LFO (slowest rate) at full depth puts the left corner at the top and the
    // right one at the bottom; each channel's sine then shows the phase of six all-passes
    // at that corner.
    struct Case
    {
        double rate;
        int16_t frequency, depth;
        double left, right; // expected corners
        double tone;
    };
    const double up = std::pow(2.0, 50.0 / 12.0);
    const Case cases[] = {
        {44100.0, 8192, 0, 520.0, 520.0, 700.0},
        {96000.0, 8192, 0, 520.0, 520.0, 700.0},
        {44100.0, 16384, 16384, 16000.0, 1020.0 / up, 3000.0},
        {96000.0, 16384, 16384, 16000.0, 1020.0 / up, 3000.0},
        {44100.0, 0, 16384, 20.0 * up, 10.0, 200.0},
    };
    for (const Case& c : cases)
    {
        EffectFixture f(Kind::stereoPhaser, c.rate);
        for (int w : {8, 13})
            f.set(w, 0); // no feedback
        f.set(9, c.frequency);
        f.set(14, c.frequency);
        f.set(10, c.depth);
        f.set(15, c.depth);
        f.set(11, 1); // square
        f.set(16, 1);
        f.set(12, 0); // 0.001 Hz
        f.set(17, 0);
        f.set(25, 16384); // wet only
        f.init();
        const size_t n = static_cast<size_t>(c.rate);
        const std::vector<float> x = sine(n, c.tone, c.rate);
        const Stereo out = f.render(x, x);
        const std::complex<double> in = phasor(x, c.tone, c.rate, n / 2);
        const std::complex<double> l = phasor(out.left, c.tone, c.rate, n / 2) / in;
        const std::complex<double> r = phasor(out.right, c.tone, c.rate, n / 2) / in;
        EXPECT_LT(std::abs(l - sixStages(c.left, c.tone, c.rate)), 0.01) << c.rate << " " << c.left;
        EXPECT_LT(std::abs(r - sixStages(c.right, c.tone, c.rate)), 0.01)
            << c.rate << " " << c.right;
    }
}

TEST(MeridanStereoPhaser, LfoAdvancesByRateTimesBlockOverSampleRate)
{
    // A square LFO of 1 Hz leaves its top half when its phase passes table entry 127
    // (127 x 2^24); until then the phaser sounds exactly as with an LFO that barely moves.
    // One block advances the phase by trunc(32 / rate x 2^32).
    struct Case
    {
        double rate;
        size_t firstChangedBlock;
    };
    for (const Case c : {Case{44100.0, 684}, Case{96000.0, 1489}})
    {
        auto run = [&](int16_t rateSetting)
        {
            EffectFixture f(Kind::stereoPhaser, c.rate);
            f.set(8, 0);
            f.set(10, 16384);
            f.set(11, 1);           // square
            f.set(12, rateSetting); // 8192: 1 Hz, 0: 0.001 Hz
            f.set(25, 16384);
            f.init();
            const std::vector<float> x = sine(32 * 2048, 1000.0, c.rate);
            return f.render(x, x).left;
        };
        const std::vector<float> moving = run(8192), still = run(0);
        size_t first = 0;
        while (first < moving.size() && moving[first] == still[first])
            ++first;
        EXPECT_EQ(first / kBlockLength, c.firstChangedBlock) << c.rate;
    }
    EXPECT_FLOAT_EQ(stereoPhaserRateHz(0.5f), 1.0f);
}

TEST(MeridanStereoPhaser, CrossMixCarriesBothWetSignals)
{
    struct Case
    {
        int16_t cross;
        int word; // either word sets the switch
    };
    for (const Case c : {Case{0, 21}, Case{1, 21}, Case{1, 22}})
    {
        EffectFixture f(Kind::stereoPhaser);
        f.set(25, 16384);
        f.set(c.word, c.cross);
        EXPECT_EQ(f.record.values[21], c.cross);
        EXPECT_EQ(f.record.values[22], c.cross);
        f.init();
        const std::vector<float> x = noise(8192, 0.5f, 5);
        const Stereo out = f.render(x, silence(x.size()));
        if (c.cross == 0)
            EXPECT_EQ(audio_analysis::peak(out.right), 0.0);
        else
            EXPECT_GT(audio_analysis::rms(out.right), 0.05);
    }
}

TEST(MeridanStereoEffects, FullFeedbackStaysBoundedAndFinite)
{
    struct Case
    {
        const char* name;
        int kind;
        Words words;
        double bound;
    };
    const Case cases[] = {
        {"delay",
         Kind::stereoDelay,
         {{7, 1000},
          {8, 1700},
          {9, 16384},
          {10, 16384},
          {11, 16384},
          {12, 16384},
          {14, 0},
          {16, 0},
          {17, 16384},
          {19, 16384}},
         40.0},
        {"delay, widest damping",
         Kind::stereoDelay,
         {{7, 0},
          {8, 0},
          {9, 16384},
          {10, 16384},
          {11, 16384},
          {12, 16384},
          {14, 16384},
          {16, 0},
          {17, 16384},
          {19, 16384}},
         40.0},
        {"reverb",
         Kind::reverb,
         {{7, 16384}, {9, 16384}, {11, 0}, {12, 0}, {13, 16384}, {15, 16384}},
         100.0},
        {"phaser",
         Kind::stereoPhaser,
         {{8, 16384},
          {13, 16384},
          {10, 16384},
          {15, 16384},
          {12, 16384},
          {17, 16384},
          {21, 1},
          {25, 16384},
          {28, 16384}},
         400.0},
        {"phaser, still",
         Kind::stereoPhaser,
         {{8, 16384}, {13, 16384}, {10, 0}, {15, 0}, {21, 1}, {25, 16384}, {28, 16384}},
         400.0},
    };
    for (const Case& c : cases)
        for (double rate : {44100.0, 96000.0})
        {
            EffectFixture f(c.kind, rate);
            for (const auto& [w, v] : c.words)
                f.set(w, v);
            f.init();
            const size_t n = static_cast<size_t>(rate) * 6;
            std::vector<float> l = noise(n, 1.0f, 11), r = noise(n, 1.0f, 12);
            std::fill(l.begin() + static_cast<long>(n / 2), l.end(), 0.0f); // then the tail
            std::fill(r.begin() + static_cast<long>(n / 2), r.end(), 0.0f);
            const Stereo out = f.render(l, r);
            for (const auto* v : {&out.left, &out.right})
            {
                EXPECT_TRUE(audio_analysis::allFinite(*v)) << c.name;
                EXPECT_FALSE(audio_analysis::hasDenormals(*v)) << c.name;
                const size_t m = v->size();
                const double first = audio_analysis::peak(v->data(), m / 2);
                const double last = audio_analysis::peak(v->data() + m - m / 4, m / 4);
                EXPECT_LT(first, c.bound) << c.name << " " << rate;
                EXPECT_LT(last, c.bound) << c.name << " " << rate;
            }
        }
}

TEST(MeridanStereoEffects, ANewEffectHearsNothingOfTheOldLines)
{
    // A bank is reused without clearing: what the previous user wrote stays in memory, yet
    // the new effect reads only what it wrote itself.
    for (int first : {Kind::stereoDelay, Kind::reverb})
        for (int second : {Kind::stereoDelay, Kind::reverb})
        {
            EffectFixture f(first);
            f.set(9, 16384);
            f.set(10, 16384);
            f.set(17, 16384);
            f.set(7, 2000);
            f.set(13, 16384);
            f.init();
            const std::vector<float> x = noise(44100 * 3, 1.0f, 21);
            (void)f.render(x, x);
            resetModule(f.state, nullptr);
            EXPECT_EQ(f.store.freeCount(), StereoEffectStore::kBanks);

            const StereoEffectBank& bank = f.store.bank(0);
            double written = 0.0;
            for (size_t i = 0; i < 200000; ++i)
                written = std::max(written, std::abs(bank.samples[i]));
            ASSERT_GT(written, 0.1);

            f.kind = second;
            f.record.header.kind = static_cast<uint8_t>(second);
            f.init();
            EXPECT_EQ(f.store.freeCount(), StereoEffectStore::kBanks - 1);
            double still = 0.0;
            for (size_t i = 0; i < 200000; ++i)
                still = std::max(still, std::abs(bank.samples[i]));
            EXPECT_EQ(still, written); // choosing the effect cleared nothing
            const Stereo out = f.render(silence(44100 * 2), silence(44100 * 2));
            EXPECT_EQ(audio_analysis::peak(out.left), 0.0) << first << " " << second;
            EXPECT_EQ(audio_analysis::peak(out.right), 0.0) << first << " " << second;
        }
}

TEST(MeridanStereoEffects, RenderingAndChoosingAllocateNothing)
{
    for (int kind : {Kind::stereoDelay, Kind::reverb, Kind::stereoPhaser})
    {
        EffectFixture f(kind);
        const std::vector<float> x = noise(32 * 512, 0.5f, 1);
        AllocationCounter::start();
        for (int round = 0; round < 3; ++round)
        {
            f.init();
            for (size_t b = 0; b < x.size() / kBlockLength; ++b)
                f.block(x.data() + b * kBlockLength, x.data() + b * kBlockLength);
            resetModule(f.state, nullptr);
        }
        EXPECT_EQ(AllocationCounter::stop(), 0) << kind;
    }
}

TEST(MeridanStereoEffects, EffectSlotsHoldFiveStereoEffectsAtMost)
{
    SignalBufferPool buffers;
    StereoEffectStore store;
    KernelContext context;
    context.buffers = &buffers;
    context.effectMemory = &store;
    ModulePoolSet pools;
    std::array<ModuleRecord, 6> records{};
    std::array<ModuleState, 6> slots{};
    for (auto& s : slots)
        initModule(s, Kind::effectSlot, nullptr, 0, &context);

    // Swapping kinds again and again leaks neither pool slots nor banks.
    const int kinds[] = {Kind::stereoDelay, Kind::reverb, Kind::stereoPhaser, Kind::noEffect};
    for (int round = 0; round < 40; ++round)
        for (size_t i = 0; i < 5; ++i)
        {
            const int kind = kinds[(static_cast<size_t>(round) + i) % 4];
            records[i].header.kind = static_cast<uint8_t>(kind);
            ASSERT_TRUE(wrapModule(slots[i], kind, &records[i], &pools)) << round;
        }
    for (size_t i = 0; i < 5; ++i)
    {
        records[i].header.kind = Kind::stereoDelay;
        ASSERT_TRUE(wrapModule(slots[i], Kind::stereoDelay, &records[i], &pools));
        EXPECT_EQ(modulePort(slots[i], 0), &slots[i].inner->ports[0]);
    }
    EXPECT_EQ(store.freeCount(), 0);
    // The pool is exhausted: the sixth slot stays empty and produces nothing.
    records[5].header.kind = Kind::reverb;
    EXPECT_FALSE(wrapModule(slots[5], Kind::reverb, &records[5], &pools));
    EXPECT_EQ(modulePort(slots[5], 0), nullptr);
    processModule(slots[5], nullptr, nullptr, nullptr);
    for (auto& s : slots)
        resetModule(s, &pools);
    EXPECT_EQ(store.freeCount(), StereoEffectStore::kBanks);
}

TEST(MeridanStereoEffects, ChoosingADelayInTheKernelAllocatesNothing)
{
    auto kernel = std::make_unique<Meridan6Kernel>();
    kernel->prepare(44100.0, 32);
    ASSERT_EQ(kernel->initialise(), 0);
    // Output mixer: part bus pair 0 into send 1, effect 1's return into send 2 (the
    // pass-through of effect 2), output a and master at full level.
    {
        std::array<int16_t, 25> values{}; // words 4-28
        for (int w : {7, 8, 23, 24, 25, 28})
            values[static_cast<size_t>(w - 4)] = 16384;
        KernelMessagePresetChunk m(25, 0, Slot::outputMixer, values.data());
        ASSERT_EQ(kernel->executeCommands(m.words(), m.length(), m.capacity() * 2), 0);
    }
    // Effect slot 1 chooses a stereo delay of 1.0, wet only, no feedback.
    std::array<int16_t, 36> slot{}; // words 4-39; the delay's word j is the slot's j + 10
    slot[7 - 4] = 2;
    slot[8 - 4] = 1;
    slot[11 - 4] = static_cast<int16_t>(Kind::stereoDelay << 8);
    slot[12 - 4] = 21;
    for (const auto& [w, v] : defaultsOf(Kind::stereoDelay))
        slot[static_cast<size_t>(w + 10 - 4)] = v;
    slot[7 + 10 - 4] = 16384;
    slot[8 + 10 - 4] = 16384;
    slot[9 + 10 - 4] = 0;
    slot[10 + 10 - 4] = 0;
    slot[14 + 10 - 4] = 16384;
    slot[17 + 10 - 4] = 16384;
    KernelMessagePresetChunk choose(36, 0, Slot::effect1, slot.data());

    AllocationCounter::start();
    const int chosen =
        kernel->executeCommands(choose.words(), choose.length(), choose.capacity() * 2);
    const int onChoosing = AllocationCounter::stop();
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(onChoosing, 0);
    const std::vector<float> x = burst(44100 + 4096, 44100.0);
    std::vector<float> right;
    right.reserve(x.size());
    AllocationCounter::start();
    for (size_t b = 0; b < x.size() / kBlockLength; ++b)
    {
        ModuleState* buses = kernel->globalState(Slot::partBuses);
        std::copy(x.data() + b * kBlockLength, x.data() + (b + 1) * kBlockLength,
                  portSamples(buses->ports[0]));
        std::fill(portSamples(buses->ports[1]), portSamples(buses->ports[1]) + kBlockLength, 0.0f);
        kernel->mixGlobals();
        const float* out = kernel->outputRight();
        right.insert(right.end(), out, out + kBlockLength);
    }
    const int allocations = AllocationCounter::stop();
    EXPECT_EQ(allocations, 0);
    // Channel 0 of the buses comes back on the right, one second later.
    EXPECT_NEAR(bestLag(x, right), 44100, 1);
}
