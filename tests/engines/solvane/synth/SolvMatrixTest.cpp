/*
 * Tests the modulation routing of the synth core: which cords the panel commands plug in, and what
 * values then arrive. The fixture's helpers fill the shared record and send a command; the tests
 * read the result back from the slots of a destination, the modulation lines or the modulation
 * depth. The last test leaves the core out and drives a set of cord inputs by hand.
 */
#include "tests/engines/solvane/synth/SolvCoreFixture.h"

namespace solvane_test
{

using solvane::solvCore;

namespace
{
// Any slot of the destination counts, so a test does not depend on the order in which cords were
// plugged.
bool hasCord(const solvCore& core, int voice, int source, int destination)
{
    for (int i = 0; i < solvCore::slotsOf(destination); ++i)
        if (core.slotSource(voice, destination, i) == source)
            return true;
    return false;
}
} // namespace

class SolvMatrixTest : public SolvCoreTest
{
protected:
    void switches(int voice, float mix, int oscMod, int filterMod, int keyboard)
    {
        record.voice = voice;
        record.modulationMix = mix;
        record.oscillatorModulation = oscMod;
        // The record has no field of its own for this switch here: command 20 takes it in kind,
        // which command 103 uses for the bend switch.
        record.kind = filterMod;
        record.osc3KeyboardControl = keyboard;
        core->command(20, record);
    }
    void wheel(float w)
    {
        record.wheel = w;
        core->command(85, record);
    }
};

TEST_F(SolvMatrixTest, SwitchCordsFollowTheWheelAndTheMix)
{
    struct Case
    {
        float mix;
        // Each pair is source, then destination. These cords must be missing at wheel 0, plugged
        // at 0.5 and gone again at 0.
        std::vector<std::pair<int, int>> present;
        std::vector<std::pair<int, int>> absent;
    };
    // With the three switches on, destination 0 is fed by source 3 at mix 0, by source 4 at mix 1
    // and by source 10 in between, where 3 and 4 move to destinations 23 and 24.
    const Case cases[] = {
        {0.0f, {{3, 0}, {3, 4}, {3, 13}}, {{10, 0}, {4, 0}, {3, 23}}},
        {1.0f, {{4, 0}, {4, 4}, {4, 9}, {4, 13}}, {{3, 0}, {10, 0}}},
        {0.5f, {{10, 0}, {10, 4}, {10, 9}, {10, 13}, {3, 23}, {4, 24}}, {{3, 0}, {4, 0}}},
    };
    for (const Case& c : cases)
    {
        prepareAt(44100.0f);
        switches(2, c.mix, 1, 1, 1);
        for (const auto& cord : c.present)
            EXPECT_FALSE(hasCord(*core, 2, cord.first, cord.second)) << "wheel 0, mix " << c.mix;
        wheel(0.5f);
        for (const auto& cord : c.present)
            EXPECT_TRUE(hasCord(*core, 2, cord.first, cord.second))
                << cord.first << " -> " << cord.second << ", mix " << c.mix;
        for (const auto& cord : c.absent)
            EXPECT_FALSE(hasCord(*core, 2, cord.first, cord.second))
                << cord.first << " -> " << cord.second << ", mix " << c.mix;
        wheel(0.0f);
        for (const auto& cord : c.present)
            EXPECT_FALSE(hasCord(*core, 2, cord.first, cord.second)) << "back to 0, mix " << c.mix;
    }
}

TEST_F(SolvMatrixTest, BendCordsFollowTheBendSwitch)
{
    switches(1, 0.0f, 0, 0, 1);
    record.kind = 1;
    // Two semitones as a fraction of an octave: 2/12 times 12 reads back as a bend range of 2.
    record.bend = 2.0f / 12.0f;
    core->command(103, record);
    EXPECT_TRUE(hasCord(*core, 1, 16, 1));
    EXPECT_TRUE(hasCord(*core, 1, 16, 5));
    EXPECT_TRUE(hasCord(*core, 1, 16, 10));
    EXPECT_EQ(core->oscillatorUnit(1).bendRange(), 2);
    record.kind = 0;
    core->command(103, record);
    EXPECT_FALSE(hasCord(*core, 1, 16, 1));
    EXPECT_FALSE(hasCord(*core, 1, 16, 10));
}

TEST_F(SolvMatrixTest, ModulationLinesScaleAndInvert)
{
    // Line 1 carries the velocity; its output is read back from the bank.
    for (int v = 0; v < solvCore::kVoices; ++v)
        ASSERT_EQ(core->connect(v, 14, 45), 0);
    ASSERT_EQ(core->connect(0, 19, 32), 0); // the line's output into the amplifier level
    const float amounts[] = {1.0f, 0.0f, -0.5f};
    setContour(1, 1.0f, 100.0f, 1.0f, 1.0f);
    noteOn(60, 127);
    renderBlocks(2);
    for (float a : amounts)
    {
        record.voice = 0;
        record.selector = 0;
        record.amount = a;
        core->command(51, record);
        // One block is enough for a new amount to reach the line's output; at -0.5 it reads minus
        // half the voice's velocity.
        renderBlocks(1);
        EXPECT_NEAR(core->modulationLines().output(0, 0).data[0], a * core->voiceVelocity(0), 1e-6f)
            << a;
    }
}

TEST_F(SolvMatrixTest, LastDepthCordGoneReturnsTheDepthToTheWheel)
{
    wheel(0.25f);
    EXPECT_NEAR(core->modulationDepth(4), 0.004f, 1e-6f);
    ASSERT_EQ(core->connect(4, 17, 53), 0);
    // The foot controller's value travels in the wheel field too. It adds to the wheel: 0.25 + 0.1
    // gives the 0.35 expected below.
    record.wheel = 0.1f;
    core->command(275, record); // the foot controller
    setContour(1, 1.0f, 100.0f, 1.0f, 1.0f);
    // Five keys are held because the depth under test belongs to voice 4, the fifth voice.
    noteOn(60);
    noteOn(62);
    noteOn(64);
    noteOn(65);
    noteOn(67);
    renderBlocks(1500); // the foot controller's block-rate smoothing takes about 130 blocks
    EXPECT_NEAR(core->modulationDepth(4), solvCore::modulationDepthCurve(0.35f), 1e-4f);
    // The destination comes before the source here, the reverse of connect. The depth must return
    // at once, with no block rendered in between.
    core->disconnect(4, 53, 17);
    EXPECT_NEAR(core->modulationDepth(4), 0.004f, 1e-6f);
}

TEST(SolvCordInputs, SixCordsFitAndADisconnectionDropsOnlyItsSource)
{
    // The values are sums of powers of two, so the totals carry no rounding error.
    float values[7] = {0.5f, -0.25f, 1.0f, 2.0f, 0.125f, 4.0f, 8.0f};
    solvane::SignalBuffer buffers[7];
    for (int i = 0; i < 7; ++i)
        buffers[i].data = &values[i];
    solvane::CordInputs in;
    EXPECT_EQ(in.sum(), 0.0f);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(in.add(&buffers[i], i % 2 == 0 ? 10 : 20), 0) << i;
    EXPECT_EQ(in.add(&buffers[6], 30), 1); // full: nothing changes
    EXPECT_EQ(in.count, 6);
    EXPECT_FLOAT_EQ(in.sum(), 7.375f);
    // The arguments are an offset and a scale: 1 + 2 * 7.375 = 15.75.
    EXPECT_FLOAT_EQ(in.sum(1.0f, 2.0f), 15.75f);
    in.remove(10); // slots 0, 2 and 4
    EXPECT_EQ(in.count, 3);
    // Slots 0, 2 and 4 held 0.5, 1 and 0.125, so 7.375 - 1.625 = 5.75 remains.
    EXPECT_FLOAT_EQ(in.sum(), 5.75f);
    in.remove(30); // not connected
    EXPECT_EQ(in.count, 3);
    ASSERT_EQ(in.add(&buffers[6], 30), 0); // a freed slot takes the next cord
    EXPECT_FLOAT_EQ(in.sum(), 13.75f);
    in.remove(20);
    in.remove(30);
    EXPECT_EQ(in.count, 0);
    EXPECT_EQ(in.sum(), 0.0f);
}

} // namespace solvane_test
