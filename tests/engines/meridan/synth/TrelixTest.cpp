// The Trelix on its own and in the default program: its turned point and outputs, the
// restart at a note-on, LFO 3's rate modulation, and its display report every 55 blocks.

#include "engines/meridan/synth/Trelix.h"
#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/KernelProgram.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleRuntime.h"
#include "engines/meridan/synth/PhaserWaveTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace meridan;

namespace
{
// The fixture's record, its connections and the listener's filter all use this slot. It has to
// stay the slot the default program gives the module, or the listener test counts nothing.
constexpr int kTrelixSlot = 25;

// Runs one module without a kernel or a program. Context and source list point at the fixture's
// own members, so a copied fixture would still refer to the original's buffers and ports.
struct TrelixFixture
{
    TrelixFixture()
    {
        context.buffers = &buffers;
        context.setSampleRate(44100.0);
        record.header.kind = Kind::trelix;
        record.header.slot = kTrelixSlot;
        record.header.group = kGroupPart;
        record.header.part = 1;
        state.dsp = ModuleDsp{};
        gate.word = 0;
        gate.gateState = Gate::off;
        m3.word = 0;
        m3.value = 0.0f;
        connections[0] = packConnection(0, 0, 0, 0, 20, 0, kTrelixSlot, 16384, 0);
        connections[1] = packConnection(0, 3, 0, 0, 23, 0, kTrelixSlot, 16384, 0);
    }
    // Tests fill in the record's values and the context before this call; the gate may still
    // change between blocks.
    void init() { initModule(state, Kind::trelix, &record, 0, &context); }
    void block() { processModule(state, connections, sources, counts); }
    float out(int port) const { return state.ports[static_cast<size_t>(port)].value; }
    uint32_t phase(int lfo) const { return state.dsp.trelix.phase[lfo]; }

    SignalBufferPool buffers;
    KernelContext context;
    ModuleRecord record;
    ModuleState state;
    ModulePort gate, m3;
    // Sources and connections share one order, and counts deals them out per input: one to input 0
    // (gate), none to 1 and 2, one to input 3 (m3). A new connection needs a matching change in
    // all three.
    const ModulePort* sources[2] = {&gate, &m3};
    ConnectionEntry connections[2] = {};
    int counts[5] = {1, 0, 0, 1, 0};
};

struct TrelixReport
{
    std::vector<uint8_t> bytes;
    // Reads the i-th 32-bit value after the 8-byte header, using memcpy because the bytes carry no
    // alignment guarantee. There is no bounds check: an 88-byte report holds indices 0 to 19, so
    // check the size first.
    int32_t value(int i) const
    {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + 8 + 4 * i, 4);
        return v;
    }
};

// Publishes before draining, so that what the last blocks wrote is included. The bytes are copied
// out and remain usable after the callback returns.
std::vector<TrelixReport> drainReports(Meridan6Kernel& kernel)
{
    std::vector<TrelixReport> reports;
    kernel.reportArea().publish();
    kernel.reportArea().drain(
        [&](const uint8_t* p, int size)
        { reports.push_back(TrelixReport{std::vector<uint8_t>(p, p + size)}); });
    return reports;
}
} // namespace

TEST(MeridanTrelix, RateCurveAndSyncRatio)
{
    EXPECT_EQ(CTrelix::rateHz(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(CTrelix::rateHz(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(CTrelix::rateHz(1.0f), 50.0f);
    EXPECT_EQ(CTrelix::syncRatioOf(0.0f), 0);
    // An input just above zero already gives -8, so 0 is a separate case and not the bottom of the
    // ratio scale.
    EXPECT_EQ(CTrelix::syncRatioOf(0.01f), -8);
    EXPECT_EQ(CTrelix::syncRatioOf(0.4375f), 1);
}

// The turned point for rotation settings with LFO 3 standing at 0 (a sine at phase 0):
// rotation 0 turns by pi, 0.5 by about 2 pi, 0.25 by about 3 pi / 2.
TEST(MeridanTrelix, RotationTurnsThePoint)
{
    struct Case
    {
        int16_t rotation;
        int16_t wave1, wave2;
        int16_t rate1, rate2;
        // turned X = a x1 + b x2, turned Y = c x1 + d x2
        float a, b, c, d;
    };
    // The angle is pi + 2 pi * rotation / 16384. For 4096 that is 3 pi / 2, with cosine 0 and sine
    // -1, so X = x2 and Y = -x1, which is the last row.
    const Case cases[] = {
        {0, Wave::risingSaw, Wave::square, 0, 0, -1, 0, 0, -1},
        {0, Wave::sine, Wave::triangle, 8192, 9830, -1, 0, 0, -1},
        {0, Wave::square, Wave::risingSaw, 11468, 4096, -1, 0, 0, -1},
        {8192, Wave::sine, Wave::risingSaw, 8192, 9830, 1, 0, 0, 1},
        {4096, Wave::triangle, Wave::sine, 9830, 8192, 0, 1, -1, 0},
    };
    for (const Case& k : cases)
    {
        TrelixFixture f;
        f.record.values[8] = k.wave1;
        f.record.values[9] = k.wave2;
        f.record.values[10] = Wave::sine;
        f.record.values[11] = k.rate1;
        f.record.values[12] = k.rate2;
        f.record.values[20] = k.rotation;
        f.init();
        // Seeded the wrong way round, so the first x1 replaces both bounds.
        float lowest = 1.0f, highest = -1.0f;
        for (int b = 0; b < 2000; ++b)
        {
            f.block();
            const float x1 = f.out(0), x2 = f.out(1);
            // LFO 3 has rate 0 and must hold exactly 0, since the expected matrices assume it adds
            // nothing to the rotation.
            ASSERT_EQ(f.out(2), 0.0f);
            ASSERT_NEAR(f.out(4), k.a * x1 + k.b * x2, 1e-3) << b;
            ASSERT_NEAR(f.out(5), k.c * x1 + k.d * x2, 1e-3) << b;
            // The mean of all three LFOs; x3 is 0 here, so only two terms appear while the divisor
            // stays 3.
            ASSERT_NEAR(f.out(3), (x1 + x2) / 3.0f, 1e-6);
            ASSERT_NEAR(f.out(6), (f.out(4) + f.out(5)) / 2.0f, 1e-6);
            lowest = std::min(lowest, x1);
            highest = std::max(highest, x1);
        }
        // At rate 0 x1 stands still, so a range check would fail there.
        if (k.rate1 != 0)
        {
            EXPECT_GT(highest - lowest, 1.5f); // LFO 1 ran through its wave
        }
    }
}

TEST(MeridanTrelix, RatesStandStillAtZeroAndLfoThreeFollowsItsModulation)
{
    struct Case
    {
        int16_t rateWord;
        int16_t sync;
        float m3;
        double expectedHz; // of LFO 3
    };
    // A rate word of 8192 is 0.5, or 1 Hz. Modulation multiplies it by 2^(8 * m3): 0.5 gives 16
    // Hz, -1 gives 1/256 Hz. The word 7168 is 0.4375, sync ratio 1, expected at 2 Hz with the
    // fixture's context. A zero word stays stopped with sync on or off.
    const Case cases[] = {
        {0, 0, 0.0f, 0.0},     {0, 1, 0.0f, 0.0},           {8192, 0, 0.0f, 1.0},
        {8192, 0, 0.5f, 16.0}, {8192, 0, -1.0f, 1.0 / 256}, {7168, 1, 0.0f, 2.0},
    };
    for (const Case& c : cases)
    {
        TrelixFixture f;
        f.record.values[10] = Wave::sine;
        f.record.values[13] = c.rateWord;
        f.record.values[21] = c.sync;
        f.m3.value = c.m3;
        f.init();
        f.block();
        const uint32_t before = f.phase(2);
        const int blocks = 1000;
        for (int b = 0; b < blocks; ++b)
            f.block();
        // Unsigned subtraction stays right when the phase wraps past 2^32; dividing by 2^32 turns
        // it into cycles.
        const double cycles = static_cast<uint32_t>(f.phase(2) - before) / 4294967296.0;
        const double seconds = blocks * kBlockLength / 44100.0;
        // Only the fraction of a cycle is left in the phase: compare per-block steps.
        const double step = cycles / blocks;
        // Expected total cycles must not fall close to a whole number: fmod could then give almost
        // 1 against a measured 0, a difference of about 1/1000 per block and far over the
        // tolerance.
        const double expectedStep = std::fmod(c.expectedHz * seconds, 1.0) / blocks;
        EXPECT_NEAR(step, expectedStep, 1e-6) << c.rateWord << " " << c.m3;
        if (c.expectedHz == 0.0)
        {
            EXPECT_EQ(f.out(2), 0.0f); // a sine at phase 0 stays there
        }
    }
}

TEST(MeridanTrelix, NoteOnRestartsTheLfosUnlessTheyRunFree)
{
    for (const int16_t freeRun : {int16_t{0}, int16_t{1}})
    {
        TrelixFixture f;
        // Equal rates let the step measured on LFO 1 serve for all three.
        f.record.values[11] = f.record.values[12] = f.record.values[13] = 11468;
        f.record.values[22] = freeRun;
        f.init();
        for (int b = 0; b < 100; ++b)
            f.block();
        const uint32_t before = f.phase(0);
        f.block();
        const uint32_t step = f.phase(0) - before;
        ASSERT_GT(step, 0u);
        // Nothing in the fixture resets the gate, so it would still read as rising in any further
        // block.
        f.gate.gateState = Gate::rising;
        f.block();
        for (int k = 0; k < 3; ++k)
        {
            // Restarted: the note-on block's step from phase 0; else one step further.
            EXPECT_EQ(f.phase(k), freeRun != 0 ? before + 2 * step : step) << freeRun << k;
        }
    }
}

TEST(MeridanTrelix, ReportsFivePointsEveryFiftyFiveBlocks)
{
    Meridan6Kernel kernel; // receives the reports; renders nothing here
    TrelixFixture f;
    f.context.kernel = &kernel;
    f.record.values[8] = Wave::risingSaw; // x1 = -1 at phase 0
    f.record.values[9] = Wave::square;    // x2 = +1
    f.record.values[10] = Wave::sine;     // x3 = 0: turned point (1, -1)
    f.init();
    // Empties the area first, so that only reports from the blocks below are counted.
    drainReports(kernel);
    std::vector<TrelixReport> reports;
    int blocks = 0;
    // The block count carries on across these stops: 54 blocks give 0 reports, 55 and 109 give 1,
    // 110 gives 2 and 550 gives 10.
    for (const int until : {54, 55, 109, 110, 550})
    {
        for (; blocks < until; ++blocks)
        {
            f.block();
            for (TrelixReport& r : drainReports(kernel))
                reports.push_back(r);
        }
        EXPECT_EQ(static_cast<int>(reports.size()), until / 55) << until;
    }
    ASSERT_FALSE(reports.empty());
    const TrelixReport& r = reports.front();
    ASSERT_EQ(r.bytes.size(), 88u);
    EXPECT_EQ(r.bytes[0], 37);
    EXPECT_EQ(r.bytes[1], 1);  // part 0 + 1
    EXPECT_EQ(r.bytes[2], 1);  // part group
    EXPECT_EQ(r.bytes[3], 42); // kind
    EXPECT_EQ(r.bytes[4], 0);  // instance
    // The payload length, low byte first: 5 points of 4 values of 4 bytes make 80, and the 8-byte
    // header brings the message to 88.
    EXPECT_EQ(r.bytes[6] | (r.bytes[7] << 8), 80);
    for (int p = 0; p < 5; ++p)
    {
        // Coordinates are sent as 0.5 + 0.35 * x, scaled by 16384 and truncated: X = 1 gives
        // 13926, Y = -1 gives 2457.
        EXPECT_EQ(r.value(4 * p), static_cast<int32_t>((0.5f + 0.35f) * 16384)) << p;
        EXPECT_EQ(r.value(4 * p + 1), static_cast<int32_t>((0.5f - 0.35f) * 16384)) << p;
        // Cosine and sine are mapped from -1..1 to 0..16384, so -1 becomes 0 and 0 becomes 8192.
        EXPECT_EQ(r.value(4 * p + 2), 0) << p;         // cos pi
        EXPECT_NEAR(r.value(4 * p + 3), 8192, 1) << p; // sin pi
    }

    // A full report area drops the report; the next one goes through once there is room.
    while (uint8_t* filler = kernel.allocateHostMessage(64))
        filler[0] = 0;
    // A report went out at block 550, so the next falls due on the last of these 55 blocks, while
    // the fillers still occupy the area.
    for (int b = 0; b < 55; ++b)
        f.block();
    kernel.reportArea().publish();
    int dropped = 0;
    // Fillers start with 0 and reports with 37, so this counts reports alone.
    kernel.reportArea().drain([&](const uint8_t* p, int) { dropped += p[0] == 37 ? 1 : 0; });
    EXPECT_EQ(dropped, 0);
    for (int b = 0; b < 55; ++b)
        f.block();
    // Exactly one: a dropped report sent late on top of the regular one would make it two.
    EXPECT_EQ(drainReports(kernel).size(), 1u);
}

namespace
{
struct SlotReports : SoftwareKernelListener
{
    int trelix = 0;
    void moduleData(int target, int slot, int, const uint8_t*, int length) override
    {
        // Length 80 is the payload without its header, and target 1 is the part byte seen in the
        // raw report.
        if (target == 1 && slot == kTrelixSlot && length == 80)
            ++trelix;
    }
    void parameterDisplay(int, int, int, int, float) override {}
};
} // namespace

TEST(MeridanTrelix, DefaultProgramReportsReachTheListener)
{
    Meridan6Kernel kernel;
    kernel.prepare(44100.0, 32);
    ASSERT_EQ(kernel.initialise(), 0);
    MeridanKernelProgram program{kernel};
    program.initialise();
    SlotReports listener;
    kernel.addListener(7, &listener);
    float l[kBlockLength], r[kBlockLength];
    float* ch[2] = {l, r};
    for (int b = 0; b < 1100; ++b)
    {
        // Each pass renders one block and then delivers its messages on the same thread; 1100 / 55
        // gives at most 20 reports.
        kernel.processBlock(2, ch, kBlockLength);
        kernel.drainMessages();
        kernel.dispatchKernelMessages();
    }
    // Part 0 is built within the first blocks, so one report may still be under way.
    EXPECT_GE(listener.trelix, 19);
    EXPECT_LE(listener.trelix, 20);
    // The listener is declared after the kernel and destroyed before it, so it is removed while
    // still alive.
    kernel.removeListener(7);
}

TEST(MeridanTrelix, ParameterDisplays)
{
    struct Case
    {
        int parameter;
        int16_t value;
        int16_t sync;
        float display;
        int unit;
    };
    // Words scale by 16384: for parameter 20, 4096 is a quarter turn, shown as 90. Parameter 12
    // shows Hz without sync (8192 as 1) and the ratio with it (7168 as 1), under different units.
    const Case cases[] = {
        {8, 3, 0, 3.0f, 7},  {12, 8192, 0, 1.0f, 1},   {12, 7168, 1, 1.0f, 3},
        {13, 0, 1, 0.0f, 3}, {20, 4096, 0, 90.0f, 10}, {21, 1, 1, 1.0f, 5},
        {22, 1, 0, 1.0f, 8}, {18, 8192, 0, 0.5f, 5},
    };
    for (const Case& c : cases)
    {
        ModuleRecord record;
        record.header.kind = Kind::trelix;
        // Sync is set before the call because the display of a rate depends on it.
        record.values[21] = c.sync;
        // No case expects -1, so a call that leaves display or unit unwritten fails.
        float display = -1.0f;
        int unit = -1;
        setModuleParameter(record, c.parameter, c.value, display, unit);
        EXPECT_EQ(record.values[static_cast<size_t>(c.parameter)], c.value);
        EXPECT_FLOAT_EQ(display, c.display) << c.parameter;
        EXPECT_EQ(unit, c.unit) << c.parameter;
    }
}
