#include "engines/shared/ZeroedArray.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace shared_synth
{

// Both kinds of memory, a heap block below the mapped size and mapped pages from it on, read as
// zeros, keep what is written, and change hands on a move.
TEST(ZeroedArray, StartsAsZerosOnEitherSideOfTheMappedSize)
{
    for (const size_t count : {size_t(1), size_t(1000), ZeroedArray<float>::kMappedBytes / 4 - 1,
                               ZeroedArray<float>::kMappedBytes / 4, size_t(1) << 20})
    {
        ZeroedArray<float> a;
        ASSERT_TRUE(a.allocate(count)) << count;
        ASSERT_EQ(a.size(), count);
        size_t nonZero = 0;
        for (size_t i = 0; i < count; ++i)
            nonZero += a[i] != 0.0f ? size_t(1) : size_t(0);
        EXPECT_EQ(nonZero, 0u) << count;
        a[count - 1] = 2.5f;

        ZeroedArray<float> b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b[count - 1], 2.5f);
        // Taken again, the memory is zeros once more.
        ASSERT_TRUE(b.allocate(count));
        EXPECT_EQ(b[count - 1], 0.0f) << count;
    }
}

TEST(ZeroedArray, RefusesNothingAndSizesPastTheAddressSpace)
{
    ZeroedArray<float> a;
    EXPECT_FALSE(a.allocate(0));
    EXPECT_FALSE(a.allocate(static_cast<size_t>(-1) / 2));
    EXPECT_FALSE(a);
    EXPECT_EQ(a.size(), 0u);
}

} // namespace shared_synth
