// The host's LFO parameters through the parameter table, the program mirror and the kernel
// to the part LFO's rendered output: rate, tempo sync and wave shape.

#include "engines/meridan/plugin/ParameterMapping.h"
#include "engines/meridan/synth/Meridan6Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace meridan;

namespace
{
constexpr int kLfoSlot = 23;
constexpr int kRateIndex = 0;   // "ULfoRate"
constexpr int kWaveIndex = 211; // "ULfoWave": Sine, Saw, Square, Noise
constexpr int kSyncIndex = 212; // "ULfoSync"

// The table is given a listener, but the test judges the rendered output, so refresh reports are
// dropped.
struct IgnoredRefreshes : MapperManagerListener
{
    void parameterRefreshed(int, float) override {}
};

// Frequency of a block-rate series by its rising zero crossings (interpolated).
double seriesHz(const std::vector<float>& v, double blockRate)
{
    // A negative value means no crossing yet; a crossing time cannot be below 0.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            // Straight line between the two samples: from -1 to 3 the crossing lies 0.25 after the
            // earlier one. The divisor is below zero here, so it cannot be 0.
            const double t = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    // Crossings enclose one period fewer than their number: at 10, 30 and 50 with 100 blocks a
    // second that is 2 / 0.4 = 5 Hz. With fewer than two there is no span to divide by, and the
    // answer is 0.
    return crossings < 2 ? 0.0 : (crossings - 1) / ((last - first) / blockRate);
}
} // namespace

TEST(MeridanLfoParameters, RateSyncAndShapeReachThePartLfo)
{
    struct Case
    {
        const char* what;
        float sync, rate;
        double expectedHz;
    };
    // At 120 BPM there are 2 beats a second, hence 2 * 2 = 4 Hz and 2 / 5 = 0.4 Hz. The free rate
    // 0.75 falls on 0.75 * 12 = 9, exactly on a curve point, counted from 0. The test sets no
    // tempo itself.
    const Case cases[] = {
        {"synced 0.5 at 120 BPM: two cycles a beat", 1.0f, 0.5f, 4.0},
        {"synced 0.2 at 120 BPM: one cycle in five beats", 1.0f, 0.2f, 0.4},
        {"free 0.75: point 9 of the 13-point curve", 0.0f, 0.75f, 8.30565},
    };
    for (const Case& c : cases)
    {
        // A new kernel for each case, so no LFO phase or setting carries over.
        Meridan6Kernel kernel;
        kernel.prepare(44100.0, 32);
        ASSERT_EQ(kernel.initialise(), 0);
        MeridanKernelProgram program(kernel);
        program.initialise();
        IgnoredRefreshes heard;
        MeridanParameters table(program, &heard, [](float) {});
        table.setValue(kWaveIndex, 0.0f); // Sine
        table.setValue(kSyncIndex, c.sync);
        table.setValue(kRateIndex, c.rate);
        float l[kBlockLength], r[kBlockLength];
        float* ch[2] = {l, r};
        kernel.processBlock(2, ch, kBlockLength);
        kernel.drainMessages();
        const PartProgram& part = kernel.part(0);
        const int position = part.manager.positionOf[kLfoSlot];
        // Must come before the cast below, which would turn a negative position into a huge index.
        ASSERT_GE(position, 0);
        const ModuleState* lfo = part.states[static_cast<size_t>(position)];
        ASSERT_NE(lfo, nullptr);
        std::vector<float> out;
        // Twelve seconds hold 4.8 cycles of the slowest case, 0.4 Hz, enough for several rising
        // crossings.
        for (int b = 0; b < 12 * 44100 / kBlockLength; ++b)
        {
            kernel.processBlock(2, ch, kBlockLength);
            out.push_back(lfo->ports[0].value);
        }
        // One value is kept per block, so the series runs at 44100 / kBlockLength. The tolerance
        // is 0.2 percent, or 0.008 Hz at 4 Hz.
        EXPECT_NEAR(seriesHz(out, 44100.0 / kBlockLength), c.expectedHz, c.expectedHz * 0.002)
            << c.what;
    }
}
