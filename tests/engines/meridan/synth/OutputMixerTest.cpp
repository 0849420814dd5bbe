// The global section: part buses through the output mixer and the pass-through effect
// slots to the output pair; the part mixer's enable bits and key ranges.

#include "engines/meridan/synth/KernelMessages.h"
#include "engines/meridan/synth/Meridan6Kernel.h"
#include "engines/meridan/synth/ModuleRuntime.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace meridan;

namespace
{
// Drives the kernel's global section by messages, as a host program would, and compares what
// reaches the left output. A test loads a mixer record first, then mix() writes known signals into
// the part buses, runs the global section and copies the result. The signals have to be written
// before each run, and the levels stay in the kernel until the next record replaces them. The part
// mixer test checks kernel state instead of sound, and the last test runs a single pass-through
// module without a kernel.
class MeridanGlobalSection : public ::testing::Test
{
protected:
    MeridanGlobalSection()
    {
        kernel->prepare(44100.0, 32);
        EXPECT_EQ(kernel->initialise(), 0);
    }

    // Record words 7-28 of the output mixer, the rest 0.
    void loadMixer(const std::array<float, 22>& v)
    {
        std::array<int16_t, 25> values{}; // words 4-28
        // v[0] goes to index 3, which is record word 7, and v[21] to index 24, word 28. Words 4 to
        // 6 stay 0.
        for (int i = 0; i < 22; ++i)
            values[static_cast<size_t>(i + 3)] = toQ14(v[static_cast<size_t>(i)]);
        KernelMessagePresetChunk m(25, 0, Slot::outputMixer, values.data());
        ASSERT_EQ(kernel->executeCommands(m.words(), m.length(), m.capacity() * 2), 0);
    }

    // Fills the part buses, runs the global section and answers the output's left channel.
    std::array<float, kBlockLength> mix()
    {
        ModuleState* buses = kernel->globalState(Slot::partBuses);
        // Ports 0 and 1 are the first part's bus and carry a ramp, which would reveal shifted
        // samples; ports 2 and 3 are the second part's and hold a constant of opposite sign, so
        // the two shares can be told apart in the sum.
        for (int port = 0; port < 4; ++port)
        {
            float* s = portSamples(buses->ports[static_cast<size_t>(port)]);
            for (int i = 0; i < kBlockLength; ++i)
                s[i] = port < 2 ? 0.01f * static_cast<float>(i + 1) : -0.25f;
        }
        kernel->mixGlobals();
        std::array<float, kBlockLength> out{};
        std::copy(kernel->outputLeft(), kernel->outputLeft() + kBlockLength, out.begin());
        return out;
    }

    // Created before the constructor body runs, which already uses it. GoogleTest builds a new
    // fixture for each test, so no settings carry over between tests.
    std::unique_ptr<Meridan6Kernel> kernel = std::make_unique<Meridan6Kernel>();
};

// Must stay equal to the ramp that mix() writes, as must kBus1 to its constant; the expected
// outputs are computed from these two.
float bus0(int i)
{
    return 0.01f * static_cast<float>(i + 1);
}
constexpr float kBus1 = -0.25f;
} // namespace

TEST_F(MeridanGlobalSection, OutputLevelsAndMaster)
{
    struct Case
    {
        const char* name;
        std::array<float, 22> values;
        // In the default program, level, send 1, return 1 and output c are 1 and the master is
        // 0.5, so both buses get 0.5 and sample 0 is 0.005 - 0.125 = -0.12. With a and b at 0.5
        // each, the two halves add up to 1.
        float part0, part1; // gains of the two buses in the output
    };
    // pair 0: level, sends 1-3; pair 1 ...; returns 1, 2; outputs a, b, c; master.
    const Case cases[] = {
        {"kind defaults", Meridan6Kernel::OutputMixerValues{}.values, 1.0f, 0.0f},
        {"default program",
         {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0.5f},
         0.5f,
         0.5f},
        {"a and b add up",
         {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f, 0, 1},
         1.0f,
         0.0f},
        {"no output level",
         {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1},
         0.0f,
         0.0f},
        {"balance to the lower part",
         {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1},
         0.0f,
         1.0f},
        {"send 3 only: after effect 2, not heard",
         {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1},
         0.0f,
         0.0f},
    };
    for (const auto& c : cases)
    {
        loadMixer(c.values);
        const auto out = mix();
        for (int i = 0; i < kBlockLength; ++i)
            ASSERT_NEAR(out[static_cast<size_t>(i)], bus0(i) * c.part0 + kBus1 * c.part1, 1e-6f)
                << c.name << " sample " << i;
    }
}

TEST_F(MeridanGlobalSection, ExhaustedEffectPoolLeavesTheSlotEmptyAndSilent)
{
    // Level, send 1, output c and master are all 1, so the silence expected at the end cannot come
    // from a closed level.
    loadMixer({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1});
    ModulePoolBase* delays = kernel->modulePools().pool(kindPool(Kind::stereoDelay));
    // Takes every delay left in the kernel's own pool. This has to come before the chunk below,
    // whose loading asks for one.
    while (delays->allocate() != nullptr)
    {
    }
    std::array<int16_t, 36> values{}; // words 4-39 of the effect slot
    // Word 11 names the module to put inside the slot; the array starts at word 4, hence index 7.
    values[11 - 4] = commandWord(Kind::stereoDelay, 0);
    KernelMessagePresetChunk m(36, 0, Slot::effect1, values.data());
    kernel->executeCommands(m.words(), m.length(), m.capacity() * 2);
    EXPECT_EQ(kernel->globalState(Slot::effect1)->inner, nullptr);
    // The record keeps the requested kind even though no module was created, so a kind in the
    // record does not imply that inner is set.
    EXPECT_EQ(kernel->globalRecord(Slot::effect1).innerKind, Kind::stereoDelay);
    for (float v : mix())
        EXPECT_EQ(v, 0.0f);
}

TEST_F(MeridanGlobalSection, PartMixerEnablesPartsAndSetsKeyRanges)
{
    std::array<int16_t, 43> values{}; // words 4-46
    const int f = 7;                  // part 0's block
    // Word 7 enables the part, and words 15 and 16 are its lowest and highest key, at indices 3,
    // 11 and 12. Part 1's block stays 0, which leaves it disabled.
    values[f - 4] = 1;
    values[f + 8 - 4] = 36;
    values[f + 9 - 4] = 96;
    KernelMessagePresetChunk m(43, 0, Slot::partMixer, values.data());
    kernel->executeCommands(m.words(), m.length(), m.capacity() * 2);
    EXPECT_TRUE(kernel->isPartEnabled(0));
    EXPECT_FALSE(kernel->isPartEnabled(1));
    EXPECT_EQ(kernel->part(0).lowKey, 36);
    EXPECT_EQ(kernel->part(0).highKey, 96);

    // Sent after the mixer record, because the build goes by the enable bits that record has set.
    const int16_t build[] = {commandWord(0, Opcode::buildParts), 0};
    kernel->executeCommands(build, 2);
    EXPECT_TRUE(kernel->part(0).built);
    EXPECT_FALSE(kernel->part(1).built) << "only enabled parts are built";
}

TEST(MeridanNoEffect, OnlyConnectedInputsReachTheirPorts)
{
    KernelContext context;
    SignalBufferPool pool;
    context.buffers = &pool;
    ModuleState state;
    initModule(state, Kind::noEffect, nullptr, 1, &context);
    // Both outputs start at 7, a value the source's 0.5 cannot produce, so a port left alone
    // differs from one that was copied to or cleared.
    for (int p = 0; p < 2; ++p)
    {
        acquireBuffer(state.ports[static_cast<size_t>(p)]);
        std::fill(portSamples(state.ports[static_cast<size_t>(p)]),
                  portSamples(state.ports[static_cast<size_t>(p)]) + kBlockLength, 7.0f);
    }
    ModulePort source;
    initSignalPort(source, &pool);
    acquireBuffer(source);
    std::fill(portSamples(source), portSamples(source) + kBlockLength, 0.5f);

    // Output 0 of slot 34 feeds input 1 of slot 35; the amount 16384 is 1.0 in Q14, so 0.5 arrives
    // unchanged.
    const ConnectionEntry connection = packConnection(0, 1, 0, 0, 34, 0, 35, 16384, 0);
    const ModulePort* sources[] = {&source};
    // Connections per input: none for input 0, one for input 1, and the remaining entries are
    // zero-initialised.
    const int counts[10] = {0, 1};
    processModule(state, &connection, sources, counts);
    EXPECT_EQ(portSamples(state.ports[0])[5], 7.0f) << "input 0 unconnected: kept";
    EXPECT_EQ(portSamples(state.ports[1])[5], 0.5f);
}
