// The part LFO and the LFO delay on their own, measured block by block: rates (free, synced,
// modulated and held), shapes, delay and fade-in (also after a retrigger), the delay
// envelope's stages; and, through the kernel, the LFO's display reports.

#include "engines/meridan/synth/LfoModules.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace meridan;

namespace
{
constexpr int kLfoSlot = 23;
constexpr int kDelaySlot = 29;
constexpr double kRate = 44100.0;
constexpr double kBlockMs = kBlockLength * 1000.0 / kRate;

int16_t q14(double x)
{
    return static_cast<int16_t>(static_cast<int32_t>(x * 16384.0));
}

// A module of one kind in its slot with fake sources: a gate and control values, each
// feeding one input through a connection of amount 1.
struct Fixture
{
    Fixture(int moduleKind, int slot, int inputs)
        : kind(moduleKind)
        , counts(static_cast<size_t>(inputs), 0)
    {
        context.buffers = &buffers;
        context.setSampleRate(kRate);
        context.tempo = 120.0f;
        record.header.kind = static_cast<uint8_t>(moduleKind);
        record.header.slot = static_cast<uint8_t>(slot);
        record.header.part = 1;
        record.values[3] = 8; // the fill value: the 13-point curves
        state.dsp = ModuleDsp{};
        gate.word = 0;
        gate.gateState = Gate::off;
        for (auto& v : values)
        {
            v.word = 0;
            v.value = 0.0f;
        }
    }
    void init() { initModule(state, kind, &record, 0, &context); }
    // Connects the gate (input `port`) or control value v (index) to an input; in port order.
    void connectGate(int port) { add(port, &gate); }
    void connectValue(int port, int index, float v)
    {
        values[static_cast<size_t>(index)].value = v;
        add(port, &values[static_cast<size_t>(index)]);
    }
    void add(int port, const ModulePort* source)
    {
        connections.push_back(packConnection(0, port, 0, 0, 20, 0, record.header.slot, 16384, 0));
        sources.push_back(source);
        ++counts[static_cast<size_t>(port)];
    }
    void process()
    {
        if (connections.empty())
            processModule(state, nullptr, nullptr, nullptr);
        else
            processModule(state, connections.data(), sources.data(), counts.data());
    }
    // Runs `blocks` blocks, returning output `port` after each.
    std::vector<float> run(int blocks, int port = 0)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            process();
            if (gate.gateState == Gate::rising)
                gate.gateState = Gate::held;
            else if (gate.gateState == Gate::falling)
                gate.gateState = Gate::off;
            out.push_back(state.ports[static_cast<size_t>(port)].value);
        }
        return out;
    }

    int kind;
    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    ModulePort gate;
    std::array<ModulePort, 4> values{};
    std::vector<ConnectionEntry> connections;
    std::vector<const ModulePort*> sources;
    std::vector<int> counts;
};

// An LFO with no delay worth speaking of (1 ms) and the shortest fade (0.5 ms), sine on
// output 0, free running.
struct LfoFixture : Fixture
{
    LfoFixture()
        : Fixture(Kind::lfo, kLfoSlot, 6)
    {
        record.values[13] = 0;     // delay 1 ms
        record.values[14] = 16384; // fade 0.5 ms
        record.values[15] = 1;
        record.values[16] = 2; // sine
        record.values[17] = -1;
        record.values[18] = -1;
    }
};

// Frequency of a block-rate series by its rising zero crossings (interpolated).
double seriesHz(const std::vector<float>& v)
{
    const double blockRate = kRate / kBlockLength;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            const double t = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) / ((last - first) / blockRate);
}
} // namespace

TEST(MeridanLfo, RatesFreeSyncedModulatedAndHeld)
{
    struct Case
    {
        const char* what;
        bool sync;
        double rate;
        float modulation; // 0: no connection on input 2
        double expectedHz;
        double seconds;
    };
    const Case cases[] = {
        {"sync 0.5 at 120 BPM (ratio 2)", true, 0.5, 0.0f, 4.0, 3.0},
        {"sync 0.2 at 120 BPM (ratio -5)", true, 0.2, 0.0f, 0.4, 12.0},
        {"sync 0.5 modulated by +1: x 256, held at 20 Hz", true, 0.5, 1.0f, 20.0, 2.0},
        {"free 0.5 (curve point 6)", false, 0.5, 0.0f, 1.12108, 6.0},
        {"free 0.5 modulated by +0.5: x 16", false, 0.5, 0.5f, 17.93728, 2.0},
        {"free 1.0 is the curve's end, held at 20 Hz", false, 1.0, 0.0f, 20.0, 2.0},
    };
    for (const Case& c : cases)
    {
        LfoFixture f;
        f.record.values[8] = q14(c.rate);
        f.record.values[11] = c.sync ? 1 : 0;
        if (c.modulation != 0.0f)
            f.connectValue(2, 0, c.modulation);
        f.init();
        const auto out = f.run(static_cast<int>(c.seconds * kRate / kBlockLength));
        EXPECT_NEAR(seriesHz(out), c.expectedHz, c.expectedHz * 0.002) << c.what;
        EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0, 0.01) << c.what;
    }
}

TEST(MeridanLfo, ShapesAndTheOutputsThatRepeatOrStayUntouched)
{
    struct Case
    {
        int shape0, shape1, shape2;
        float expected0, expected1, expected2; // after the first block (phase = one step)
    };
    // Sync 0.5 at 120 BPM: 4 Hz; phase after one block = 4 x 32 / 44100 of a cycle.
    const float p = static_cast<float>(4.0 * 32.0 / 44100.0);
    const float sine = std::sin(2.0f * static_cast<float>(M_PI) * p);
    const Case cases[] = {
        {2, 4, 0, sine, sine, 1.0f - 2.0f * p},
        {4, 1, 3, 0.0f, 1.0f, 4.0f * p}, // shape 4 on output 0 writes 0
        {1, -1, 4, 1.0f, 7.0f, 0.0f},    // -1 stays untouched; 4 after it repeats nothing
        {-1, -1, -1, 7.0f, 7.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        LfoFixture f;
        f.record.values[8] = q14(0.5);
        f.record.values[11] = 1;
        f.record.values[16] = static_cast<int16_t>(c.shape0);
        f.record.values[17] = static_cast<int16_t>(c.shape1);
        f.record.values[18] = static_cast<int16_t>(c.shape2);
        f.init();
        // Full level from the start, to read the shapes themselves: run past the fade.
        f.state.dsp.lfo.fade = 1.0f;
        f.state.dsp.lfo.started = 1;
        for (auto& port : f.state.ports)
            port.value = 7.0f;
        f.process();
        const float got[3] = {f.state.ports[0].value, f.state.ports[1].value,
                              f.state.ports[2].value};
        const float want[3] = {c.expected0, c.expected1, c.expected2};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 2e-3f) << c.shape0 << c.shape1 << c.shape2 << " out " << k;
    }
}

TEST(MeridanLfo, TriggerRestartsTheWaveUnlessFreeRunning)
{
    for (const int freeRunning : {0, 1})
    {
        LfoFixture f;
        f.record.values[8] = q14(0.5);
        f.record.values[11] = 1;
        f.record.values[15] = static_cast<int16_t>(freeRunning);
        f.record.values[16] = 0; // falling sawtooth: its value tells the phase
        f.connectGate(0);
        f.init();
        f.run(100);
        f.gate.gateState = Gate::rising;
        f.run(1);
        const float phaseFraction = static_cast<float>(f.state.dsp.lfo.phase) / 4294967296.0f;
        const float oneStep = static_cast<float>(4.0 * 32.0 / 44100.0);
        if (freeRunning == 0)
            EXPECT_NEAR(phaseFraction, oneStep, 1e-6f);
        else
            EXPECT_NEAR(phaseFraction, 101 * oneStep - std::floor(101 * oneStep), 1e-5f);
    }
}

// The fade level, read through a sample-and-hold output whose source is 2 (held value 1):
// output = fade x 1.
TEST(MeridanLfo, DelayAndFadeInIncludingTheirEdges)
{
    struct Case
    {
        const char* what;
        double delayX, fadeX;
        bool retrigger;
        double silentUntilMs; // fade 0 up to here (from init or the retrigger)
        double fullAtMs;      // fade 1 from here
    };
    // Curve set 8: delay 0.25 -> 45 ms, 5/12 -> 240 ms, 1/12 -> 5 ms; fade 1/3 -> 175 ms,
    // 0.25 -> 35 ms, 1 -> 0.5 ms.
    const Case cases[] = {
        {"first start: 45 ms delay, 175 ms linear rise", 0.25, 1.0 / 3.0, false, 45.0, 220.0},
        {"first start: the shortest fade is one block", 0.25, 1.0, false, 45.0, 45.0 + kBlockMs},
        {"retrigger, delay shorter than the fade: the fade ends 175 ms after the trigger",
         1.0 / 12.0, 1.0 / 3.0, true, 5.0, 175.0},
        {"retrigger, delay past the fade time: one block to full, never negative", 5.0 / 12.0, 0.25,
         true, 240.0, 240.0 + kBlockMs},
    };
    for (const Case& c : cases)
    {
        LfoFixture f;
        f.record.values[13] = q14(c.delayX);
        f.record.values[14] = q14(c.fadeX);
        f.record.values[16] = 5; // sample-and-hold
        f.connectGate(0);
        f.connectValue(5, 0, 2.0f);
        f.init();
        if (c.retrigger)
        {
            f.run(static_cast<int>(2000.0 / kBlockMs)); // started, faded in
            f.gate.gateState = Gate::rising;
        }
        const auto out = f.run(static_cast<int>((c.fullAtMs + 200.0) / kBlockMs));
        ASSERT_TRUE(audio_analysis::allFinite(out)) << c.what;
        double firstRise = -1.0, full = -1.0;
        float previous = 0.0f;
        for (size_t b = 0; b < out.size(); ++b)
        {
            EXPECT_GE(out[b], 0.0f) << c.what << " block " << b;
            EXPECT_LE(out[b], 1.0f) << c.what << " block " << b;
            EXPECT_GE(out[b], previous) << c.what << " block " << b; // never falls back
            previous = out[b];
            // Output of block b is the fade before block b's update, so block b shows time b.
            const double t = static_cast<double>(b) * kBlockMs;
            if (firstRise < 0.0 && out[b] > 0.0f)
                firstRise = t;
            if (full < 0.0 && out[b] >= 1.0f)
                full = t;
        }
        EXPECT_NEAR(firstRise, c.silentUntilMs + kBlockMs, 1.5 * kBlockMs) << c.what;
        EXPECT_NEAR(full, c.fullAtMs + kBlockMs, 2.5 * kBlockMs) << c.what;
    }
}

TEST(MeridanLfo, OutputsStayFiniteWithoutDenormals)
{
    LfoFixture f;
    f.record.values[8] = q14(0.3);
    f.record.values[16] = 0;
    f.record.values[17] = 3;
    f.record.values[18] = 5;
    f.connectGate(0);
    f.connectValue(2, 0, -40.0f); // far below the lowest rate: held at 0.001 Hz
    f.connectValue(5, 1, 1e-35f); // a tiny held value is flushed
    f.init();
    std::vector<float> all;
    for (int b = 0; b < 5000; ++b)
    {
        if (b % 700 == 0)
            f.gate.gateState = Gate::rising;
        f.run(1);
        for (int k = 0; k < 3; ++k)
            all.push_back(f.state.ports[static_cast<size_t>(k)].value);
    }
    EXPECT_TRUE(audio_analysis::allFinite(all));
    EXPECT_FALSE(audio_analysis::hasDenormals(all));
    EXPECT_DOUBLE_EQ(lfoRate(4.0, -40.0f), 0.001);
    EXPECT_DOUBLE_EQ(lfoRate(4.0, std::nanf("")), 0.001);
}

TEST(MeridanLfoDelay, DelayRiseHoldAndFall)
{
    struct Case
    {
        const char* what;
        double timeX;
        int release;
        double riseStartMs, fullMs; // first block above 0, first block at 1
        bool falls;                 // after a note-off
    };
    const Case cases[] = {
        // A delay value of 0 is the curve's first point, 0.1 ms: 0.033 ms of delay still
        // hold the trigger's block at 0; the 0.067 ms rise ends within the next block.
        {"0: waits 0.033 ms", 0.0, 1, kBlockMs, kBlockMs, true},
        // 0.5: 747 ms, split into 249 ms of delay and 498 ms of rise.
        {"0.5: 249 ms delay, 498 ms rise", 0.5, 1, 249.0, 747.0, true},
        {"release switch off: no fall", 0.0, 0, kBlockMs, kBlockMs, false},
    };
    for (const Case& c : cases)
    {
        Fixture f(Kind::lfoDelay, kDelaySlot, 2);
        f.record.values[7] = q14(c.timeX);
        f.record.values[8] = 16384; // fall 1000 ms
        f.record.values[10] = static_cast<int16_t>(c.release);
        f.connectValue(0, 0, 0.8f); // the value to scale
        f.connectGate(1);
        f.init();
        EXPECT_EQ(f.run(3)[2], 0.0f) << c.what << ": stage 0 before a trigger";
        f.gate.gateState = Gate::rising;
        const auto out = f.run(static_cast<int>((c.fullMs + 50.0) / kBlockMs));
        double rise = -1.0, full = -1.0;
        for (size_t b = 0; b < out.size(); ++b)
        {
            const double t = static_cast<double>(b) * kBlockMs;
            if (rise < 0.0 && out[b] > 0.0f)
                rise = t;
            if (full < 0.0 && out[b] >= 0.8f)
                full = t;
        }
        EXPECT_EQ(out[0], 0.0f) << c.what;
        EXPECT_NEAR(rise, c.riseStartMs, 1.5 * kBlockMs) << c.what;
        EXPECT_NEAR(full, c.fullMs, 2.5 * kBlockMs) << c.what;
        EXPECT_FLOAT_EQ(out.back(), 0.8f) << c.what;

        f.gate.gateState = Gate::falling;
        const auto fall = f.run(static_cast<int>(1100.0 / kBlockMs));
        if (c.falls)
        {
            const auto zero = std::find(fall.begin(), fall.end(), 0.0f) - fall.begin();
            EXPECT_NEAR(static_cast<double>(zero) * kBlockMs, 1000.0, 2.5 * kBlockMs) << c.what;
            EXPECT_NEAR(fall[static_cast<size_t>(500.0 / kBlockMs)], 0.4f, 0.01f) << c.what;
        }
        else
            EXPECT_FLOAT_EQ(fall.back(), 0.8f) << c.what;
    }
}

TEST(MeridanLfoDelay, WithoutATriggerTheOutputIsZero)
{
    Fixture f(Kind::lfoDelay, kDelaySlot, 2);
    f.connectValue(0, 0, 0.8f);
    f.init();
    f.state.ports[0].value = 5.0f;
    EXPECT_EQ(f.run(10).back(), 0.0f);
    EXPECT_NEAR(lfoDelayTimeMs(0.0f), 0.1f, 1e-6f);
    EXPECT_NEAR(lfoDelayTimeMs(1.0f), 11842.0f, 1e-3f);
}

namespace
{
struct ReportCounter : SoftwareKernelListener
{
    void moduleData(int target, int slot, int code, const uint8_t* data, int length) override
    {
        if (slot != kLfoSlot)
            return;
        ++reports;
        lastTarget = target;
        lastCode = code;
        if (length == 2)
            std::memcpy(&lastValue, data, sizeof lastValue);
    }
    void parameterDisplay(int, int, int, int, float) override {}
    int reports = 0;
    int lastTarget = -1, lastCode = -1;
    int16_t lastValue = -1;
};
} // namespace

TEST(MeridanLfo, ReportsItsValueEvery51Blocks)
{
    Meridan6Kernel kernel;
    kernel.prepare(kRate, kBlockLength);
    ASSERT_EQ(kernel.initialise(), 0);
    MeridanKernelProgram program(kernel);
    program.initialise();
    ReportCounter counter;
    kernel.addListener(7, &counter);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    kernel.processBlock(2, ch, kBlockLength); // applies the default program, builds part 0
    kernel.dispatchKernelMessages();
    counter.reports = 0;
    const int start = 0;
    for (int b = start; b < 51 * 10; ++b)
    {
        kernel.processBlock(2, ch, kBlockLength);
        kernel.dispatchKernelMessages();
    }
    kernel.removeListener(7);
    EXPECT_EQ(counter.reports, 10);
    EXPECT_EQ(counter.lastTarget, 1); // part 0
    EXPECT_EQ(counter.lastCode, 0);
    // The default LFO plays its falling sawtooth; (v + 1) / 2 in Q14 lies in 0 .. 16384.
    EXPECT_GE(counter.lastValue, 0);
    EXPECT_LE(counter.lastValue, 16384);
}

TEST(MeridanLfo, SettingsFromTheProgramMirrorReachThePartLfo)
{
    struct Case
    {
        const char* what;
        int16_t sync;
        double rate;
        double expectedHz;
    };
    const Case cases[] = {
        {"sync 0.5 at 120 BPM", 1, 0.5, 4.0},
        // Free: the record's word 3 (8, from the default record) selects the 13-point curve.
        {"free 0.5 through the 13-point curve", 0, 0.5, 1.12108},
    };
    for (const Case& c : cases)
    {
        Meridan6Kernel kernel;
        kernel.prepare(kRate, kBlockLength);
        ASSERT_EQ(kernel.initialise(), 0);
        MeridanKernelProgram program(kernel);
        program.initialise();
        program.setParameter(-1, kLfoSlot, 1, 16, 2); // output 0: sine
        program.setParameter(-1, kLfoSlot, 1, 11, c.sync);
        program.setParameter(-1, kLfoSlot, 1, 8, q14(c.rate));
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        kernel.processBlock(2, ch, kBlockLength);
        kernel.drainMessages();
        const PartProgram& part = kernel.part(0);
        const int position = part.manager.positionOf[kLfoSlot];
        ASSERT_GE(position, 0) << c.what;
        const ModuleState* lfo = part.states[static_cast<size_t>(position)];
        ASSERT_NE(lfo, nullptr) << c.what;
        std::vector<float> out;
        for (int b = 0; b < static_cast<int>(6.0 * kRate / kBlockLength); ++b)
        {
            kernel.processBlock(2, ch, kBlockLength);
            out.push_back(lfo->ports[0].value);
        }
        EXPECT_NEAR(seriesHz(out), c.expectedHz, c.expectedHz * 0.002) << c.what;
    }
}
