#pragma once

// Numeric helpers that the synthesis units of several engines share: the one-pole smoothing
// coefficient, the flush of tiny recursive values, and the clamped interpolated table read.
// All of them are pure and noexcept, safe on the audio thread.

namespace shared_synth
{

// Recursive float states within +-kFloatFlushLimit (doubles: +-kDoubleFlushLimit) are set to 0,
// so that a decaying state never lingers as a denormal.
static constexpr float kFloatFlushLimit = 1e-37f;
static constexpr double kDoubleFlushLimit = 1e-38;

inline float flushTiny(float x) noexcept
{
    return (x > -kFloatFlushLimit && x < kFloatFlushLimit) ? 0.0f : x;
}

inline double flushTiny(double x) noexcept
{
    return (x > -kDoubleFlushLimit && x < kDoubleFlushLimit) ? 0.0 : x;
}

// Coefficient k of the glide x += (target - x) * k for a time constant of timeMs milliseconds,
// updated every samplesPerUpdate samples (1 per sample, the block length per block) at rate Hz:
// k = 1 - e^(-n / (T * rate / 1000)). A time of 0 or less (or a rate of 0 or less) gives 1, a
// jump to the target.
float smoothingCoefficient(float timeMs, float rate, int samplesPerUpdate) noexcept;

// (1 - f) * table[i] + f * table[i + 1] at position = i + f, clamped to the first entry below 0
// (and for NaN) and to the last entry (count - 1) at or above it, so no read leaves the table.
// count must be at least 1.
float lookupClamped(const float* table, int count, float position) noexcept;
} // namespace shared_synth
