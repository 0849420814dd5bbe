#include "engine_framework/ParameterRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
using Range = ParameterRange<10, 4>;

struct Case
{
    int32_t p;
    bool index;
    bool host;
};

// Each edge of both ranges, and the values a host or a corrupt chunk may send: negatives, the
// extremes of the type.
constexpr Case kCases[] = {
    {std::numeric_limits<int32_t>::min(), false, false},
    {-1, false, false},
    {0, true, true},
    {3, true, true},
    {4, true, false},
    {9, true, false},
    {10, false, false},
    {std::numeric_limits<int32_t>::max(), false, false},
};
} // namespace

TEST(ParameterRange, EdgesOfBothRanges)
{
    for (const Case& c : kCases)
    {
        EXPECT_EQ(Range::isIndex(c.p), c.index) << c.p;
        EXPECT_EQ(Range::isHostParameter(c.p), c.host) << c.p;
    }
}

// A range where every index is a host parameter: the two checks agree everywhere.
TEST(ParameterRange, HostRangeMayCoverEveryIndex)
{
    using Whole = ParameterRange<3, 3>;
    for (int32_t p = -2; p <= 4; ++p)
        EXPECT_EQ(Whole::isIndex(p), Whole::isHostParameter(p)) << p;
}
