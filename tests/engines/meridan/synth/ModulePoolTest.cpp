// Module pools (free list of link words) and reference-counted signal buffers.

#include "engines/meridan/synth/ModulePool.h"
#include "engines/meridan/synth/SignalBuffers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace meridan;

// Module pools hand out slots from a free list, in index order at first and later with the most
// recently released slot first, and answer null when nothing is free. Signal buffers are held
// through a port: the first acquire takes a buffer from the pool, a further one only raises the
// port's reader count, and the buffer goes back when the last reader releases it. The tests drive
// both through their fill, empty and refill cycles, reading the free head or free count to see
// what the pool holds.
TEST(MeridanModulePool, HandsOutInOrderThenNull)
{
    ModulePool<VoiceModuleWrapperA, 8> pool;
    for (int i = 0; i < 8; ++i)
    {
        ModuleState* s = pool.allocate();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(pool.indexOf(s), i);
    }
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_EQ(pool.freeHead(), -1);
}

TEST(MeridanModulePool, ReleaseIsLastInFirstOutAndIdempotent)
{
    ModulePool<VoiceModuleWrapperA, 8> pool;
    std::vector<ModuleState*> slots;
    for (int i = 0; i < 8; ++i)
        slots.push_back(pool.allocate());
    pool.release(slots[5]);
    pool.release(slots[2]);
    pool.release(slots[2]); // already free: nothing changes
    // The free list now runs 2, 5, end. The null after these two also shows that the repeated
    // release of slot 2 did not link it in twice.
    EXPECT_EQ(pool.indexOf(pool.allocate()), 2);
    EXPECT_EQ(pool.indexOf(pool.allocate()), 5);
    EXPECT_EQ(pool.allocate(), nullptr);

    ModuleState foreign;
    EXPECT_EQ(pool.release(&foreign), 0u);
}

TEST(MeridanModulePool, SetHoldsSevenPoolsOfTheirSizes)
{
    ModulePoolSet set;
    for (int i = 0; i < ModulePoolSet::kNumPools; ++i)
    {
        ASSERT_NE(set.pool(i), nullptr);
        EXPECT_EQ(set.pool(i)->capacity(), ModulePoolSet::kCapacities[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(set.pool(kNoPool), nullptr);
}

TEST(MeridanSignalBuffers, SharedBufferReturnsWithItsLastReader)
{
    SignalBufferPool pool;
    ModulePort port;
    initSignalPort(port, &pool);
    EXPECT_FALSE(portHasBuffer(port));

    acquireBuffer(port);
    acquireBuffer(port);
    ASSERT_TRUE(portHasBuffer(port));
    EXPECT_EQ(portReferenceCount(port), 2);
    EXPECT_EQ(pool.freeCount(), SignalBufferPool::kNumBuffers - 1);
    float* s = portSamples(port);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < kBlockLength; ++i)
        EXPECT_EQ(s[i], 0.0f);

    releaseBuffer(port);
    EXPECT_TRUE(portHasBuffer(port));
    releaseBuffer(port);
    EXPECT_FALSE(portHasBuffer(port));
    EXPECT_EQ(pool.freeCount(), SignalBufferPool::kNumBuffers);
}

TEST(MeridanSignalBuffers, EmptyPoolLeavesThePortWithoutBuffer)
{
    SignalBufferPool pool;
    while (pool.take() >= 0)
    {
    }
    ModulePort port;
    initSignalPort(port, &pool);
    acquireBuffer(port);
    // The reader is still counted when no buffer could be had, so a count of 1 does not mean there
    // are samples to read.
    EXPECT_NE(port.word & PortBits::noBuffer, 0u);
    EXPECT_EQ(portReferenceCount(port), 1);
    EXPECT_EQ(portSamples(port), nullptr);
}

TEST(MeridanSignalBuffers, FreeBufferReturnsAtOnce)
{
    SignalBufferPool pool;
    ModulePort port;
    initSignalPort(port, &pool);
    acquireBuffer(port);
    acquireBuffer(port);
    // One call is enough although two readers are counted; releaseBuffer would need two.
    freeBuffer(port);
    EXPECT_EQ(port.word, PortBits::freedWord);
    EXPECT_EQ(pool.freeCount(), SignalBufferPool::kNumBuffers);

    ModulePort control; // a control port never gives a buffer back
    freeBuffer(control);
    EXPECT_EQ(pool.freeCount(), SignalBufferPool::kNumBuffers);
}
