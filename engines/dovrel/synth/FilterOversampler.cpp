#include "engines/dovrel/synth/FilterOversampler.h"
#include "engines/dovrel/synth/NormalEquations.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovrel
{

namespace
{
constexpr int kTaps = 66;
constexpr int kPhaseTaps = kTaps / 2;

struct Taps
{
    float h[kTaps];
};

// A symmetric lowpass of kTaps taps at twice the rate, fitted by weighted least squares: 1 up
// to 0.37 of the base rate, 0 from 0.5 (weighted 1000 to 1), nothing asked between. The pair
// (interpolation, then decimation) passes 0 to 0.365 of the base rate within 0.03 dB and keeps
// each image and alias over 75 dB down. Run once, at start-up.
Taps designLowpass() noexcept
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kPassEnd = 0.37;
    constexpr double kStopStart = 0.5;
    constexpr double kStopWeight = 1000.0;
    constexpr int kGrid = 600;
    constexpr int n = kPhaseTaps;
    constexpr double centre = 0.5 * (kTaps - 1);
    double a[n][n + 1] = {};
    for (int g = 0; g <= kGrid; ++g)
    {
        const double base = static_cast<double>(g) / kGrid; // of the base rate, 0 to 1
        double weight = 1.0;
        double target = 1.0;
        if (base > kStopStart)
        {
            weight = kStopWeight;
            target = 0.0;
        }
        else if (base > kPassEnd)
            continue;
        const double w = kPi * base; // radians per twice-rate sample
        double basis[n];
        for (int k = 0; k < n; ++k)
            basis[k] = 2.0 * std::cos(w * (centre - k));
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                a[i][j] += weight * basis[i] * basis[j];
            a[i][n] += weight * basis[i] * target;
        }
    }
    solveNormalEquations(a, n);
    Taps t{};
    for (int k = 0; k < n; ++k)
        t.h[k] = t.h[kTaps - 1 - k] = static_cast<float>(a[k][n] / a[k][k]);
    return t;
}
const Taps kLowpass = designLowpass();

// The taps trimmed to a DC gain of 1 in each direction: each phase of the interpolation (the
// odd taps 1..63, the even taps 2..64) and the decimation's 66 taps.
Taps trimmed(bool interpolation) noexcept
{
    double sum = 0.0;
    for (int k = interpolation ? 1 : 0; k < (interpolation ? kTaps - 1 : kTaps);
         k += interpolation ? 2 : 1)
        sum += static_cast<double>(kLowpass.h[k]);
    Taps t{};
    for (int k = 0; k < kTaps; ++k)
        t.h[k] = static_cast<float>(static_cast<double>(kLowpass.h[k]) / sum);
    return t;
}
const Taps kInterpolation = trimmed(true);
const Taps kDecimation = trimmed(false);
const float* const kInterpolationTaps = kInterpolation.h;
const float* const kDecimationTaps = kDecimation.h;
} // namespace

void FilterOversampler::reset() noexcept
{
    std::fill(inputHistory, inputHistory + kInputHistory, 0.0f);
    std::fill(upHistory, upHistory + kUpHistory, 0.0f);
}

WAVORIUM_AVX2_CLONES void FilterOversampler::interpolate(const float* input, float* up) noexcept
{
    // The input's newest 32 values for sample i are line[i .. i + 31], oldest first; the
    // earlier output takes the odd taps h[63], h[61], ..., h[1], the later the even ones.
    float line[kInputHistory + kBlockSize];
    for (int j = 0; j < kInputHistory; ++j)
        line[j] = inputHistory[j];
    for (int i = 0; i < kBlockSize; ++i)
        line[kInputHistory + i] = input[i];
    float first[kBlockSize] = {};
    float second[kBlockSize] = {};
    for (int k = 0; k < kPhaseTaps - 1; ++k)
    {
        const float a = kInterpolationTaps[63 - 2 * k];
        const float b = kInterpolationTaps[64 - 2 * k];
        for (int i = 0; i < kBlockSize; ++i)
        {
            first[i] += a * line[i + k];
            second[i] += b * line[i + k];
        }
    }
    for (int i = 0; i < kBlockSize; ++i)
    {
        up[2 * i] = first[i];
        up[2 * i + 1] = second[i];
    }
    std::copy(line + kBlockSize, line + kBlockSize + kInputHistory, inputHistory);
}

WAVORIUM_AVX2_CLONES void FilterOversampler::decimate(const float* up, float* output) noexcept
{
    // The newest 66 values for sample i are line[2i .. 2i + 65], oldest first, where line is
    // the history followed by the block. The taps are symmetric (h[k] = h[65 - k]), so each
    // even tap takes an even and an odd sample: h[2m] (line[2i + 2m] + line[2i + 65 - 2m]),
    // read from the line's even and odd halves as straight runs.
    constexpr int kHalfLine = (kUpHistory + kUpSize) / 2;
    float even[kHalfLine];
    float odd[kHalfLine];
    for (int j = 0; j < kUpHistory / 2; ++j)
    {
        even[j] = upHistory[2 * j];
        odd[j] = upHistory[2 * j + 1];
    }
    for (int i = 0; i < kBlockSize; ++i)
    {
        even[kUpHistory / 2 + i] = up[2 * i];
        odd[kUpHistory / 2 + i] = up[2 * i + 1];
    }
    float sum[kBlockSize] = {};
    for (int m = 0; m < kPhaseTaps; ++m)
    {
        const float h = kDecimationTaps[2 * m];
        for (int i = 0; i < kBlockSize; ++i)
            sum[i] += h * (even[i + m] + odd[i + kPhaseTaps - 1 - m]);
    }
    for (int i = 0; i < kBlockSize; ++i)
        output[i] = flushTiny(sum[i]);
    std::copy(up + kUpSize - kUpHistory, up + kUpSize, upHistory);
}

} // namespace dovrel
