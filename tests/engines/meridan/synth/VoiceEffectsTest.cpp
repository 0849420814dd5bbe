// The per-voice effects on their own: distortion curves and bypass, chorus/flanger tap
// delays, line clearing and voices, ring modulation and its carrier, the equaliser's unity
// and band gains at two rates, and every effect bounded at its extreme settings.

#include "engines/meridan/synth/VoiceEffects.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace meridan;

namespace
{
// Stored fractions and connection amounts share a scale on which 16384 is 1.0, so 8192 is 0.5 and
// the fader word below is 12288 / 16384 = 0.75. Selector words such as the distortion type or the
// voice count hold plain integers instead.
constexpr int16_t kUnity = 16384;
constexpr int16_t kZeroDb = 12288; // fader 0.75 = 0 dB

// One effect with its inputs: up to two audio blocks and up to ten control values, each fed
// through one connection of amount 1.0 (control inputs pass their value unchanged).
struct EffectFixture
{
    // Only the kernel context, the record's header and empty inputs are set up here. A test then
    // fills in record.values and calls init(), so that the module starts from the finished
    // settings.
    EffectFixture(int moduleKind, int slot, double rate = 44100.0)
        : kind(moduleKind)
        , storage(std::make_unique<VoiceModuleWrapperE>())
        , state(*storage)
    {
        context.buffers = &buffers;
        context.setSampleRate(rate);
        record.header.kind = static_cast<uint8_t>(moduleKind);
        record.header.slot = static_cast<uint8_t>(slot);
        state.dsp = ModuleDsp{};
        for (auto& p : audio)
            p.word = 0;
        for (auto& p : controls)
        {
            p.word = 0;
            p.value = 0.0f;
        }
    }
    void init()
    {
        // The output ports get their buffers after the module is initialised. A test that wants
        // outputs nobody reads calls initModule directly and leaves these two acquisitions out.
        initModule(state, kind, &record, 0, &context);
        acquireBuffer(state.ports[0]);
        acquireBuffer(state.ports[1]);
    }
    // Audio on input port, from its own buffer.
    float* feedAudio(int port, int16_t amount = kUnity)
    {
        // There is room for two audio inputs, so a test may call this at most twice. render()
        // overwrites the returned samples; only a caller that runs process() itself needs to fill
        // them.
        ModulePort& p = audio[static_cast<size_t>(audioCount)];
        initSignalPort(p, &buffers);
        acquireBuffer(p);
        audioPorts[audioCount] = port;
        audioAmounts[audioCount] = amount;
        ++audioCount;
        return portSamples(p);
    }
    void control(int port, float value)
    {
        // The value is held for all later blocks until it is set again. A second call for the same
        // port replaces the value and adds no second connection.
        controls[static_cast<size_t>(port)].value = value;
        controlOn[static_cast<size_t>(port)] = true;
    }
    // Gathers the inputs (ordered by port) and runs one block.
    void process()
    {
        std::vector<ConnectionEntry> entries;
        sources.clear();
        // Connections go to the module as one flat list in ascending port order, and counts says
        // how many belong to each port. Audio on ports 0 and 1 with a control on port 4 gives
        // three entries and counts 1, 1, 0, 0, 1.
        int counts[16] = {};
        for (int port = 0; port < 16; ++port)
        {
            for (int a = 0; a < audioCount; ++a)
                if (audioPorts[a] == port)
                {
                    // An entry and its source are pushed together, so index i means the same
                    // connection in both lists. Pushing one without the other would shift all
                    // later inputs onto wrong sources.
                    entries.push_back(packConnection(0, port, 0, 0, 0, 0, 0, audioAmounts[a], 0));
                    sources.push_back(&audio[static_cast<size_t>(a)]);
                    ++counts[port];
                }
            // The flag decides, not the value: a control set to 0.0 still counts as connected,
            // while an untouched port gets no entry at all.
            if (controlOn[static_cast<size_t>(port)])
            {
                entries.push_back(packConnection(0, port, 0, 0, 0, 0, 0, kUnity, 0));
                sources.push_back(&controls[static_cast<size_t>(port)]);
                ++counts[port];
            }
        }
        processModule(state, entries.data(), sources.data(), counts);
    }
    // Points at the port's current block only, so render() copies it out before running the next
    // one. After a render it still shows the last block, for the second output too.
    const float* out(int port) { return portSamples(state.ports[static_cast<size_t>(port)]); }

    // Renders blocks, filling the audio inputs per sample with in(n) (n counts from 0).
    std::vector<float> render(int blocks, const std::function<float(int)>& in, int port = 0)
    {
        std::vector<float> result;
        for (int b = 0; b < blocks; ++b)
        {
            // The function is called anew for each input. One that depends on n alone feeds both
            // inputs the same signal, while one that draws random numbers gives them different
            // noise.
            for (int a = 0; a < audioCount; ++a)
            {
                float* x = portSamples(audio[static_cast<size_t>(a)]);
                // The count runs on across blocks, so a sine has no jump at a block's edge: with
                // 32 samples a block, sample 5 of block 2 is n = 69.
                for (int n = 0; n < kBlockLength; ++n)
                    x[n] = in(b * kBlockLength + n);
            }
            process();
            result.insert(result.end(), out(port), out(port) + kBlockLength);
        }
        return result;
    }

    int kind;
    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    // Must stay declared above state: members are initialised in order of declaration, and the
    // reference is bound by dereferencing this pointer.
    std::unique_ptr<VoiceModuleWrapperE> storage;
    ModuleState& state;
    std::array<ModulePort, 2> audio{};
    int audioPorts[2] = {};
    int16_t audioAmounts[2] = {};
    int audioCount = 0;
    // Indexed by the input port's own number, unlike audio, which is filled in the order of the
    // feedAudio calls and keeps its port numbers in audioPorts.
    std::array<ModulePort, 16> controls{};
    std::array<bool, 16> controlOn{};
    std::vector<const ModulePort*> sources;
};

double sine(int n, double hz, double rate = 44100.0)
{
    return std::sin(2.0 * M_PI * hz * n / rate);
}

std::vector<float> tail(const std::vector<float>& v, size_t n)
{
    // n may not exceed the length of v, or the range would start before its first element. Callers
    // use it to drop the start, where filters and smoothed values may still be settling.
    return std::vector<float>(v.end() - static_cast<long>(n), v.end());
}

void setDistortion(EffectFixture& f, int type, int16_t mix, bool bypass)
{
    // Word 8 is left alone here, so tests that need it set it themselves. All of this has to be in
    // the record before init().
    f.record.values[9] = static_cast<int16_t>(type);
    f.record.values[14] = mix;
    f.record.values[16] = kUnity; // type 6's level
    f.record.values[17] = kZeroDb;
    f.record.values[18] = bypass ? 1 : 0;
}
} // namespace

TEST(MeridanDistortion, ShaperCurvesOnAConstantInput)
{
    // Type 4 and 6 run at drive 1 and feedback 0; the bias is the curve's first point 0.001.
    struct Case
    {
        int type;
        float input;
        float expected;
    };
    // With the bias at 0.001 this is 0.00105: less the bias it is 0.00005, and times 10000 it is
    // 0.5, the middle of the soft clip's curve. An ordinary input such as 0.5 becomes 4990 and
    // lands on the limit of 1.
    const float y05 = 0.001f + 0.5f / 10000.0f; // (x - bias) * 10000 = 0.5
    // The type 6 cases show a one-sided curve: -0.3 is held at 0, 0.401 less the bias gives 0.4,
    // and 3.0 is held at 1. Type 1 returns its input unchanged.
    for (const Case c :
         {Case{4, y05, 0.6875f}, Case{4, 0.5f, 1.0f}, Case{4, -0.5f, -1.0f}, Case{6, -0.3f, 0.0f},
          Case{6, 0.401f, 0.4f}, Case{6, 3.0f, 1.0f}, Case{1, 0.25f, 0.25f}})
    {
        EffectFixture f(Kind::distortion, 14);
        setDistortion(f, c.type, kUnity, false);
        f.record.values[8] = kUnity;
        f.init();
        f.feedAudio(0);
        // The input is constant and only the last of the 64 samples is compared, so the result is
        // the curve itself and not what happens as the effect starts.
        const std::vector<float> out = f.render(2, [&](int) { return c.input; });
        EXPECT_NEAR(out.back(), c.expected, 2e-4f) << c.type << " at " << c.input;
    }
    // 0.6875 is 1.5 x 0.5 - 0.5 x 0.5^3. The last check lies far outside -1 to 1, where that cubic
    // would turn back and grow, so it shows that the input is limited first.
    EXPECT_FLOAT_EQ(distortionSoftClip(0.5f), 0.6875f);
    EXPECT_FLOAT_EQ(distortionSoftClip(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(distortionSoftClip(-7.0f), -1.0f);
}

TEST(MeridanDistortion, BypassLeavesTheDryPartForTypes0235Only)
{
    struct Case
    {
        int type;
        bool dryOnly;
    };
    for (const Case c : {Case{0, true}, Case{2, true}, Case{3, true}, Case{5, true}, Case{4, false},
                         Case{6, false}})
    {
        EffectFixture f(Kind::distortion, 14);
        // The mix is only half, yet the dry types are expected to give the whole gained input: a
        // peak of 0.5 x 0.8 = 0.4, not 0.2. Bypass therefore must not scale the dry part by the
        // mix.
        setDistortion(f, c.type, 8192, true);
        f.record.values[8] = 12000;
        f.init();
        f.feedAudio(0, 8192); // input gain 0.5
        const std::vector<float> out = f.render(40, [](int n) { return 0.8 * sine(n, 220.0); });
        // Holds the largest deviation from the gained input over all 1280 samples, so a single
        // wrong sample is enough to fail the dry types.
        double error = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
            error =
                std::max(error, std::abs(out[n] - 0.5 * 0.8 * sine(static_cast<int>(n), 220.0)));
        if (c.dryOnly)
            EXPECT_LT(error, 1e-5) << c.type;
        else
            EXPECT_GT(error, 1e-3) << c.type << " still mixes its wet part";
    }
}

TEST(MeridanDistortion, NoReaderNoWork)
{
    EffectFixture f(Kind::distortion, 14);
    setDistortion(f, 2, kUnity, false);
    // Called directly because f.init() would also take buffers for the output ports, and then
    // there would be something to write to.
    initModule(f.state, f.kind, &f.record, 0, &f.context); // ports without buffers
    f.feedAudio(0);
    f.process();
    // A value other than zero would show that the shaper had run although no output port had a
    // buffer.
    EXPECT_EQ(f.state.dsp.distortion.shaper, 0.0f);
}

TEST(MeridanChorus, DepthZeroTapsSitAtFiveAndSpacedByV)
{
    // Mono, wet only: the left output sums taps 0 .. voices, so each tap is the difference of
    // two impulse responses; its centroid is trunc(d) plus the all-pass's delay (1-a)/(1+a).
    std::vector<std::vector<float>> responses;
    // The stored word is one less than the number of taps, so the loop renders one, two, three and
    // then four taps.
    for (int voices = 0; voices < 4; ++voices)
    {
        EffectFixture f(Kind::chorusFlanger, 12);
        f.record.values[7] = static_cast<int16_t>(voices);
        f.record.values[10] = 0; // depth
        f.record.values[17] = kUnity;
        f.record.values[18] = kZeroDb;
        f.init();
        f.feedAudio(0);
        // Four blocks are 128 samples, well beyond the longest tap at about 11 samples, so the
        // whole response is caught and its sum and centroid are complete.
        responses.push_back(f.render(4, [](int n) { return n == 0 ? 1.0f : 0.0f; }));
    }
    constexpr double v = 1.9895347141858912;
    for (int k = 0; k < 4; ++k)
    {
        double sum = 0.0, moment = 0.0;
        for (size_t n = 0; n < responses[0].size(); ++n)
        {
            // Subtracting the render with one tap fewer leaves tap k alone. This works because the
            // taps are added at the same level however many there are; the first has nothing to
            // subtract.
            const double h = responses[static_cast<size_t>(k)][n] -
                             (k > 0 ? responses[static_cast<size_t>(k - 1)][n] : 0.0);
            sum += h;
            moment += h * static_cast<double>(n);
        }
        const double d = 5.0 + k * v;
        // For k = 1, d is 6.98953, so a is 0.01047 and the all-pass adds 0.97929, which puts the
        // centroid at 6.97929. For k = 0, d is exactly 5, a is 1 and nothing is added.
        const double a = 1.0 - (d - std::trunc(d));
        EXPECT_NEAR(sum, 1.0, 1e-6) << k;
        EXPECT_NEAR(moment / sum, std::trunc(d) + (1.0 - a) / (1.0 + a), 1e-4) << k;
    }
    // Tap 0 is exact: an impulse 5 samples late.
    EXPECT_NEAR(responses[0][5], 1.0f, 1e-6f);
    EXPECT_NEAR(responses[0][4] + responses[0][6], 0.0f, 1e-6f);
}

TEST(MeridanChorus, VoicesLoadedAndSetGiveTheSameSound)
{
    auto renderWith = [](bool viaSetter)
    {
        EffectFixture f(Kind::chorusFlanger, 12);
        // The stored words begin at kFirstValueWord, so a parameter's index is reduced by that
        // much here, while setModuleParameter below takes the full word number.
        std::vector<int16_t> stored(16, 0);
        stored[7 - kFirstValueWord] = 3;
        stored[10 - kFirstValueWord] = 8192;
        stored[17 - kFirstValueWord] = kUnity;
        stored[18 - kFirstValueWord] = kZeroDb;
        // The setter's path first loads another voice count, so the final 3 can only come from the
        // setter. The sounds then match only if the setter updates everything that loading would
        // have.
        if (viaSetter)
            stored[7 - kFirstValueWord] = 0;
        loadParameters(f.record, stored.data(), static_cast<int>(stored.size()));
        if (viaSetter)
        {
            float display = 0.0f;
            int unit = 0;
            setModuleParameter(f.record, 7, 3, display, unit);
        }
        f.init();
        f.feedAudio(0);
        return f.render(50, [](int n) { return sine(n, 330.0); });
    };
    const std::vector<float> loaded = renderWith(false);
    const std::vector<float> set = renderWith(true);
    EXPECT_EQ(loaded, set);
    // Two silent renders would also compare equal, so this makes sure that there is a sound to
    // compare.
    EXPECT_GT(audio_analysis::rms(loaded), 0.5) << "four taps sum";
}

// A stored feedback word past its range, and modulation that drives the depth or the delay
// far out, keep the output bounded: the feedback stays at 0.9 at most and every tap inside
// its line.
TEST(MeridanChorus, OutOfRangeFeedbackAndModulationStayBounded)
{
    const struct
    {
        const char* name;
        int16_t feedback;
        int port; // control input driven, -1 none (2: delay, 4: depth)
        float value;
    } cases[] = {
        {"feedback word at its most", 32767, -1, 0.0f},
        {"depth driven 20 times over", kUnity, 4, 20.0f},
        {"depth driven negative", kUnity, 4, -20.0f},
        {"delay driven 20 times over", kUnity, 2, 20.0f},
        {"delay driven negative", kUnity, 2, -20.0f},
    };
    // A fixed seed repeats the same noise on each run. The generator is shared by the cases, so
    // each continues the sequence where the one before stopped.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        EffectFixture f(Kind::chorusFlanger, 12);
        f.record.values[8] = kUnity;
        f.record.values[9] = kUnity;
        f.record.values[10] = kUnity;
        // The largest word, 32767, is almost 2.0 on the 16384 scale, more than twice the 0.9 at
        // which the feedback has to be held.
        f.record.values[12] = c.feedback;
        f.record.values[17] = kUnity;
        f.record.values[18] = kZeroDb;
        f.init();
        f.feedAudio(0);
        // Port -1 has to be skipped, since control() would turn it into a huge array index.
        if (c.port >= 0)
            f.control(c.port, c.value);
        // 96000 samples, over two seconds, give a loop gain of 1 or more time to grow past the
        // limit. At 0.9 a loop adds up to at most 1 / (1 - 0.9) = 10 times its input.
        const std::vector<float> out = f.render(3000, [&](int) { return noise(random); });
        EXPECT_TRUE(audio_analysis::allFinite(out)) << c.name;
        EXPECT_LT(audio_analysis::peak(out), 200.0) << c.name;
    }
}

TEST(MeridanChorus, BypassGivesTheGainedDryInputs)
{
    EffectFixture f(Kind::chorusFlanger, 12);
    f.record.values[10] = 16384;
    f.record.values[17] = kUnity;
    f.record.values[18] = 16384; // +12 dB
    f.record.values[19] = 1;
    f.init();
    // The inputs get different amounts, 0.5 on the left and 1.0 on the right, so swapped or mixed
    // channels would show in the levels.
    f.feedAudio(0, 8192);
    f.feedAudio(1, kUnity);
    const std::vector<float> left = f.render(
        20, [](int n) { return sine(n, 500.0); }, 0);
    // 12 dB is a factor of about 3.98, so the left output peaks near 1.99 and the right near 3.98.
    const double g = std::pow(10.0, 12.0 / 20.0);
    for (size_t n = 0; n < left.size(); ++n)
        ASSERT_NEAR(left[n], g * 0.5 * sine(static_cast<int>(n), 500.0), 1e-4) << n;
    const float* right = f.out(1);
    // render() collected only the left output. The right one still holds its last block, whose
    // sample 31 is number 639 of the whole run.
    EXPECT_NEAR(right[31], g * sine(20 * 32 - 1, 500.0), 1e-4);
}

TEST(MeridanChorus, ResetClearsOnlyWhatWasWrittenAndLeavesNoEcho)
{
    EffectFixture f(Kind::chorusFlanger, 12);
    f.record.values[8] = 16384; // longest feedback delay
    f.record.values[12] = 16384;
    f.record.values[17] = kUnity;
    f.record.values[18] = kZeroDb;
    f.init();
    f.feedAudio(0);
    f.render(3, [](int n) { return sine(n, 100.0); });
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(chorusFilled(f.state, k), 3 * kBlockLength) << k;
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(chorusFilled(f.state, k), 0) << "mono leaves line " << k << " untouched";
    f.render(400, [](int n) { return sine(n, 100.0); });
    // 403 blocks, or 12896 samples, have been written by now. The count must stop at the line's
    // length, because it tells how much a reset has to clear.
    EXPECT_EQ(chorusFilled(f.state, 0), ChorusLines::kLength);

    resetModule(f.state, nullptr);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(chorusFilled(f.state, k), 0) << k;
    // The effect has to be set up again after the reset before it can be rendered.
    f.init();
    // With silence going in, anything left in a line would come out through the long feedback
    // delay. The check is for exactly 0.0, so even a trace of the old sine fails.
    const std::vector<float> after = f.render(400, [](int) { return 0.0f; });
    EXPECT_EQ(audio_analysis::peak(after), 0.0) << "no echo of the earlier voice";
}

TEST(MeridanRingModulator, OffsetPointTwoIsAPureRingModulation)
{
    EffectFixture f(Kind::ringModulator, 10);
    f.record.values[7] = 11468; // about 1200 Hz
    f.record.values[8] = 13107; // offset 0.2
    f.record.values[15] = kUnity;
    f.record.values[16] = kZeroDb;
    f.init();
    f.feedAudio(1);
    const std::vector<float> out = tail(f.render(600, [](int n) { return sine(n, 440.0); }), 16384);
    // Multiplying 440 Hz by a carrier near 1199.9 Hz leaves only their sum and difference; this is
    // the difference, 759.9 Hz. Any constant part in the carrier would let the 440 Hz input itself
    // through, which the check below limits to a hundredth of the sideband.
    const double sideband = audio_analysis::amplitudeAt(out, 1199.9 - 440.0);
    EXPECT_GT(sideband, 0.2);
    EXPECT_LT(audio_analysis::amplitudeAt(out, 440.0), 0.01 * sideband)
        << "no carrier-free input left";
    EXPECT_TRUE(audio_analysis::allFinite(out));
}

TEST(MeridanRingModulator, FrequencyModulationRaisesFourOctavesHeldAt3000)
{
    struct Case
    {
        int16_t frequency;
        float modulation;
        double expectedHz;
    };
    // Full modulation multiplies the frequency by 2^4 = 16, so 90 Hz becomes 1440 Hz. The third
    // case starts higher and would pass 3000 Hz, where it has to be held.
    for (const Case c :
         {Case{6553, 0.0f, 90.0}, Case{6553, 1.0f, 1440.0}, Case{8192, 1.0f, 3000.0}})
    {
        EffectFixture f(Kind::ringModulator, 10);
        f.record.values[7] = c.frequency;
        f.record.values[8] = 13107;
        f.record.values[15] = kUnity;
        f.record.values[16] = kZeroDb;
        f.init();
        f.feedAudio(1);
        f.control(3, c.modulation);
        // A constant input of 1.0 makes the output the carrier itself, so its pitch can be
        // measured directly.
        const std::vector<float> out = tail(f.render(800, [](int) { return 1.0f; }), 16384);
        const double hz =
            audio_analysis::estimatePitchHz(out.data(), out.size(), 44100.0, 40.0, 4000.0);
        EXPECT_LT(std::abs(audio_analysis::centsBetween(hz, c.expectedHz)), 15.0)
            << c.expectedHz << ": " << hz;
    }
}

namespace
{
void setEqual(EffectFixture& f, int16_t gain)
{
    // The bands' words are not evenly spaced, hence the tables. Words 17 to 20 are the exception
    // and follow the band number.
    const int16_t freq[4] = {4915, 6553, 9830, 13107};
    const int freqWords[4] = {7, 9, 12, 15};
    const int gainWords[4] = {8, 10, 13, 16};
    for (int b = 0; b < 4; ++b)
    {
        f.record.values[static_cast<size_t>(freqWords[b])] = freq[b];
        f.record.values[static_cast<size_t>(gainWords[b])] = gain;
        f.record.values[static_cast<size_t>(17 + b)] = 1;
    }
    f.record.values[11] = 8192;
    f.record.values[14] = 8192;
    f.record.values[21] = kUnity;
    f.record.values[23] = kZeroDb;
}
} // namespace

TEST(MeridanParamEq, HalfIsZeroDecibelsAndPassesTheSignalUnchanged)
{
    EXPECT_FLOAT_EQ(equaliserGainDb(0.5f), 0.0f);
    EXPECT_NEAR(equaliserGainDb(1.0f), 20.0f, 1e-5f);
    EXPECT_NEAR(equaliserGainDb(0.0f), -20.0f, 1e-5f);
    EffectFixture f(Kind::paramEq, 16);
    setEqual(f, 8192);
    f.init();
    f.feedAudio(0);
    std::mt19937 random(7);
    std::vector<float> input;
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int n = 0; n < 200 * kBlockLength; ++n)
        input.push_back(noise(random));
    const std::vector<float> out =
        f.render(200, [&](int n) { return input[static_cast<size_t>(n)]; });
    // ASSERT stops at the first wrong sample instead of reporting up to 6400 of them.
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR(out[n], input[n], 1e-5f) << n;
}

TEST(MeridanParamEq, APeakActsAtItsFrequencyAtEveryRate)
{
    // Peak 1 at 1000 Hz, +20 dB, Q 4; the other bands at 0 dB.
    struct Case
    {
        double rate;
    };
    for (const Case c : {Case{44100.0}, Case{88200.0}})
    {
        EffectFixture f(Kind::paramEq, 16, c.rate);
        // Has to come before the two words below, because it writes all four bands and would
        // overwrite the raised peak.
        setEqual(f, 8192);
        f.record.values[9] = 6554; // 1000 Hz
        f.record.values[10] = kUnity;
        f.init();
        f.feedAudio(0);
        auto gainAt = [&](double hz)
        {
            f.init();
            // The tone is quiet, so that even 20 dB up it reaches only 0.1. Of the 38400 samples
            // the first 22016 are dropped, and the gain is measured on the settled rest.
            const std::vector<float> out =
                tail(f.render(1200, [&](int n) { return 0.01 * sine(n, hz, c.rate); }), 16384);
            return 20.0 * std::log10(audio_analysis::amplitudeAt(out, hz, c.rate) / 0.01);
        };
        EXPECT_NEAR(gainAt(1000.0), 20.0, 0.3) << c.rate;
        // One octave up the gain must have fallen well below the peak. Coefficients worked out for
        // 44100 Hz but run at 88200 Hz would put the peak right here, at 2000 Hz.
        EXPECT_LT(gainAt(2000.0), 9.0) << c.rate;
    }
}

TEST(MeridanVoiceEffects, ExtremeSettingsStayBoundedAndFinite)
{
    // Peak bounds: the wet paths at their loudest (type 5's curve is cubic in its input).
    struct Case
    {
        // words holds pairs of word number and value. Pairs a case doesn't list are zero, so word
        // number 0 marks an unused pair and the loop below skips it, while a value of 0 is still
        // written.
        int kind, slot, words[10][2];
        bool stereo;
        double maxPeak;
    };
    const Case cases[] = {
        {Kind::distortion,
         14,
         {{7, kUnity}, {8, kUnity}, {9, 0}, {12, 1}, {14, kUnity}, {17, kUnity}},
         false,
         20.0},
        {Kind::distortion,
         14,
         {{7, kUnity}, {8, kUnity}, {9, 2}, {11, kUnity}, {14, kUnity}, {17, kUnity}},
         false,
         20.0},
        {Kind::distortion,
         14,
         {{7, kUnity}, {8, kUnity}, {9, 3}, {11, kUnity}, {14, kUnity}, {17, kUnity}},
         false,
         20.0},
        {Kind::distortion,
         14,
         {{7, kUnity}, {8, kUnity}, {9, 5}, {14, kUnity}, {17, kUnity}},
         false,
         1e5},
        {Kind::chorusFlanger,
         12,
         {{7, 3},
          {8, kUnity},
          {9, kUnity},
          {10, kUnity},
          {12, kUnity},
          {13, kUnity},
          {17, kUnity},
          {18, kUnity}},
         false,
         200.0},
        {Kind::chorusFlanger,
         12,
         {{8, 2000},
          {9, kUnity},
          {10, kUnity},
          {12, kUnity},
          {13, kUnity},
          {17, kUnity},
          {18, kUnity}},
         true,
         200.0},
        {Kind::chorusFlanger,
         12,
         {{8, 0}, {10, 0}, {12, kUnity}, {17, kUnity}, {18, kUnity}},
         true,
         200.0},
        {Kind::ringModulator, 10, {{7, kUnity}, {8, 0}, {15, kUnity}, {16, kUnity}}, false, 20.0},
        {Kind::paramEq,
         16,
         {{8, kUnity},
          {10, kUnity},
          {11, kUnity},
          {13, kUnity},
          {16, kUnity},
          {17, 1},
          {18, 1},
          {21, kUnity},
          {23, kUnity}},
         false,
         1000.0},
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case& c : cases)
    {
        EffectFixture f(c.kind, c.slot);
        for (const auto& w : c.words)
            if (w[0] != 0)
                f.record.values[static_cast<size_t>(w[0])] = static_cast<int16_t>(w[1]);
        f.init();
        // The ring modulator takes its audio on port 1, the other effects on port 0.
        f.feedAudio(c.kind == Kind::ringModulator ? 1 : 0);
        if (c.stereo)
            f.feedAudio(1);
        const std::vector<float> out = f.render(4000, [&](int) { return noise(random); });
        EXPECT_TRUE(audio_analysis::allFinite(out)) << c.kind;
        // Denormal numbers can slow floating-point work greatly, so a decaying loop must not leave
        // them in the output.
        EXPECT_FALSE(audio_analysis::hasDenormals(out)) << c.kind;
        EXPECT_LT(audio_analysis::peak(out), c.maxPeak) << c.kind;
        // Silence would pass all the checks above, so the last 44100 samples must still carry a
        // signal.
        EXPECT_GT(audio_analysis::rms(tail(out, 44100)), 1e-4) << c.kind;
    }
}

TEST(MeridanVoiceEffects, SettersReportRunningValuesAndUnits)
{
    struct Case
    {
        int kind, parameter;
        int16_t value;
        int16_t sync;
        float display;
        int unit;
    };
    const Case cases[] = {
        {Kind::chorusFlanger, 18, kZeroDb, 0, 0.0f, 0},
        {Kind::chorusFlanger, 8, kUnity, 0, 3500.0f, 5},
        {Kind::chorusFlanger, 9, 8192, 0, 0.7f, 1},
        {Kind::chorusFlanger, 9, 8192, 1, 2.0f, 3},
        {Kind::chorusFlanger, 12, kUnity, 0, 0.9f, 4},
        {Kind::chorusFlanger, 7, 3, 0, 3.0f, 7},
        {Kind::distortion, 17, 16384, 0, 12.0f, 0},
        {Kind::distortion, 9, 4, 0, 4.0f, 7},
        {Kind::distortion, 14, 8192, 0, 0.5f, 9},
        {Kind::distortion, 11, kUnity, 0, 5.0f, 4},
        {Kind::paramEq, 21, 8192, 0, 0.5f, 4}, // the plain fraction
    };
    for (const Case& c : cases)
    {
        ModuleRecord record;
        record.header.kind = static_cast<uint8_t>(c.kind);
        // Set before the setter runs, because word 16 decides how the chorus's parameter 9 is
        // reported: the same 8192 reads 0.7 in unit 1 without sync and 2.0 in unit 3 with it.
        record.values[16] = c.sync;
        // No case expects -1 for either result, so a setter that leaves one of them unwritten is
        // caught.
        float display = -1.0f;
        int unit = -1;
        setModuleParameter(record, c.parameter, c.value, display, unit);
        // The record keeps the raw word, and only the display value is converted: a feedback of
        // 16384 is stored as it is but reported as 0.9.
        EXPECT_EQ(record.values[static_cast<size_t>(c.parameter)], c.value);
        EXPECT_NEAR(display, c.display, 1e-4f) << c.kind << " " << c.parameter;
        EXPECT_EQ(unit, c.unit) << c.kind << " " << c.parameter;
    }
}
