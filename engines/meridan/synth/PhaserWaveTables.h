#pragma once

// The four LFO wave tables of the phasers and the Trelix: one period in entries 0-255 and two
// guard entries that repeat entries 0 and 1, so that interpolation between entry i and i + 1
// never leaves the table. A phase is an unsigned 32-bit value whose top 8 bits index the
// table and whose low 24 bits are the interpolation fraction.
//
// The tables are constant and built when the library loads (before any audio runs), so the
// audio thread only reads them.

#include <cstdint>

namespace meridan
{
inline constexpr int kWavePeriod = 256;
inline constexpr int kWaveTableLength = kWavePeriod + 2;

namespace Wave
{
inline constexpr int risingSaw = 0; // -1 + k / 128
inline constexpr int square = 1;    // +1 for 0-127, -1 for 128-255
inline constexpr int sine = 2;      // sin(2 pi k / 256)
inline constexpr int triangle = 3;  // 0, +1 at 64, 0 at 128, -1 at 192
inline constexpr int count = 4;
} // namespace Wave

// The table of a waveform (0-3); other values take the nearest one.
const float* phaserWaveTable(int waveform) noexcept;

// The table's value at the phase, interpolated linearly between neighbouring entries.
inline float readWaveTable(const float* table, uint32_t phase) noexcept
{
    const uint32_t i = phase >> 24;
    const float f = static_cast<float>(phase & 0xFFFFFFu) * (1.0f / 16777216.0f);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

// A phase step (2^32 to the cycle) truncated toward zero and taken modulo 2^32, as the
// wrapping phase would advance by it; 0 for a step that is not finite.
uint32_t wrapPhaseStep(double step) noexcept;
} // namespace meridan
