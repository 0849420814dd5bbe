// Module inputs, gate votes, saturation curves and the shared parameter curves.

#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleCurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace meridan;

namespace
{
// A port with word 0 is what these tests use as a control source, whose value gatherInputs scales
// and sums.
ModulePort control(float v)
{
    ModulePort p;
    p.word = 0;
    p.value = v;
    return p;
}
} // namespace

TEST(MeridanModuleInputs, AmountCurvesAndRanges)
{
    struct Case
    {
        int16_t amount, curve;
        float expected;
    };
    // The low four bits of curve pick the shape and the bits above them the range. Amounts are
    // fractions of 16384. Curve 2 takes 0.5 to 0.25 but 0.625 to about 0.3125, so it is not a
    // plain square. Curve 15 spreads 0 .. 1 over -1 .. 1, and -4000 gives the same -1 as 0. For
    // curve -16 the shape bits are 0 and the range is -1, which gives the same result as range 0.
    const Case cases[] =
        {
            {16384, 2, 1.0f},        {8192, 2, 0.25f},         {10240, 2, 0.3124975f},
            {8192, 15, 0.0f},        {0, 15, -1.0f},           {-4000, 15, -1.0f},
            {-4000, 1, 0.0f},        {8192, 0, 0.5f},          {8192, 1 << 4, 3.5f},
            {16384, 12 << 4, 56.1f}, {16384, 100 << 4, 56.1f}, // range index clamped to the table
            {16384, -16, 1.0f},
        };
    for (const auto& c : cases)
        EXPECT_NEAR(shapedAmount(c.amount, c.curve), c.expected, 1e-6f)
            << c.amount << "/" << c.curve;
}

TEST(MeridanModuleInputs, GatherSumsControlSourcesPerInput)
{
    const ConnectionEntry c[] = {{0, 16384, 0}, {0, 8192, 0}, {0, 10240, 2}, {0, 16384, 0}};
    SignalBufferPool pool;
    ModulePort a = control(0.5f), b = control(2.0f), d = control(1.0f), signal;
    initSignalPort(signal, &pool);
    const ModulePort* sources[] = {&a, &b, &d, &signal};
    // Entries and sources lie in input order, and the counts cut them up: a and b feed input 0,
    // nothing feeds input 1, d and signal feed input 2.
    const int counts[] = {2, 0, 2};
    // The 9s show that each output is overwritten, also that of an input without connections.
    float out[3] = {9, 9, 9};
    // The result counts the entries walked, including the signal source that adds nothing.
    EXPECT_EQ(gatherInputs(c, sources, counts, 3, out), 4);
    EXPECT_FLOAT_EQ(out[0], 0.5f + 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_NEAR(out[2], 0.3124975f, 1e-6f); // the signal source adds nothing
    // Without counts no entry is read, yet the outputs are still cleared: out[0] held 1.5 before.
    EXPECT_EQ(gatherInputs(c, sources, nullptr, 3, out), 0);
    EXPECT_EQ(out[0], 0.0f);
}

// The shaped amount an entry keeps follows every change of its amount or curve, however it
// is written: each gather after an edit sums with the new amount, never the one read before.
TEST(MeridanModuleInputs, GatherFollowsEachEditOfAnAmountOrCurve)
{
    struct Case
    {
        int16_t amount, curve;
    };
    // Each row edits the entry the row before left: amount only, curve only, both, back to
    // zero, and the range bits alone.
    const Case edits[] = {{16384, 0},  {8192, 0},       {8192, 2},        {10240, 15}, {0, 0},
                          {-4000, 15}, {16384, 1 << 4}, {16384, 12 << 4}, {12000, 3}};
    // One entry serves all the rows, so a shaped amount left over from the row before would show
    // up in the next sum.
    ConnectionEntry entry = packConnection(0, 0, 0, 0, 2, 0, 9, 0, 0);
    ModulePort source;
    source.word = 0;
    source.value = 0.75f;
    const ModulePort* sources[] = {&source};
    const int counts[] = {1};
    for (const auto& e : edits)
    {
        entry.amount = e.amount;
        entry.curve = e.curve;
        float out = 9.0f;
        gatherInputs(&entry, sources, counts, 1, &out);
        // Exact equality holds because the gather must multiply by the very float shapedAmount
        // returns.
        EXPECT_EQ(out, 0.75f * shapedAmount(e.amount, e.curve)) << e.amount << "/" << e.curve;
        // A copy made after the read, edited on its own, keeps the original's untouched.
        ConnectionEntry copy = entry;
        copy.amount = static_cast<int16_t>(e.amount / 2);
        EXPECT_EQ(shapedAmountOf(copy), shapedAmount(copy.amount, e.curve));
        EXPECT_EQ(shapedAmountOf(entry), shapedAmount(e.amount, e.curve));
    }
}

TEST(MeridanModuleInputs, VoteGate)
{
    ModulePort s[4];
    // Takes at most four states, the size of both arrays.
    auto vote = [&](std::initializer_list<int> states)
    {
        const ModulePort* p[4] = {};
        int n = 0;
        for (int st : states)
        {
            s[n].gateState = st;
            p[n] = &s[n];
            ++n;
        }
        return voteGate(n, p);
    };
    // Together the pairs rank the states 3, 1, 2, 0, strongest first.
    EXPECT_EQ(vote({1, 3}), 3);
    EXPECT_EQ(vote({1, 2}), 1);
    EXPECT_EQ(vote({2, 0}), 2);
    EXPECT_EQ(vote({0, 3}), 3);
    EXPECT_EQ(vote({0, 0}), 0);
    EXPECT_EQ(vote({7}), 7);
    // A null source casts no vote, which leaves 0.
    const ModulePort* none[1] = {nullptr};
    EXPECT_EQ(voteGate(1, none), 0);
}

TEST(MeridanModuleInputs, SaturationCurvesAndFlush)
{
    EXPECT_EQ(tanhSeries6(0.0), 0.0);
    EXPECT_NEAR(tanhSeries6(20.0), 1.0, 1e-6);
    EXPECT_NEAR(tanhSeries6(-20.0), -1.0, 1e-6);
    EXPECT_NEAR(tanhSeries5(-30.0f), -1.0f, 1e-5f);
    EXPECT_NEAR(tanhSeries6(0.1), std::tanh(0.1), 1e-6);
    // The threshold applies to the magnitude and lies between 1e-31 and 2e-30; values above it
    // pass unchanged.
    EXPECT_EQ(flushTiny(1e-31f), 0.0f);
    EXPECT_EQ(flushTiny(-1e-31f), 0.0f);
    EXPECT_EQ(flushTiny(2e-30f), 2e-30f);
}

TEST(MeridanModuleCurves, LookupSyncFaderPeak)
{
    const float table[] = {0.0f, 1.0f, 4.0f};
    // The second argument is the last index, not the number of points.
    EXPECT_EQ(curveLookup(table, 2, 1.0f), 4.0f);
    EXPECT_EQ(curveLookup(table, 2, -0.5f), 0.0f);
    // 0.75 x 2 = 1.5, halfway between the points 1 and 4.
    EXPECT_FLOAT_EQ(curveLookup(table, 2, 0.75f), 2.5f);
    EXPECT_EQ(curveLookup(table, 2, std::nextafter(1.0f, 0.0f)) <= 4.0f, true);

    struct SyncCase
    {
        float x;
        int ratio;
    };
    // The cases fit sixteen equal steps: 0.43 x 16 falls in step 6 (-2), 0.4375 x 16 is step 7
    // (1), so -1 and 0 are skipped. 1.0 stays in the last step.
    for (const auto& c : {SyncCase{0.0f, -8}, SyncCase{0.43f, -2}, SyncCase{0.4375f, 1},
                          SyncCase{0.9375f, 9}, SyncCase{1.0f, 9}, SyncCase{0.9f, 8}})
        EXPECT_EQ(syncRatio(c.x), c.ratio) << c.x;

    EXPECT_NEAR(faderToDecibels(0.05f), -80.0f, 1e-3f);
    // Reading just below each breakpoint checks that neighbouring segments meet without a jump.
    EXPECT_NEAR(faderToDecibels(std::nextafter(0.05f, 0.0f)), -80.0f, 1e-3f);
    EXPECT_NEAR(faderToDecibels(0.5f), -12.0f, 1e-3f);
    EXPECT_NEAR(faderToDecibels(std::nextafter(0.5f, 0.0f)), -12.0f, 1e-3f);
    EXPECT_FLOAT_EQ(faderToDecibels(0.0f), -100.0f);
    EXPECT_FLOAT_EQ(faderToDecibels(1.0f), 12.0f);

    EXPECT_FLOAT_EQ(semitonesToRatio(12.0f), 2.0f);
    EXPECT_FLOAT_EQ(semitonesToRatio(120.0f), 1024.0f);
    // 500 semitones would be about 2^41.7, so the ratio stops at its upper limit.
    EXPECT_FLOAT_EQ(semitonesToRatio(500.0f), 65534.88f);

    float block[kBlockLength];
    for (int i = 0; i < kBlockLength; ++i)
        block[i] = -1.0f - static_cast<float>(i);
    // The peak is the largest signed sample, starting from 0, so an all-negative block gives 0.
    EXPECT_EQ(blockPeak(block), 0.0f);
    block[7] = 0.25f;
    EXPECT_EQ(blockPeak(block), 0.25f);
    EXPECT_EQ(blockPeak(nullptr), 0.0f);
}
