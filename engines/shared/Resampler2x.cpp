/*
 * Convolves in direct form in both directions. interpolate stores one value and splits the taps
 * into an odd and an even phase, one per output; decimate stores two and runs the whole filter
 * once. Each stores before it reads, so the window behind the advanced write index includes the
 * new input.
 */
#include "engines/shared/Resampler2x.h"

#include <algorithm>

namespace shared_synth
{

namespace
{
// The first half of the symmetric lowpass; the second half is the same in reverse order.
constexpr float kHalf[Resampler2x::kTaps / 2] = {
    -0.000404f, -0.000726f, 0.000048f,  0.001858f,  0.002476f,  0.000296f,  -0.002176f,
    -0.000865f, 0.002994f,  0.002987f,  -0.002420f, -0.005131f, 0.000827f,  0.007281f,
    0.002379f,  -0.008448f, -0.007011f, 0.007810f,  0.012682f,  -0.004406f, -0.018474f,
    -0.002556f, 0.023051f,  0.013731f,  -0.024585f, -0.029802f, 0.020475f,  0.052395f,
    -0.005726f, -0.088231f, -0.037464f, 0.185832f,  0.404465f};

// Interpolation sums the 32 newest values: h[63], h[61], ..., h[1] (oldest first) for the first
// output and h[64], h[62], ..., h[2] for the second.
constexpr int kInterpolationSpan = 32;

// Writes value at the write index (kHalfRing + offset) and 256 below it, then advances.
inline void writeTwice(float* ring, int& offset, float value) noexcept
{
    // After a write at offset 255 the offset returns to 0, and the 32-value window is
    // ring[224..255], the lower copies. At offset 10 it is ring[234..265], running from lower into
    // upper copies without a break.
    ring[Resampler2x::kHalfRing + offset] = value;
    ring[offset] = value;
    if (++offset == Resampler2x::kHalfRing)
        offset = 0;
}
} // namespace

const float Resampler2x::kFilter[kTaps] = {
    kHalf[0],  kHalf[1],  kHalf[2],  kHalf[3],  kHalf[4],  kHalf[5],  kHalf[6],  kHalf[7],
    kHalf[8],  kHalf[9],  kHalf[10], kHalf[11], kHalf[12], kHalf[13], kHalf[14], kHalf[15],
    kHalf[16], kHalf[17], kHalf[18], kHalf[19], kHalf[20], kHalf[21], kHalf[22], kHalf[23],
    kHalf[24], kHalf[25], kHalf[26], kHalf[27], kHalf[28], kHalf[29], kHalf[30], kHalf[31],
    kHalf[32], kHalf[32], kHalf[31], kHalf[30], kHalf[29], kHalf[28], kHalf[27], kHalf[26],
    kHalf[25], kHalf[24], kHalf[23], kHalf[22], kHalf[21], kHalf[20], kHalf[19], kHalf[18],
    kHalf[17], kHalf[16], kHalf[15], kHalf[14], kHalf[13], kHalf[12], kHalf[11], kHalf[10],
    kHalf[9],  kHalf[8],  kHalf[7],  kHalf[6],  kHalf[5],  kHalf[4],  kHalf[3],  kHalf[2],
    kHalf[1],  kHalf[0]};

void Resampler2x::reset() noexcept
{
    std::fill(interpolationRing, interpolationRing + kRingSize, 0.0f);
    std::fill(decimationRing, decimationRing + kRingSize, 0.0f);
    interpolationOffset = 0;
    decimationOffset = 0;
}

void Resampler2x::interpolate(float x, float& first, float& second) noexcept
{
    writeTwice(interpolationRing, interpolationOffset, x);
    const float* oldest = interpolationRing + kHalfRing + interpolationOffset - kInterpolationSpan;
    double a = 0.0;
    double b = 0.0;
    for (int k = 0; k < kInterpolationSpan; ++k)
    {
        const double v = oldest[k];
        a += v * static_cast<double>(kFilter[63 - 2 * k]);
        b += v * static_cast<double>(kFilter[64 - 2 * k]);
    }
    // Each phase holds about half of the filter's sum, hence the factor 2. An input of 1 peaks at
    // 2 * 0.404465 = 0.809, in second 15 calls later and in first one call after that.
    first = static_cast<float>(2.0 * a);
    second = static_cast<float>(2.0 * b);
}

float Resampler2x::decimate(float first, float second) noexcept
{
    // The earlier sample goes in first, as the window is read in time order; the newest then meets
    // h[0] and the oldest h[65].
    writeTwice(decimationRing, decimationOffset, first);
    writeTwice(decimationRing, decimationOffset, second);
    const float* oldest = decimationRing + kHalfRing + decimationOffset - kTaps;
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k)
        sum += static_cast<double>(oldest[k]) * static_cast<double>(kFilter[kTaps - 1 - k]);
    return static_cast<float>(sum);
}
} // namespace shared_synth
