#pragma once

// Numeric helpers that the synthesis units of several engines share: the one-pole smoothing
// coefficient, the flush of tiny recursive values, the clamped interpolated table read, and
// the bounds that keep a render's running time and table reads independent of its data.
// All of them but makeSineTable (set-up only) are pure and noexcept, safe on the audio thread.

#include <cmath>
#include <memory>

namespace shared_synth
{

// A phase that a rate far out of range has carried more than a few table lengths away is
// folded back at once: the units' wrap loops subtract one length per turn, and such a phase
// would keep them turning for a long time, or for ever once one length is below the phase's
// precision. NaN and the infinities restart at 0. Inside +-4 lengths the phase is returned
// untouched, so the units' own wraps give the same results as ever.
template <typename T>
inline T foldRunawayPhase(T phase, T length) noexcept
{
    if (phase < T(4) * length && phase > T(-4) * length)
        return phase;
    return std::isfinite(phase) ? std::fmod(phase, length) : T(0);
}

// A modulated rate kept within low..high; NaN gives low.
template <typename T>
inline T limitRate(T rate, T low, T high) noexcept
{
    return rate >= low ? (rate <= high ? rate : high) : low;
}

// The highest rate a modulated LFO runs at, per sample rate: what a rate input may ask beyond
// it only aliases at the LFO's one value per block.
inline constexpr double kLfoRateCeilingPerSampleRate = 0.5;

// The gain of a white noise source at a sample rate, against its level at 44.1 kHz. Noise at a
// fixed level per sample spreads over a wider band at a higher rate, so that less of it passes
// a filter and the part in the audible band falls (6 dB at 192 kHz); sqrt(rate / 44100) keeps
// its level per hertz, so it sounds alike at every rate. Exactly 1 at 44.1 kHz (and for a rate
// of 0 or less), so the sound there keeps every bit.
inline float whiteNoiseGain(double rate) noexcept
{
    return rate > 0.0 && rate != 44100.0 ? static_cast<float>(std::sqrt(rate / 44100.0)) : 1.0f;
}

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
// count must be at least 1. Inline: the filters read it per sample and voice.
inline float lookupClamped(const float* table, int count, float position) noexcept
{
    if (!(position > 0.0f))
        return table[0];
    const int last = count - 1;
    if (position >= static_cast<float>(last))
        return table[last];
    const int i = static_cast<int>(position);
    // Float rounding can put i at last even though position < last; the read stays on the
    // table's last entry then.
    if (i >= last)
        return table[last];
    const float f = position - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

// One period of sine in `length` entries, sin(2 pi i / length), and a guard entry equal to the
// first, for a unit handed no table of its own. Null when the allocation fails. Set-up only.
std::unique_ptr<float[]> makeSineTable(int length);
} // namespace shared_synth
