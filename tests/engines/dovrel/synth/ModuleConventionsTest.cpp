/*
 * Pins down the conventions that the voice modules build on: pitch lookup, fast exponential, route
 * lists, pooled signal blocks, the 44.1 kHz block clock, denormal flushing and signal ids. A route
 * list holds source ids with pointers to output ports, and a port borrows its block from the pool
 * while it has users. The tests fix the edge behaviour too, such as a full list or an empty pool,
 * because callers carry on after both.
 */
#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelSignalIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dovrel
{

namespace
{
TEST(DovrelPitchTable, LandmarkEntries)
{
    struct Case
    {
        int index;
        float value;
        float tolerance;
    };
    // Entry 120 is 1.0 and twelve entries make a factor of two, so entry 108 is 0.5. The other
    // values are close to powers of two but not equal to them: entry 36 is 0.007813 where 2^-7 is
    // 0.0078125, and the tolerance of 1e-9 tells them apart. A table recomputed from the formula
    // would fail here.
    const Case cases[] = {{0, 0.000977f, 1e-9f},   {36, 0.007813f, 1e-9f},  {108, 0.5f, 0.0f},
                          {119, 0.943874f, 1e-7f}, {120, 1.0f, 0.0f},       {121, 1.059463f, 1e-7f},
                          {180, 31.99983f, 2e-5f}, {240, 1023.989f, 1e-3f}, {311, 61856.70f, 0.05f},
                          {312, 65534.88f, 0.05f}};
    for (const Case& c : cases)
        EXPECT_NEAR(kPitchToHz[c.index], c.value, c.tolerance) << "entry " << c.index;
}

TEST(DovrelPitchTable, PitchToHz)
{
    // The index is the pitch plus 120, so 0 reads entry 120. Pitch -121 would be index -1 and must
    // be held at entry 0.
    EXPECT_FLOAT_EQ(pitchToHz(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(pitchToHz(-121.0f), 0.000977f);
    // Halfway between entries 180 and 181.
    EXPECT_NEAR(pitchToHz(60.5f), 32.95f, 0.005f);
    EXPECT_NEAR(pitchToHz(60.5f), 0.5f * (kPitchToHz[180] + kPitchToHz[181]), 1e-5f);
    EXPECT_NEAR(pitchToHz(12.0f), 2.0f, 1e-4f);
    // A whole pitch lands on an entry: 7 + 120 = 127.
    EXPECT_FLOAT_EQ(pitchToHzExact(7.0f), kPitchToHz[127]);
}

TEST(DovrelFastExp, MatchesExpForSmallArguments)
{
    // The tolerance is 0.2 percent of the expected value, so it is equally strict at both ends of
    // the range.
    for (double z : {-0.5, -0.1, 0.0, 0.05, 0.2, 0.5})
        EXPECT_NEAR(fastExp(z), std::exp(z), 2e-3 * std::exp(z)) << z; // fifth-order Taylor
    EXPECT_DOUBLE_EQ(fastExp(0.0), 1.0);
}

TEST(DovrelRouteList, AddingToAFullListOverwritesTheLastSlot)
{
    ModuleOutput sources[12];
    // Twelve slots hold at most eleven counted routes. add returns 0 for a stored route and 1 for
    // a refused one.
    RouteList<12> list;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list.add(i, &sources[i]), 0) << i;
    EXPECT_EQ(list.count, 11);
    // A 12th route: refused as full, count stays 11, written into the uncounted last slot.
    EXPECT_EQ(list.add(11, &sources[11]), 1);
    EXPECT_EQ(list.count, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list.routes[i].source, &sources[i]) << i; // earlier routes keep working
    EXPECT_EQ(list.find(11), nullptr);
}

TEST(DovrelRouteList, RemoveTakesEveryMatchAndKeepsOrder)
{
    ModuleOutput a;
    ModuleOutput b;
    RouteList<10> list;
    // The same id may be added twice, and remove must take both.
    list.add(5, &a);
    list.add(7, &b);
    list.add(5, &a);
    list.add(9, &b);
    // Distinct amounts show that a route moves as a whole when the list closes up: 7 goes from
    // slot 1 to 0 and 9 from slot 3 to 1, each with its amount.
    list.setAmountAll(7, 0.7f);
    list.setAmountAll(9, 0.9f);
    EXPECT_EQ(list.remove(5), 2);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.routes[0].sourceId, 7);
    EXPECT_FLOAT_EQ(list.routes[0].amount, 0.7f);
    EXPECT_EQ(list.routes[1].sourceId, 9);
    EXPECT_EQ(list.routes[2].sourceId, -1);
    EXPECT_EQ(list.remove(-1), 0); // the empty marker is no route
    EXPECT_EQ(list.count, 2);
}

TEST(DovrelRouteList, SetAmountFirstOrAll)
{
    ModuleOutput a;
    RouteList<10> list;
    // New routes start at amount 0, which is what the second one still reads after setAmountFirst.
    list.add(63, &a);
    list.add(63, &a);
    list.setAmountFirst(63, 1.0f);
    EXPECT_FLOAT_EQ(list.routes[0].amount, 1.0f);
    EXPECT_FLOAT_EQ(list.routes[1].amount, 0.0f);
    EXPECT_EQ(list.setAmountAll(63, 2.0f), 2);
    EXPECT_FLOAT_EQ(list.routes[1].amount, 2.0f);
}

TEST(DovrelBlockPool, StartsFullAndRecyclesZeroedBlocks)
{
    auto pool = std::make_unique<BlockPool>();
    EXPECT_EQ(pool->freeCount(), 1023);
    EXPECT_TRUE(pool->lastLinkIsNull());

    ModuleOutput port;
    // Only the first user takes a block; the second just raises the user count, so the pool drops
    // by one and not by two.
    port.acquire(pool.get(), true);
    port.acquire(pool.get());
    ASSERT_NE(port.data, nullptr);
    EXPECT_EQ(pool->freeCount(), 1022);
    port.data[3] = 5.0f;
    EXPECT_FALSE(port.release(pool.get())); // one user left: the block stays
    EXPECT_EQ(pool->freeCount(), 1022);
    // Kept aside because the last release clears port.data.
    float* block = port.data;
    EXPECT_TRUE(port.release(pool.get()));
    EXPECT_EQ(port.data, nullptr);
    EXPECT_FALSE(port.used);
    EXPECT_EQ(pool->freeCount(), 1023);
    EXPECT_EQ(block[3], 0.0f);            // back in the pool, zeroed
    EXPECT_EQ(pool->takeBuffer(), block); // pushed on the head
}

TEST(DovrelBlockPool, ExhaustedPoolLeavesPortsEmptyAndReadable)
{
    auto pool = std::make_unique<BlockPool>();
    while (pool->takeBuffer() != nullptr)
    {
    }
    EXPECT_EQ(pool->freeCount(), 0);
    ModuleOutput port;
    // The user is counted even though no block was left. Reads then give zeros and writes go to
    // the caller's scratch buffer.
    EXPECT_EQ(port.acquire(pool.get(), true), &port);
    EXPECT_EQ(port.data, nullptr);
    EXPECT_EQ(port.useCount, 1);
    const float* r = port.read();
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ(r[i], 0.0f);
    float scratch[kBlockSize];
    EXPECT_EQ(port.writable(scratch), scratch);
    // With no block to give back, the release must leave the pool's count at 0.
    port.release(pool.get());
    EXPECT_EQ(pool->freeCount(), 0);
}

// A process clocked in 44.1 kHz blocks takes as many steps in a second at every rate: one a
// block at 44.1 kHz, so that its sound there keeps every bit; never more than 16 a block.
TEST(DovrelBlockClock, StepsAsOftenInASecondAtEveryRate)
{
    struct Case
    {
        float rate;
        int firstBlocks[4];
    };
    // Each block adds 44100 / rate to the clock and the whole part is taken as steps. At 96 kHz
    // that is 0.459 a block, so the sum passes 1 in the third block. At 1 kHz it would be 44.1 and
    // is cut to 16.
    const Case cases[] = {{44100.0f, {1, 1, 1, 1}},
                          {22050.0f, {2, 2, 2, 2}},
                          {96000.0f, {0, 0, 1, 0}},
                          {192000.0f, {0, 0, 0, 0}},
                          {1000.0f, {16, 16, 16, 16}}};
    for (const Case& c : cases)
    {
        DovrelRate rate;
        rate.setSampleRate(c.rate);
        float clock = 0.0f;
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(blocksAt44k(clock, rate), c.firstBlocks[b]) << c.rate << " block " << b;
        // Over ten seconds, 13781 steps of 44.1 kHz blocks (one more or less for the fraction),
        // at every rate high enough to stay under the cap.
        if (c.rate < 4000.0f)
            continue;
        // Restarted so that the fraction left by the four blocks above does not count. At 96 kHz,
        // 30000 blocks of 32 samples times 0.459375 make 13781.25 steps.
        clock = 0.0f;
        int steps = 0;
        const int blocks = static_cast<int>(10.0f * c.rate / 32.0f);
        for (int b = 0; b < blocks; ++b)
            steps += blocksAt44k(clock, rate);
        EXPECT_NEAR(steps, 13781, 2) << c.rate;
    }
}

TEST(DovrelDenormals, FlushHelpers)
{
    EXPECT_EQ(flushTiny(1e-38f), 0.0f);
    EXPECT_EQ(flushTiny(-5e-38f), 0.0f);
    EXPECT_EQ(flushTiny(2e-37f), 2e-37f);
    EXPECT_EQ(flushTiny(1e-38f, kFilterDenormalLimit), 1e-38f);
    // Filled with denormals but for one ordinary sample, which the flush must leave alone.
    float block[kBlockSize];
    for (float& v : block)
        v = 1e-39f;
    block[5] = 0.5f;
    flushTinyBlock(block);
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_EQ(block[5], 0.5f);
}

TEST(DovrelSignalIds, OscillatorBases)
{
    // The bases are not evenly spaced (0, 6, 13), so an id cannot be worked out as index times a
    // constant.
    EXPECT_EQ(DovrelSignal::oscillatorBase(0), 0);
    EXPECT_EQ(DovrelSignal::oscillatorBase(1), 6);
    EXPECT_EQ(DovrelSignal::oscillatorBase(2), 13);
    EXPECT_EQ(DovrelSignal::oscillatorBase(8), 49);
    EXPECT_EQ(DovrelSignal::kPolyModEnvelopeKey, 2415);
    EXPECT_EQ(DovrelSignal::kPolyModOscBKey, 2364);
}
} // namespace
} // namespace dovrel
