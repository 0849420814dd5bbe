#pragma once

// Shared conventions through which module routines turn stored Q14 parameters into running
// settings: piecewise-linear curve tables, semitones to ratio, the fader curve, the
// tempo-sync quantiser and the block peak. Pure routines; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace meridan
{
constexpr int kLowestSemitone = -120;
constexpr int kHighestSemitone = 192;

// 2^(k/12) for the whole semitones k = -120 .. 192; filled before any audio runs (at load),
// read-only afterwards.
extern const std::array<float, kHighestSemitone - kLowestSemitone + 1> kSemitoneRatios;

// A table of intervals + 1 points at x: x >= 1 the last point, x < 0 the first, otherwise
// linear interpolation. Inline: control code looks curves up several times a block.
inline float curveLookup(const float* table, int intervals, float x) noexcept
{
    const float position = x * static_cast<float>(intervals);
    if (!(position > 0.0f))
        return table[0];
    if (position >= static_cast<float>(intervals))
        return table[intervals];
    const int i = static_cast<int>(position);
    // Float rounding can put i at the last point though position is below it.
    if (i >= intervals)
        return table[intervals];
    const float f = position - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

// 2^(s/12) by interpolation in whole semitones from -120 to 192; above 192 65534.88,
// below -120 0.000977. Inline: per-sample pitch runs it for every sample.
inline float semitonesToRatio(float s) noexcept
{
    if (s > static_cast<float>(kHighestSemitone))
        return 65534.88f;
    if (!(s >= static_cast<float>(kLowestSemitone)))
        return 0.000977f;
    const auto& t = kSemitoneRatios;
    const float position = s - static_cast<float>(kLowestSemitone);
    const int i = static_cast<int>(position);
    if (i >= static_cast<int>(t.size()) - 1)
        return t.back();
    const float f = position - static_cast<float>(i);
    return t[static_cast<size_t>(i)] +
           f * (t[static_cast<size_t>(i + 1)] - t[static_cast<size_t>(i)]);
}

// 0 -> -100 dB, 0.05 -> -80 dB, 0.5 -> -12 dB, 1 -> +12 dB, in three straight segments.
float faderToDecibels(float x) noexcept;

// Sixteen equal steps of x in 0..1: -8 .. -2, then 1 .. 9 (no 0 and no -1). A negative
// ratio -n is one cycle per n beats, a positive n is n cycles per beat.
int syncRatio(float x) noexcept;

// The largest of the 32 values of a block, starting from 0; 0 for a missing block.
float blockPeak(const float* block) noexcept;
} // namespace meridan
