#include "engine_framework/PerfSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using S = PerfSetting::Kind;

// A bend range on parameter 7, a voice count on 3, a sync over 4 and 9: each row names fewer
// parameters than a row holds.
constexpr PerfSettings kPerf{{
    {},
    {0xC01, S::steps, 11, 11, -1, {7}},
    {},
    {0, S::whole, 0, 0, -1, {3}},
    {},
    {-1, S::sync, 0, 0, -1, {4, 9}},
}};

std::map<int32_t, float> written(int type, int value)
{
    std::map<int32_t, float> values;
    kPerf.write(type, value, [&](int32_t p, float v) { values[p] = v; });
    return values;
}
} // namespace

// A setting writes the parameters its row names and no other: the ones a row leaves out are
// none, not parameter 0 (which is an engine's volume or similar).
TEST(PerfSettings, ASettingWritesOnlyTheParametersItsRowNames)
{
    struct Case
    {
        int type;
        int value;
        std::map<int32_t, float> expected;
    };
    const Case cases[] = {
        {1, 1, {{7, 1.25f / 11.0f}}},
        {3, 12, {{3, 12.0f}}},
        {5, 1, {{4, 1.0f}, {9, 1.0f}}},
        {2, 1, {}},
        {4, 1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        const auto values = written(c.type, c.value);
        ASSERT_EQ(values.size(), c.expected.size());
        for (const auto& [parameter, value] : c.expected)
        {
            ASSERT_EQ(values.count(parameter), 1u) << parameter;
            EXPECT_FLOAT_EQ(values.at(parameter), value);
        }
    }
    // And the read comes back from the row's own parameter.
    EXPECT_EQ(kPerf.read(1, [](int32_t p) { return p == 7 ? 1.25f / 11.0f : 0.9f; }), 1);
}
