#include "engines/dovrel/synth/QuarterCosSin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace dovrel
{

namespace
{
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Index of the first angle whose cosine or sine differs in any bit from the library's, or -1.
int firstDifference(const std::vector<float>& angle)
{
    const int count = static_cast<int>(angle.size());
    std::vector<float> c(angle.size()), s(angle.size());
    quarterCosSin(angle.data(), c.data(), s.data(), count);
    for (int n = 0; n < count; ++n)
    {
        float cl = 0.0f, sl = 0.0f;
        libraryCosSin(angle[static_cast<size_t>(n)], cl, sl);
        if (std::memcmp(&cl, &c[static_cast<size_t>(n)], sizeof(float)) != 0 ||
            std::memcmp(&sl, &s[static_cast<size_t>(n)], sizeof(float)) != 0)
            return n;
    }
    return -1;
}

// Every 997th float from 0 to pi/2, in blocks of the oscillator's size: the small angles, both
// sides of pi/4 and the top of the range.
TEST(DovrelQuarterCosSin, GivesTheLibrarysBitsOverTheQuarterTurn)
{
    std::printf("lanes %s\n", quarterCosSinLanesAvailable() ? "on" : "not on this processor");
    const uint32_t last = 0x3fc90fdbu; // pi/2
    std::vector<float> angle;
    for (uint32_t bits = 0; bits <= last; bits += 997)
        angle.push_back(fromBits(bits));
    angle.push_back(fromBits(last));
    angle.push_back(1.5707964f);
    for (size_t at = 0; at < angle.size(); at += 32)
    {
        const std::vector<float> block(
            angle.begin() + static_cast<std::ptrdiff_t>(at),
            angle.begin() + static_cast<std::ptrdiff_t>(std::min(at + 32, angle.size())));
        const int n = firstDifference(block);
        ASSERT_EQ(n, -1) << "angle " << block[static_cast<size_t>(std::max(n, 0))];
    }
}

// Blocks the lanes do not take (an angle out of range, a NaN, a count not a multiple of four)
// and the lanes switched off still give the library's results.
TEST(DovrelQuarterCosSin, OtherBlocksGoToTheLibrary)
{
    struct Case
    {
        const char* name;
        std::vector<float> angle;
    };
    const Case cases[] = {
        {"above pi/2", {0.1f, 0.5f, 1.0f, 1.6f, 0.2f, 0.3f, 0.4f, 0.6f}},
        {"negative", {0.1f, -0.5f, 1.0f, 1.2f}},
        {"NaN", {0.1f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 1.2f}},
        {"seven angles", {0.0f, 1e-5f, 0.25f, 0.75f, 0.7853982f, 1.3f, 1.5707963f}},
    };
    for (const bool lanes : {true, false})
    {
        allowQuarterCosSinLanes(lanes);
        for (const Case& c : cases)
            EXPECT_EQ(firstDifference(c.angle), -1) << c.name << ", lanes " << lanes;
    }
    allowQuarterCosSinLanes(true);
}
} // namespace
} // namespace dovrel
