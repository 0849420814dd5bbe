#pragma once

// How a module turns the connections that feed its inputs into one control value per
// input, how an envelope decides its gate from several gate sources, and the saturation
// curves and tiny-value flush that the filter, phaser, distortion and delay modules share.
//
// All routines are pure and allocation-free; audio thread.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/SignalBuffers.h"

#include <cmath>
#include <cstdint>

namespace meridan
{
// Gate states carried by gate ports.
namespace Gate
{
inline constexpr int32_t off = 0;
inline constexpr int32_t rising = 1; // note-on edge, this block
inline constexpr int32_t held = 2;
inline constexpr int32_t falling = 3; // note-off edge, this block
} // namespace Gate

// The amount of a connection after its amount curve and range scale (curve selector bits
// 0-3 the curve, bits 4-15 the range-scale index, clamped to the table).
float shapedAmount(int16_t amount, int16_t curveSelector) noexcept;

// Fills out[0..n-1] with one control value per input and returns the number of
// connections the n inputs use. connections and sources run in parallel, ordered by input
// port; counts holds the connections per input. Signal sources add nothing.
int gatherInputs(const ConnectionEntry* connections, const ModulePort* const* sources,
                 const int* counts, int n, float* out) noexcept;

// The gate state of a gate input from its first count sources (null sources count as off).
int32_t voteGate(int count, const ModulePort* const* sources) noexcept;

// sign(x) (1 - 2 / (E(2|x|) + 1)) with E the sixth-order (double) or fifth-order (float
// coefficients) series of the exponential.
// Inline: the distortion and the phasers call them several times a sample.
inline double tanhSeries6(double x) noexcept
{
    const double a = 2.0 * std::fabs(x);
    const double e = 1.0 + a + a * a / 2.0 + a * a * a / 6.0 + a * a * a * a / 24.0 +
                     a * a * a * a * a / 120.0 + a * a * a * a * a * a / 720.0;
    const double r = 1.0 - 2.0 / (e + 1.0);
    return x < 0.0 ? -r : r;
}

inline float tanhSeries5(float x) noexcept
{
    const float a = 2.0f * std::fabs(x);
    const float e =
        1.0f +
        a * (1.0f + a * (0.5f + a * (1.0f / 6.0f + a * (1.0f / 24.0f + a * (1.0f / 120.0f)))));
    const float r = 1.0f - 2.0f / (e + 1.0f);
    return x < 0.0f ? -r : r;
}

inline float flushTiny(float v) noexcept
{
    return (v > -1e-30f && v < 1e-30f) ? 0.0f : v;
}

// Third-order series of 1 - e^(-2 pi f / sr): the phasers' one-pole coefficient.
float onePoleCoefficient(float frequency, float sampleRate) noexcept;
} // namespace meridan
