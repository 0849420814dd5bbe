#pragma once

// Engine C's value curves: stored parameter values (normalised 0..1) to the physical values
// the core takes and the display texts show. Tables of evenly spread points are read with
// linear interpolation and held at their ends; the formula curves keep their constants as
// stored (single precision). Pure functions, noexcept, any thread (the render's tempo
// re-sends use them).

#include <cstdint>

namespace hl70
{
namespace Hl70Curves
{
float sweepCurve(float v) noexcept;
float vibratoRateHz(float v) noexcept;
float vibratoAmount(float v) noexcept;
float releaseTimeMs(float v) noexcept;
float ringDecayMs(float v) noexcept;
float ringAttackMs(float v) noexcept;
float attackTimeMs(float v) noexcept;
float sustainTimeMs(float v) noexcept;
float decayTimeMs(float v) noexcept;
float portamentoTimeMs(float v) noexcept;
float cutoffHz(float v) noexcept;
float ringSpeedHz(float v) noexcept;
float resonanceCurve(float v) noexcept;
float envInitialLevel(float v) noexcept;
float envAttackLevel(float v) noexcept;
float oscWidthCurve(float v) noexcept;
float oscNoiseLevel(float v) noexcept;
float oscSineLevel(float v) noexcept;
float vcaLevelCurve(float v) noexcept;
float vcfLevelCurve(float v) noexcept;
float lfoRateHz(float v) noexcept;
float lfoPwmDepth(float v) noexcept;
float generalLevelCurve(float v) noexcept;
// Bipolar, -1..1; 0 at 0.5.
float modAmountCurve(float v) noexcept;
float delayTimeMs(float v) noexcept;
float chorusRateHz(float v) noexcept;
float detuneFactor(float v) noexcept;
int32_t transposeSemitones(float v) noexcept;
float voiceLevelGain(float v) noexcept;
// Tempo factors: -n the tempo divided by n, +n multiplied by n.
int32_t lfoSyncFactor(float v) noexcept;
int32_t delaySyncFactor(float v) noexcept;
} // namespace Hl70Curves
} // namespace hl70
