#pragma once

// Shared conventions through which module routines turn stored Q14 parameters into running
// settings: piecewise-linear curve tables, semitones to ratio, the fader curve, the
// tempo-sync quantiser and the block peak. Pure routines; any thread.

#include <cstdint>

namespace meridan
{
// A table of intervals + 1 points at x: x >= 1 the last point, x < 0 the first, otherwise
// linear interpolation.
float curveLookup(const float* table, int intervals, float x) noexcept;

// 2^(s/12) by interpolation in whole semitones from -120 to 192; above 192 65534.88,
// below -120 0.000977.
float semitonesToRatio(float semitones) noexcept;

// 0 -> -100 dB, 0.05 -> -80 dB, 0.5 -> -12 dB, 1 -> +12 dB, in three straight segments.
float faderToDecibels(float x) noexcept;

// Sixteen equal steps of x in 0..1: -8 .. -2, then 1 .. 9 (no 0 and no -1). A negative
// ratio -n is one cycle per n beats, a positive n is n cycles per beat.
int syncRatio(float x) noexcept;

// The largest of the 32 values of a block, starting from 0; 0 for a missing block.
float blockPeak(const float* block) noexcept;
} // namespace meridan
