/*
 * Fills the LFO wave tables once, hands out pointers into them, and turns a floating-point phase
 * step into the unsigned 32-bit amount a caller adds to its wrapping phase.
 */
#include "engines/meridan/synth/PhaserWaveTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
using WaveTables = std::array<std::array<float, kWaveTableLength>, Wave::count>;

WaveTables makeWaveTables() noexcept
{
    constexpr double kTwoPi = 6.283185307179586;
    WaveTables t{};
    for (int k = 0; k < kWavePeriod; ++k)
    {
        const auto i = static_cast<size_t>(k);
        t[Wave::risingSaw][i] = -1.0f + static_cast<float>(k) / 128.0f;
        t[Wave::square][i] = k < 128 ? 1.0f : -1.0f;
        t[Wave::sine][i] = static_cast<float>(std::sin(kTwoPi * k / kWavePeriod));
        float tri;
        // The branches meet at the peaks: k = 64 takes the middle one and gives 1 - 0 = 1, k = 192
        // takes the last and gives -1 + 0 = -1.
        if (k < 64)
            tri = static_cast<float>(k) / 64.0f;
        else if (k < 192)
            tri = 1.0f - static_cast<float>(k - 64) / 64.0f;
        else
            tri = -1.0f + static_cast<float>(k - 192) / 64.0f;
        t[Wave::triangle][i] = tri;
    }
    for (auto& table : t)
    {
        table[kWavePeriod] = table[0];
        table[kWavePeriod + 1] = table[1];
    }
    return t;
}

// Built during static initialisation of the library, never written afterwards.
const WaveTables kWaveTables = makeWaveTables();
} // namespace

const float* phaserWaveTable(int waveform) noexcept
{
    return kWaveTables[static_cast<size_t>(std::clamp(waveform, 0, Wave::count - 1))].data();
}

uint32_t wrapPhaseStep(double step) noexcept
{
    if (!std::isfinite(step))
        return 0;
    constexpr double kWrap = 4294967296.0;
    double s = std::fmod(std::trunc(step), kWrap);
    // fmod keeps the sign of its argument, and casting a negative double to unsigned is undefined.
    // A step of -1 becomes 4294967295, which moves a wrapping phase back by one.
    if (s < 0.0)
        s += kWrap;
    return static_cast<uint32_t>(s);
}
} // namespace meridan
