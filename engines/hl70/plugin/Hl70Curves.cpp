/*
 * Turns stored parameter values into the times, rates, levels and factors that the senders put
 * into core commands. Most functions pass the value to lookup with a table of their own shape; a
 * few use straight-line pieces or a formula instead, and the two sync functions pick one of 16
 * whole factors through step16. The tables and helpers are private to this file and constant, so
 * calls share no state and can come in any order.
 */
#include "engines/hl70/plugin/Hl70Curves.h"

#include "engines/shared/PiecewiseLinear.h"

#include <cmath>
#include <cstddef>

namespace hl70
{
namespace Hl70Curves
{
namespace
{
// Treats the N points as evenly spread over 0 to 1 and blends the two around v. For attack at v =
// 0.25, x is 2.5, so points 2 and 3 (5 and 10) mix half and half to 7.5 ms.
template <size_t N>
float lookup(const float (&t)[N], float v) noexcept
{
    // Written as a negated test so that NaN also lands on the first point instead of reaching the
    // integer cast.
    if (!(v > 0.0f))
        return t[0];
    if (v >= 1.0f)
        return t[N - 1];
    // With v below 1 here, i is at most N - 2, which keeps t[i + 1] inside the table.
    const float x = v * static_cast<float>(N - 1);
    const auto i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return t[i] * (1.0f - f) + t[i + 1] * f;
}

// Point 5 is 0, so the middle of the control has no effect and the two halves pull in opposite
// directions.
constexpr float sweep[11] = {1.0f,   0.5f,  0.3f,  0.1f,  0.05f, 0.0f,
                             -0.05f, -0.1f, -0.3f, -0.5f, -1.0f};
constexpr float vibRate[6] = {0.0125f, 0.25f, 1.0f, 4.0f, 25.0f, 60.0f};
constexpr float vibAmount[6] = {0.0f, 0.005f, 0.025f, 0.1f, 0.5f, 1.0f};
constexpr float release[11] = {10, 20, 50, 100, 300, 500, 1000, 2000, 5000, 10000, 30000};
constexpr float ring[11] = {0, 0.5f, 1, 5, 10, 20, 30, 50, 70, 100, 500};
constexpr float attack[11] = {0, 1, 5, 10, 20, 50, 100, 200, 500, 5000, 20000};
constexpr float sustain[11] = {0, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 50000};
constexpr float decay[11] = {4, 10, 30, 50, 100, 200, 400, 800, 1000, 5000, 20000};
constexpr float portamento[11] = {0, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr float cutoff[11] = {20, 35, 40, 60, 150, 350, 500, 1200, 2.6e3f, 6200, 20000};
constexpr float ringSpeed[11] = {0.05f, 1, 10, 20, 50, 100, 200, 300, 800, 2000, 6000};
constexpr float resonance[11] = {0, 0.02f, 0.05f, 0.1f, 0.5f, 1, 1.5f, 2, 2.5f, 4, 6};
constexpr float initialLevel[11] = {0,    0.05f, 0.1f, 0.15f, 0.2f, 0.25f,
                                    0.3f, 0.35f, 0.4f, 0.45f, 0.5f};
constexpr float attackLevel[11] = {0, 0.02f, 0.03f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.6f, 0.8f, 1};
constexpr float width[6] = {0.5f, 0.46f, 0.38f, 0.3f, 0.2f, 0.02f};
constexpr float noise[11] = {0, 0.07f, 0.35f, 0.57f, 0.8f, 1, 1.26f, 1.5f, 1.82f, 2, 2.24f};
constexpr float sine[11] = {0,     0.035f, 0.2f,  0.61f, 0.84f, 1.04f,
                            1.32f, 1.54f,  1.86f, 2.22f, 2.56f};
constexpr float vca[11] = {0, 0.01f, 0.035f, 0.07f, 0.168f, 0.275f, 0.42f, 0.57f, 0.75f, 0.96f, 1};
constexpr float vcf[11] = {0, 0.035f, 0.14f, 0.27f, 0.37f, 0.46f, 0.56f, 0.67f, 0.78f, 0.93f, 1};
constexpr float lfoRate[6] = {0.0125f, 0.25f, 1, 4, 25, 50};
constexpr float pwm[6] = {0, 0.08f, 0.36f, 0.5f, 0.82f, 1};
constexpr float general[5] = {0, 0.25f, 0.5f, 1, 3};
// The rising half of the bipolar amount table; the falling half mirrors it.
constexpr float amount[64] = {
    -1.0f,  -0.8f,  -0.7f,   -0.6f,   -0.5f,   -0.4f,   -0.3f,   -0.2f,   -0.19f,  -0.18f,  -0.17f,
    -0.16f, -0.15f, -0.14f,  -0.13f,  -0.12f,  -0.09f,  -0.08f,  -0.07f,  -0.06f,  -0.05f,  -0.04f,
    -0.03f, -0.02f, -0.009f, -0.008f, -0.007f, -0.006f, -0.005f, -0.004f, -0.003f, -0.002f, 0.002f,
    0.003f, 0.004f, 0.005f,  0.006f,  0.007f,  0.008f,  0.009f,  0.02f,   0.03f,   0.04f,   0.05f,
    0.06f,  0.07f,  0.08f,   0.09f,   0.12f,   0.13f,   0.14f,   0.15f,   0.16f,   0.17f,   0.18f,
    0.19f,  0.2f,   0.3f,    0.4f,    0.5f,    0.6f,    0.7f,    0.8f,    1.0f};
} // namespace

float sweepCurve(float v) noexcept
{
    return lookup(sweep, v);
}
float vibratoRateHz(float v) noexcept
{
    return lookup(vibRate, v);
}
float vibratoAmount(float v) noexcept
{
    return lookup(vibAmount, v);
}
float releaseTimeMs(float v) noexcept
{
    return lookup(release, v);
}
float ringDecayMs(float v) noexcept
{
    return lookup(ring, v);
}
// Reads the same table as ringDecayMs, so an edit to ring moves both times.
float ringAttackMs(float v) noexcept
{
    return lookup(ring, v);
}
float attackTimeMs(float v) noexcept
{
    return lookup(attack, v);
}
float sustainTimeMs(float v) noexcept
{
    return lookup(sustain, v);
}
float decayTimeMs(float v) noexcept
{
    return lookup(decay, v);
}
float portamentoTimeMs(float v) noexcept
{
    return lookup(portamento, v);
}
float cutoffHz(float v) noexcept
{
    return lookup(cutoff, v);
}
float ringSpeedHz(float v) noexcept
{
    return lookup(ringSpeed, v);
}
float resonanceCurve(float v) noexcept
{
    return lookup(resonance, v);
}
float envInitialLevel(float v) noexcept
{
    return lookup(initialLevel, v);
}
float envAttackLevel(float v) noexcept
{
    return lookup(attackLevel, v);
}
float oscWidthCurve(float v) noexcept
{
    return lookup(width, v);
}
float oscNoiseLevel(float v) noexcept
{
    return lookup(noise, v);
}
float oscSineLevel(float v) noexcept
{
    return lookup(sine, v);
}
float vcaLevelCurve(float v) noexcept
{
    return lookup(vca, v);
}
float vcfLevelCurve(float v) noexcept
{
    return lookup(vcf, v);
}
float lfoRateHz(float v) noexcept
{
    return lookup(lfoRate, v);
}
float lfoPwmDepth(float v) noexcept
{
    return lookup(pwm, v);
}
float generalLevelCurve(float v) noexcept
{
    return lookup(general, v);
}

float modAmountCurve(float v) noexcept
{
    if (v >= 1.0f)
        return 1.0f;
    if (v <= -1.0f)
        return -1.0f;
    if (v < 0.0f)
        return -lookup(amount, -v);
    return lookup(amount, v);
}

float delayTimeMs(float v) noexcept
{
    // Read as upper bound, slope and offset, neighbouring pieces meet: at 0.1 both give 100 ms, at
    // 0.5 both give 500 and at 0.8 both give 2000. Changing one row alone would make the time jump
    // at a join.
    constexpr shared_synth::LinearPiece pieces[] = {{0.1f, 998.0f, 0.2f},
                                                    {0.5f, 1000.0f, -0.000001862645f},
                                                    {0.8f, 5000.0f, -1999.99988f},
                                                    {0.0f, 15000.0009766f, -10000.0009766f}};
    return shared_synth::piecewiseLinear(pieces, v);
}

float chorusRateHz(float v) noexcept
{
    constexpr shared_synth::LinearPiece pieces[] = {{0.1f, 0.1875f, 0.00625f},
                                                    {0.2f, 0.75f, -0.05f},
                                                    {0.3f, 8.999999f, -1.7f},
                                                    {0.0f, 27.142858505f, -7.142857551f}};
    return shared_synth::piecewiseLinear(pieces, v);
}

// Over the 64 steps of the value.
float detuneFactor(float v) noexcept
{
    constexpr shared_synth::LinearPiece pieces[] = {{2.0f, 0.002958f, 0.97f},
                                                    {21.0f, 0.001127f, 0.974f},
                                                    {42.0f, 0.0002958f, 0.99f},
                                                    {61.0f, 0.001158f, 0.954f},
                                                    {0.0f, 0.002958f, 0.846f}};
    return shared_synth::piecewiseLinear(pieces, 63.0f * v);
}

int32_t transposeSemitones(float v) noexcept
{
    // Maps 0, 0.5 and 1 to -36, 0 and 36 semitones; the cast then cuts towards zero, so 0.51
    // (0.72) is still 0.
    const float s = 72.0f * v - 36.0f;
    if (!std::isfinite(s))
        return 0;
    // Clamped before the cast because converting a float outside the integer's range is undefined.
    return static_cast<int32_t>(std::fmax(-1.0e6f, std::fmin(1.0e6f, s)));
}

float voiceLevelGain(float v) noexcept
{
    const float x = 63.0f * v;
    // The upper part is linear in decibels, and 0.05 turns decibels into an exponent of ten: v = 1
    // gives about -0.024 dB, a gain near 0.997. The lower part is linear in gain, so v = 0 gives
    // exactly 0.
    if (x > 45.0f)
        return std::pow(10.0f, (0.845f * x - 53.259f) * 0.05f);
    return x * 0.22f / 68.0f;
}

namespace
{
int32_t step16(float v) noexcept
{
    // NaN and values at or below 0 take step 0; from 15/16 upwards step 15 holds, so the result
    // can index a table of 16 without a further check.
    if (!(v > 0.0f))
        return 0;
    const float x = v * 16.0f;
    return x >= 15.0f ? 15 : static_cast<int32_t>(x);
}
} // namespace

// Rises from tempo / 8 to tempo * 9; v = 0.5 is step 8, tempo * 2.
int32_t lfoSyncFactor(float v) noexcept
{
    constexpr int32_t f[16] = {-8, -7, -6, -5, -4, -3, -2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    return f[step16(v)];
}

// Runs the opposite way to the LFO factors, because a higher value means a longer delay: v = 0 is
// tempo * 8 and v = 0.5 is tempo / 2.
int32_t delaySyncFactor(float v) noexcept
{
    constexpr int32_t f[16] = {8, 7, 6, 5, 4, 3, 2, 1, -2, -3, -4, -5, -6, -7, -8, -9};
    return f[step16(v)];
}

} // namespace Hl70Curves
} // namespace hl70
