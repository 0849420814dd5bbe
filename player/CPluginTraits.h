#pragma once

// Per-engine constants of the engine proxies, by engine id:
//   0 engine A, 1 engine C, 2 engine B, 3 engine D (outside this tree), 4 engine E model QX,
//   5 engine E model 3, 6 engine F.
// The performance map gives, for each of the 17 performance parameters (level, cutoff,
// resonance, LFO rate, LFO amount, key parameters 1-4, chorus, delay, attack, decay,
// sustain, release, modulation wheel, pitch wheel), the engine parameter it drives; -1
// leaves it unmapped.

#include <array>
#include <cstdint>
#include <cstring>

static constexpr int kNumPerformanceParameters = 17;
using PerformanceMap = std::array<int32_t, kNumPerformanceParameters>;

namespace PluginTraitsDetail
{
inline float floatFromBits(uint32_t bits) noexcept
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace PluginTraitsDetail

template <int EngineId>
struct CPluginTraits;

template <>
struct CPluginTraits<0>
{
    static constexpr const char* fileName = "solvane.dll";
    static constexpr int32_t tuneParameter = 2;
    static constexpr PerformanceMap defaultMap{0, 26, 27, 35, 36, 0,   0,  0, 0,
                                               6, 11, 32, 33, 34, 101, 13, 12};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0xC00, 7, static_cast<int32_t>(0x800080FFu),
                                                     0x1FBBFC00};
    // Engine A's tune spans a third of the others'; the division is a float multiply.
    static float tuneValue(float x, float tuneBase) noexcept
    {
        return (x - 0.5f) * 0.33333334f + tuneBase;
    }
};

template <>
struct CPluginTraits<1>
{
    static constexpr const char* fileName = "hl70.dll";
    static constexpr int32_t tuneParameter = 2105;
    static constexpr PerformanceMap defaultMap{515, 505, 506, 496, 497, 49, -1,  -1, -1,
                                               518, 521, 15,  16,  17,  18, 547, 546};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0x11801, 0, 0, 0x1FAAFE00};
    // Engine C is tuned around a fixed centre, whatever its preset left in the parameter.
    static float tuneValue(float x, float) noexcept
    {
        return x - 0.5f + PluginTraitsDetail::floatFromBits(0x3F09FFF8u);
    }
};

template <>
struct CPluginTraits<2>
{
    static constexpr const char* fileName = "bxm.dll";
    static constexpr int32_t tuneParameter = 343;
    static constexpr PerformanceMap defaultMap{342, 40,  41, 224, 224, 0, 0,   0,  0,
                                               287, 280, 0,  2,   5,   3, 244, 243};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0x3001, 7,
                                                     static_cast<int32_t>(0x80008FFFu), 0x3FAAFC00};
    static float tuneValue(float x, float tuneBase) noexcept { return x - 0.5f + tuneBase; }
};

template <>
struct CPluginTraits<3>
{
    static constexpr const char* fileName = "kov.dll";
    static constexpr int32_t tuneParameter = 117;
    static constexpr PerformanceMap defaultMap{116, 25, 26, 82, -1, -1, -1,  -1, -1,
                                               88,  91, 40, -1, 43, 41, 115, 114};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0x3001, 7,
                                                     static_cast<int32_t>(0x800080FFu), 0x3FAAFC00};
    static float tuneValue(float x, float tuneBase) noexcept { return x - 0.5f + tuneBase; }
};

template <>
struct CPluginTraits<4>
{
    static constexpr const char* fileName = nullptr; // compiled in
    static constexpr int32_t tuneParameter = 107;
    static constexpr PerformanceMap defaultMap{106, 22,  23, 52, -1, -1, -1,  -1, -1,
                                               98,  101, 42, 43, 45, 49, 104, 103};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0xC01, 6, static_cast<int32_t>(0x800080FFu),
                                                     0};
    static float tuneValue(float x, float tuneBase) noexcept { return x - 0.5f + tuneBase; }
};

template <>
struct CPluginTraits<5>
{
    static constexpr const char* fileName = nullptr; // compiled in
    static constexpr int32_t tuneParameter = 107;
    static constexpr PerformanceMap defaultMap{106, 17,  19, 51, 104, -1, -1,  -1, -1,
                                               98,  101, 28, 29, 30,  31, 104, 103};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0xC01, 6, static_cast<int32_t>(0x800080FFu),
                                                     0};
    static float tuneValue(float x, float tuneBase) noexcept { return x - 0.5f + tuneBase; }
};

template <>
struct CPluginTraits<6>
{
    static constexpr const char* fileName = "meridan6.dll";
    static constexpr int32_t tuneParameter = 187;
    static constexpr PerformanceMap defaultMap{184, 12,  13, 0,  17, 3,  9,   11, 16,
                                               189, 200, 25, 26, 27, 28, 242, 978};
    static constexpr std::array<int32_t, 5> perfInfo{1, 0x1800, 7, -2, 0};
    static float tuneValue(float x, float tuneBase) noexcept { return x - 0.5f + tuneBase; }
};
