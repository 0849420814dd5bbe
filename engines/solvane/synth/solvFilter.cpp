#include "engines/solvane/synth/solvFilter.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace solvane
{

namespace
{
// Correction tables: nine rows (emphasis 0, 0.5, ..., 4) on the cutoff grid 10..90 Hz,
// 100..900 Hz, 1..9 kHz, 10..20 kHz (38 points). The last point of the emphasis-0 cutoff row
// (200 kHz at 20 kHz) is the instrument's own and opens the filter fully at the top.
const float kCutoffKHz[9][38] = {
    {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f,  0.4f,
     0.5f,  0.6f,  0.7f,  0.8f,  0.9f,  1.0f,  2.0f,  3.0f,  4.0f,  5.0f,  6.0f,  7.0f,  8.0f,
     9.0f,  10.0f, 11.0f, 12.0f, 13.0f, 14.3f, 15.5f, 17.0f, 18.0f, 19.5f, 20.5f, 200.0f},
    {0.01f, 0.02f,  0.03f,  0.04f,  0.05f,  0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f, 0.4f,
     0.5f,  0.601f, 0.701f, 0.805f, 0.905f, 1.01f, 2.04f, 3.1f,  4.1f,  5.1f,  6.1f,  7.2f, 8.2f,
     9.2f,  10.0f,  11.0f,  12.3f,  13.3f,  15.0f, 16.0f, 18.0f, 19.2f, 20.5f, 22.0f, 23.5f},
    {0.01f, 0.02f,  0.03f,  0.04f,  0.05f, 0.06f,  0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f, 0.4f,
     0.5f,  0.603f, 0.703f, 0.805f, 0.91f, 1.015f, 2.05f, 3.11f, 4.1f,  5.2f,  6.3f,  7.5f, 8.6f,
     9.5f,  10.6f,  11.9f,  13.3f,  14.3f, 15.6f,  17.0f, 19.0f, 20.2f, 21.5f, 23.5f, 24.5f},
    {0.01f, 0.02f,  0.03f,  0.04f,  0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f,  0.4f,
     0.5f,  0.604f, 0.705f, 0.805f, 0.91f, 1.02f, 2.05f, 3.11f, 4.15f, 5.2f,  6.4f,  7.55f, 8.6f,
     10.0f, 11.2f,  11.5f,  14.0f,  15.3f, 16.5f, 18.0f, 20.0f, 21.0f, 22.4f, 24.0f, 26.0f},
    {0.01f,  0.02f,  0.03f,  0.04f,  0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f,  0.4f,
     0.501f, 0.605f, 0.705f, 0.805f, 0.91f, 1.02f, 2.06f, 3.14f, 4.2f,  5.3f,  6.5f,  7.75f, 8.9f,
     10.2f,  11.4f,  12.9f,  14.4f,  15.5f, 17.0f, 18.5f, 20.4f, 22.0f, 23.4f, 25.0f, 27.0f},
    {0.01f,  0.02f,  0.03f,  0.04f,  0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f, 0.4f,
     0.501f, 0.605f, 0.705f, 0.808f, 0.91f, 1.02f, 2.07f, 3.15f, 4.25f, 5.4f,  6.6f,  7.8f, 9.1f,
     10.4f,  11.6f,  13.0f,  14.6f,  15.9f, 17.4f, 19.4f, 21.0f, 22.7f, 23.8f, 26.0f, 28.0f},
    {0.01f,  0.02f,  0.03f,  0.04f,  0.05f,  0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f,  0.4f,
     0.502f, 0.605f, 0.705f, 0.808f, 0.916f, 1.02f, 2.07f, 3.15f, 4.25f, 5.4f,  6.6f,  7.85f, 9.15f,
     10.5f,  11.8f,  13.2f,  14.8f,  16.4f,  18.1f, 19.4f, 21.4f, 23.1f, 24.8f, 27.0f, 29.0f},
    {0.01f,  0.02f,  0.03f,  0.04f, 0.05f,  0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f, 0.4f,
     0.502f, 0.605f, 0.705f, 0.81f, 0.916f, 1.02f, 2.08f, 3.15f, 4.3f,  5.45f, 6.7f,  7.9f, 9.15f,
     10.5f,  11.9f,  13.4f,  14.8f, 16.4f,  18.1f, 19.8f, 21.8f, 23.2f, 25.0f, 27.2f, 29.2f},
    {0.01f,  0.02f,  0.03f,  0.04f, 0.05f,  0.06f, 0.07f, 0.08f, 0.09f, 0.1f,  0.2f,  0.3f, 0.4f,
     0.502f, 0.605f, 0.705f, 0.81f, 0.916f, 1.02f, 2.05f, 3.15f, 4.3f,  5.45f, 6.7f,  7.9f, 9.2f,
     10.6f,  11.9f,  13.4f,  14.8f, 16.4f,  18.1f, 20.0f, 22.1f, 23.5f, 25.5f, 27.5f, 29.5f},
};
const float kFeedback[9][38] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
     1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
     1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f, 1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.92f, 0.92f, 0.92f, 0.91f, 0.9f, 0.9f,
     0.9f,  0.9f,  0.85f, 0.83f, 0.82f, 0.8f,  0.77f, 0.68f, 0.67f, 0.67f, 0.66f, 0.62f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f,  1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.95f, 0.92f, 0.91f, 0.88f, 0.86f, 0.85f, 0.85f,
     0.85f, 0.82f, 0.82f, 0.78f, 0.77f, 0.76f, 0.74f, 0.68f, 0.65f, 0.65f, 0.64f, 0.6f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f,  1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.95f, 0.92f, 0.91f, 0.88f, 0.86f, 0.85f, 0.84f,
     0.8f,  0.77f, 0.77f, 0.73f, 0.72f, 0.71f, 0.7f,  0.67f, 0.64f, 0.63f, 0.62f, 0.6f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f,  1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.94f, 0.91f, 0.89f, 0.86f, 0.85f, 0.84f, 0.82f,
     0.78f, 0.76f, 0.75f, 0.71f, 0.7f,  0.69f, 0.66f, 0.65f, 0.63f, 0.61f, 0.6f,  0.59f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f, 1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.93f, 0.9f,  0.89f, 0.86f, 0.83f, 0.8f, 0.79f,
     0.77f, 0.76f, 0.75f, 0.71f, 0.69f, 0.68f, 0.64f, 0.64f, 0.62f, 0.61f, 0.59f, 0.58f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f, 1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.92f, 0.9f,  0.88f, 0.85f, 0.83f, 0.8f, 0.78f,
     0.76f, 0.76f, 0.73f, 0.7f,  0.69f, 0.66f, 0.64f, 0.62f, 0.61f, 0.6f,  0.58f, 0.57f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f, 1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.93f, 0.9f,  0.88f, 0.85f, 0.82f, 0.8f, 0.78f,
     0.76f, 0.76f, 0.72f, 0.7f,  0.68f, 0.66f, 0.64f, 0.62f, 0.61f, 0.59f, 0.58f, 0.57f},
    {0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.9f,  0.99f, 1.0f,  1.0f, 1.0f,
     0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.93f, 0.95f, 0.9f,  0.85f, 0.82f, 0.8f, 0.78f,
     0.76f, 0.76f, 0.72f, 0.7f,  0.68f, 0.66f, 0.64f, 0.62f, 0.61f, 0.59f, 0.58f, 0.57f},
};
const float kInput[9][38] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
     1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
     1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.97f, 0.97f, 0.97f, 0.97f, 0.96f, 0.96f,
     0.96f, 0.96f, 0.96f, 0.95f, 0.95f, 0.94f, 0.92f, 0.89f, 0.88f, 0.88f, 0.88f, 0.87f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.97f, 0.96f, 0.96f, 0.94f, 0.92f, 0.92f, 0.9f,
     0.92f, 0.91f, 0.91f, 0.87f, 0.86f, 0.85f, 0.84f, 0.82f, 0.82f, 0.81f, 0.8f,  0.8f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.97f, 0.96f, 0.96f, 0.94f, 0.92f, 0.92f, 0.9f,
     0.88f, 0.87f, 0.86f, 0.84f, 0.84f, 0.83f, 0.82f, 0.8f,  0.79f, 0.78f, 0.77f, 0.76f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.95f, 0.93f, 0.92f, 0.9f,  0.9f,  0.89f, 0.88f,
     0.83f, 0.84f, 0.84f, 0.8f,  0.81f, 0.8f,  0.79f, 0.76f, 0.75f, 0.74f, 0.73f, 0.72f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.95f, 0.93f, 0.92f, 0.9f,  0.88f, 0.86f, 0.84f,
     0.83f, 0.83f, 0.83f, 0.8f,  0.78f, 0.77f, 0.74f, 0.73f, 0.73f, 0.72f, 0.71f, 0.7f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.95f, 0.92f, 0.9f,  0.88f, 0.88f, 0.86f, 0.83f,
     0.82f, 0.81f, 0.8f,  0.77f, 0.76f, 0.74f, 0.73f, 0.7f,  0.69f, 0.68f, 0.67f, 0.66f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.95f, 0.92f, 0.9f,  0.88f, 0.88f, 0.86f, 0.83f,
     0.82f, 0.81f, 0.79f, 0.77f, 0.76f, 0.73f, 0.73f, 0.7f,  0.69f, 0.68f, 0.67f, 0.66f},
    {1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,  1.0f,
     0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.95f, 0.92f, 0.9f,  0.88f, 0.88f, 0.86f, 0.83f,
     0.82f, 0.81f, 0.79f, 0.76f, 0.75f, 0.72f, 0.7f,  0.7f,  0.69f, 0.67f, 0.66f, 0.66f},
};

constexpr double kTwoPi = 6.283185307179586;
constexpr float kSemitonesPerUnit = 108.0f; // contour amount and cutoff inputs
constexpr float kModulationPerUnit = -60.0f;
constexpr float kFastStep = 0.5f; // semitones between neighbouring samples
constexpr float kBleed = 0.00125f;
constexpr float kNoiseDepth = 0.00005f;
constexpr float kCutoffSmoothing = 0.9f;
constexpr float kMinCutoff = 10.0f;
constexpr float kMaxCorrectedCutoff = 19999.0f;
constexpr float kOpenMargin = 0.99999f; // below the table's entry by more than three roundings

double logisticStep(double x, double r) noexcept
{
    x = r * 4.0 * x * (1.0 - x);
    if (x == 0.0)
        x = 1e-6;
    else if (x == 1.0)
        x = 0.999999;
    return x;
}

// Where a cutoff c (10..19999 Hz) falls on the tables' grid: the column left of it and the
// fraction towards the next. One lookup serves every row read at that cutoff.
struct GridPoint
{
    int column;
    float fraction;
};

GridPoint gridPoint(float c) noexcept
{
    float scale = 0.001f;
    int offset = 17;
    if (c < 100.0f)
    {
        scale = 0.1f;
        offset = -1;
    }
    else if (c < 1000.0f)
    {
        scale = 0.01f;
        offset = 8;
    }
    const float t = c * scale;
    const int n = static_cast<int>(t);
    return {std::clamp(n + offset, 0, 36), t - static_cast<float>(n)};
}

float rowAt(const float* row, GridPoint p) noexcept
{
    return (1.0f - p.fraction) * row[p.column] + p.fraction * row[p.column + 1];
}

// The feedback's arctangent by an odd minimax polynomial on [0, 1] and the identity
// atan(x) = pi/2 - atan(1/x) beyond: within 2e-6 rad of std::atan everywhere, several times
// cheaper; the ladder takes four per sample and voice.
double fastAtan(double x) noexcept
{
    // Branch-free, so that a signal swinging across +-1 costs no mispredictions.
    const double a = std::fabs(x);
    const bool inverted = a > 1.0;
    const double z = inverted ? 1.0 / a : a;
    const double z2 = z * z;
    const double p =
        z * (0.99997726 +
             z2 * (-0.33262347 +
                   z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 + z2 * -0.01172120)))));
    const double folded = inverted ? 1.5707963267948966 - p : p;
    return std::copysign(folded, x);
}

// fastAtan() for |x| <= 1, operation for operation.
double fastAtanWithinOne(double x) noexcept
{
    const double z = std::fabs(x);
    const double z2 = z * z;
    const double p =
        z * (0.99997726 +
             z2 * (-0.33262347 +
                   z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 + z2 * -0.01172120)))));
    return std::copysign(p, x);
}

int gainRow(float e) noexcept
{
    return std::clamp(static_cast<int>(std::floor(e / 0.5f)), 0, 8);
}
} // namespace

double solvFilter::saturate(double x) noexcept
{
    return fastAtan(x);
}

double solvFilter::correctedCutoff(float c, float e) noexcept
{
    if (c < kMinCutoff)
        return static_cast<double>(c) * kTwoPi;
    c = std::min(c, kMaxCorrectedCutoff);
    double khz = 0.0;
    if (e >= kMaxEmphasis)
    {
        khz = rowAt(kCutoffKHz[8], gridPoint(c));
    }
    else
    {
        const int k = gainRow(e);
        const float w = ((static_cast<float>(k) + 1.0f) * 0.5f - e) * 2.0f;
        const GridPoint p = gridPoint(c);
        khz = w * rowAt(kCutoffKHz[k], p) + (1.0f - w) * rowAt(kCutoffKHz[k + 1], p);
    }
    return khz * 1000.0 * kTwoPi;
}

float solvFilter::feedbackCorrection(float c, float e) noexcept
{
    if (c < kMinCutoff)
        return 1.0f;
    return rowAt(kFeedback[gainRow(e)], gridPoint(std::min(c, kMaxCorrectedCutoff)));
}

float solvFilter::inputCorrection(float c, float e) noexcept
{
    if (c < kMinCutoff)
        return 1.0f;
    return rowAt(kInput[gainRow(e)], gridPoint(std::min(c, kMaxCorrectedCutoff)));
}

int solvFilter::prepare(int blockLength, int historyLength, const float* semitoneTable,
                        int semitoneSize)
{
    release();
    block = blockLength;
    history = historyLength;
    semitones = semitoneTable;
    semitoneCount = semitoneSize;
    semitonesRise = semitones != nullptr && semitoneCount > 0 && semitones[0] > 0.0f;
    for (int i = 1; semitonesRise && i < semitoneCount; ++i)
        semitonesRise = semitones[i] >= semitones[i - 1];
    const size_t length = static_cast<size_t>(block + history);
    storage.reset(new (std::nothrow) float[length * kVoices]);
    modulationStorage.reset(new (std::nothrow) float[length * kWideGroup]);
    noiseStorage.reset(new (std::nothrow) double[static_cast<size_t>(block) * kWideGroup]);
    coefficientStorage.reset(
        new (std::nothrow) double[static_cast<size_t>(block) * kWideGroup * 5]);
    ladderStorage.reset(new (std::nothrow) double[static_cast<size_t>(block) * kWideGroup * 4]);
    if (storage == nullptr || modulationStorage == nullptr || noiseStorage == nullptr ||
        coefficientStorage == nullptr || ladderStorage == nullptr || semitones == nullptr)
    {
        release();
        return 1;
    }
    std::fill(storage.get(), storage.get() + length * kVoices, 0.0f);
    std::fill(modulationStorage.get(), modulationStorage.get() + length * kWideGroup, 0.0f);
    for (int i = 0; i < kVoices; ++i)
    {
        Voice& v = voices[i];
        v = Voice();
        v.out.controlRate = 0;
        v.out.data = storage.get() + length * static_cast<size_t>(i) + static_cast<size_t>(history);
        v.out.history = history;
        v.out.length = block;
    }
    voiceCount = kVoices;
    rate = 44100.0f;
    alwaysProcess = 0;
#if WAVORIUM_SOLVANE_WIDE_LADDER
    wideVectors = __builtin_cpu_supports("avx512f") ? 2 : (__builtin_cpu_supports("avx") ? 1 : 0);
#endif
    active = 0;
    clearPending = 0;
    users = 0;
    jitterValue = 0.1;
    jitterSmoothed = 0.0f;
    jitterCoefficient = 2e-6f;
    jitterAmount = 1.0f;
    noiseValue = 0.1;
    return 0;
}

void solvFilter::release() noexcept
{
    storage.reset();
    modulationStorage.reset();
    noiseStorage.reset();
    coefficientStorage.reset();
    ladderStorage.reset();
    for (Voice& v : voices)
        v.out.data = nullptr;
}

void solvFilter::setSampleRate(float newRate) noexcept
{
    rate = newRate;
}

int solvFilter::command(int code, Record& r) noexcept
{
    Voice& v = voices[clampVoice(r.voice)];
    switch (code)
    {
    case kVoiceCommand:
        v.cutoffTarget = std::max(r.cutoff, kMinCutoff);
        if (r.emphasis > kMaxEmphasis)
            r.emphasis = kMaxEmphasis;
        v.emphasisBase = r.emphasis;
        break;
    case kGateCommand:
        if (v.gate == kSounding && r.gate == kIdle && v.out.data != nullptr)
            clearOutput(v);
        v.gate = r.gate;
        break;
    case kContourAmountCommand:
        v.contourAmount = r.amount * kSemitonesPerUnit;
        break;
    case kModulationAmountCommand:
        v.modulationAmount = r.amount * kModulationPerUnit;
        break;
    case kVoiceCountCommand:
        voiceCount = std::clamp(r.count, 0, kVoices);
        break;
    case kAlwaysOnCommand:
        alwaysProcess = 1;
        break;
    case kAlwaysOffCommand:
        alwaysProcess = 0;
        break;
    case kJitterCommand:
        jitterCoefficient = r.value;
        jitterAmount = r.value2;
        break;
    default:
        break;
    }
    return 0;
}

int solvFilter::connectInput(int voice, int kind, const SignalBuffer* buffer, int sourceId) noexcept
{
    if (buffer == nullptr)
        return 1;
    Voice& v = voices[clampVoice(voice)];
    const SignalBuffer** single = nullptr;
    switch (kind)
    {
    case kModulationInput:
        single = &v.modulation;
        break;
    case kContourInput:
        single = &v.contour;
        break;
    case kAudioInput:
        single = &v.audio;
        break;
    case kCutoffInput:
    case kEmphasisInput:
        return (kind == kCutoffInput ? v.cutoffInputs : v.emphasisInputs).add(buffer, sourceId);
    default:
        return 1;
    }
    if (*single != nullptr)
        return 1;
    *single = buffer;
    return 0;
}

void solvFilter::disconnectInput(int voice, int kind, int sourceId) noexcept
{
    Voice& v = voices[clampVoice(voice)];
    switch (kind)
    {
    case kModulationInput:
        v.modulation = nullptr;
        break;
    case kContourInput:
        v.contour = nullptr;
        break;
    case kAudioInput:
        v.audio = nullptr;
        break;
    case kCutoffInput:
    case kEmphasisInput:
        (kind == kCutoffInput ? v.cutoffInputs : v.emphasisInputs).remove(sourceId);
        break;
    default:
        break;
    }
}

SignalBuffer* solvFilter::attachOutput(int voice) noexcept
{
    if (storage == nullptr)
        return nullptr;
    ++users;
    active = 1;
    clearPending = 1;
    return &voices[clampVoice(voice)].out;
}

void solvFilter::releaseOutput(int /*voice*/) noexcept
{
    if (users > 0 && --users == 0)
    {
        active = 0;
        clearPending = 1;
    }
}

void solvFilter::clearOutput(Voice& v) noexcept
{
    std::fill(v.out.data - history, v.out.data + block, 0.0f);
}

void solvFilter::process() noexcept
{
    if (storage == nullptr)
        return;
    if (active == 0)
    {
        if (clearPending != 0)
        {
            clearPending = 0;
            for (Voice& v : voices)
                clearOutput(v);
        }
        return;
    }
    clearPending = 0;
    const SignalBuffer* sharedInput =
        voices[0].audio != nullptr && voices[0].audio->sharedByVoices != 0 ? voices[0].audio
                                                                           : nullptr;
    Lane lanes[kWideGroup];
    const int groupLimit = wideVectors != 0 ? kWideGroup : kGroup;
    int count = 0;
    const size_t length = static_cast<size_t>(block + history);
    for (int i = 0; i < voiceCount; ++i)
    {
        Voice& v = voices[i];
        if (alwaysProcess != 0 || v.gate == kSounding)
        {
            const SignalBuffer* in = sharedInput != nullptr ? sharedInput : v.audio;
            if (in != nullptr && in->data != nullptr)
            {
                Lane& lane = lanes[count];
                lane.voice = &v;
                lane.input = in->data;
                lane.modulation = modulationStorage.get() + length * static_cast<size_t>(count) +
                                  static_cast<size_t>(history);
                lane.noise = noiseStorage.get() + static_cast<size_t>(block * count);
                prepareLane(lane);
                if (++count == groupLimit)
                {
                    runLanes(lanes, count);
                    count = 0;
                }
            }
            v.runState = kSounding;
        }
        else
        {
            if (v.runState == kSounding)
                clearOutput(v);
            v.runState = kIdle;
        }
    }
    if (count > 0)
        runLanes(lanes, count);
}

WAVORIUM_AVX2_CLONES void solvFilter::prepareLane(Lane& lane) noexcept
{
    Voice& v = *lane.voice;
    jitterValue = logisticStep(jitterValue, 1.0);
    jitterSmoothed +=
        (static_cast<float>(1.0 - 2.0 * jitterValue) - jitterSmoothed) * jitterCoefficient;
    v.smoothedCutoff +=
        ((1.0f + jitterSmoothed * jitterAmount) * v.cutoffTarget - v.smoothedCutoff) *
        kCutoffSmoothing;

    float* out = v.out.data;
    std::copy(out + block - history, out + block, out - history);

    // Cutoff modulation in semitones, history included.
    float* mod = lane.modulation;
    bool fast = false;
    if (v.contour != nullptr && v.contour->data != nullptr)
    {
        const float* c = v.contour->data;
        const float amount = v.contourAmount;
        if (v.contour->controlRate != 0)
            std::fill(mod - history, mod + block, c[0] * amount);
        else
            for (int j = -history; j < block; ++j)
                mod[j] = c[j] * amount;
        // A step between neighbours (or from the last block's value) beyond kFastStep: separate
        // from the products, so that both loops run several samples per instruction.
        int steps = block > 0 && std::fabs(mod[0] - v.lastModulation) > kFastStep ? 1 : 0;
        for (int j = 1; j < block; ++j)
            steps += std::fabs(mod[j] - mod[j - 1]) > kFastStep ? 1 : 0;
        fast = steps != 0;
    }
    else
    {
        std::fill(mod - history, mod + block, 0.0f);
    }
    float a = v.cutoffInputs.sum(0.0f, kSemitonesPerUnit);
    if (v.modulation != nullptr && v.modulation->data != nullptr)
    {
        if (v.modulation->controlRate != 0)
        {
            a += v.modulationAmount * v.modulation->controlValue();
        }
        else
        {
            const float* m = v.modulation->data;
            for (int j = -history; j < block; ++j)
                mod[j] += m[j] * v.modulationAmount;
            fast = true;
        }
    }
    if (a != 0.0f)
        for (int j = -history; j < block; ++j)
            mod[j] += a;
    if (!fast)
    {
        const float first = mod[0];
        const float last = v.lastModulation;
        if (std::fabs(first - last) > kFastStep)
        {
            for (int j = 0; j < block; ++j)
                mod[j] =
                    last + static_cast<float>(j + 1) * (first - last) / static_cast<float>(block);
            mod[-1] = last;
            mod[-2] = last;
        }
        v.lastModulation = first;
    }
    else
    {
        v.lastModulation = mod[block - 1];
    }

    // A filter held open: the table rises, so from the first entry that takes the cutoff to the
    // tables' top (with a margin for the three roundings of an interpolation below it) every
    // position at or above it does, and the ladder needs no per-sample table reads. A NaN fails
    // the test and is left to the full path.
    lane.open = false;
    if (semitonesRise && block > 0)
    {
        const float cutoff = v.smoothedCutoff;
        const auto opens = [&](int i)
        { return semitones[i] * kOpenMargin * cutoff >= kMaxCorrectedCutoff; };
        const int last = semitoneCount - 1;
        if (opens(last))
        {
            // The first entry that opens, as the voice's last block found it while the cutoff
            // holds it there, else searched anew.
            int high = v.openFrom;
            if (!(high >= 0 && high <= last && opens(high) && (high == 0 || !opens(high - 1))))
            {
                high = last;
                int low = -1; // opens(low) is false or low is before the table
                while (high - low > 1)
                {
                    const int middle = low + (high - low) / 2;
                    if (opens(middle))
                        high = middle;
                    else
                        low = middle;
                }
                v.openFrom = high;
            }
            const float first = static_cast<float>(high);
            const float centre = static_cast<float>(semitoneCount / 2);
            int below = 0;
            for (int j = 0; j < block; ++j)
                below += mod[j] + centre >= first ? 0 : 1;
            lane.open = below == 0;
        }
    }

    const float m = v.emphasisInputs.sum();
    const float e =
        std::clamp(m != 0.0f ? v.emphasisBase + 4.0f * m : v.emphasisBase, 0.0f, kMaxEmphasis);
    lane.emphasis = e;
    lane.bleed = kBleed * e;
    // The table rows of this emphasis, as correctedCutoff() and the corrections pick them; at
    // the top the blend takes row 8 twice with weight 1, which adds an exact zero.
    const int row = gainRow(e);
    lane.feedbackRow = kFeedback[row];
    lane.inputRow = kInput[row];
    if (e >= kMaxEmphasis)
    {
        lane.cutoffRows[0] = kCutoffKHz[8];
        lane.cutoffRows[1] = kCutoffKHz[8];
        lane.cutoffWeight = 1.0f;
    }
    else
    {
        lane.cutoffRows[0] = kCutoffKHz[row];
        lane.cutoffRows[1] = kCutoffKHz[row + 1];
        lane.cutoffWeight = ((static_cast<float>(row) + 1.0f) * 0.5f - e) * 2.0f;
    }
    // The noise draws of this voice's block, in the order the ladder takes them.
    // The generator runs in a local: stores through lane.noise could alias the member and
    // would put a store and reload into its serial chain.
    if (e != 0.0f)
    {
        double noise = noiseValue;
        for (int j = 0; j < block; ++j)
        {
            noise = logisticStep(noise, 0.999);
            lane.noise[j] = noise;
        }
        noiseValue = noise;
    }
}

inline __attribute__((always_inline)) void solvFilter::laneCoefficients(const Lane& lane,
                                                                        const Coefficients& out,
                                                                        int stride,
                                                                        bool oneRow) noexcept
{
    const double fourRate = 8.0 * static_cast<double>(rate);
    const float e = lane.emphasis;
    const float cutoff = lane.voice->smoothedCutoff;
    const float noiseDepth = kNoiseDepth * e * e * e * e;
    const float centre = static_cast<float>(semitoneCount / 2);
    const float* const modulation = lane.modulation;
    // Corrections and coefficients change only with the cutoff: recomputed when it moves. The
    // semitone ratio of the last modulation value: a held modulation (the common case) skips
    // the table read. NaN never matches, so the first sample always reads; the first cutoff is
    // positive, so it always computes. From the minimum up, everything below reads the cutoff
    // only as clamped to the tables' top, so the clamped value is the key: an open filter whose
    // modulation sweeps above the top computes once.
    double gain = 1.0, k = 0.0, g = 0.0, h = 0.0;
    const auto coefficients = [&](float c) __attribute__((always_inline))
    {
        // correctedCutoff() and the two corrections at once, from one grid lookup.
        float input = 1.0f;
        float feedback = 1.0f;
        double w = static_cast<double>(c) * kTwoPi;
        if (!(c < kMinCutoff))
        {
            const GridPoint at = gridPoint(c);
            input = rowAt(lane.inputRow, at);
            feedback = rowAt(lane.feedbackRow, at);
            const float u = lane.cutoffWeight;
            const double khz =
                u * rowAt(lane.cutoffRows[0], at) + (1.0f - u) * rowAt(lane.cutoffRows[1], at);
            w = khz * 1000.0 * kTwoPi;
        }
        gain = input;
        k = e == 0.0f ? 0.0 : e / gain * feedback;
        g = 1.0 - fourRate / w;
        h = 1.0 / (2.0 - g);
    };
    const auto writeCoefficients = [&](int at) __attribute__((always_inline))
    {
        out.gain[at] = gain;
        out.feedback[at] = k;
        out.g[at] = g;
        out.h[at] = h;
    };
    const auto writeInput = [&](int j) __attribute__((always_inline))
    {
        double x0 = lane.input[j];
        if (e != 0.0f)
            x0 += modulation[j] * lane.bleed + (2.0 * lane.noise[j] - 1.0) * noiseDepth;
        out.input[j * stride] = x0;
    };
    const auto write = [&](int j) __attribute__((always_inline))
    {
        writeCoefficients(j * stride);
        writeInput(j);
    };
    if (lane.open)
    {
        // Every sample's cutoff clamps to the top: the coefficients of the first serve all,
        // written once when the ladder reads them so.
        coefficients(kMaxCorrectedCutoff);
        if (oneRow)
        {
            writeCoefficients(0);
            for (int j = 0; j < block; ++j)
                writeInput(j);
        }
        else
            for (int j = 0; j < block; ++j)
                write(j);
        return;
    }
    float lastModulation = std::numeric_limits<float>::quiet_NaN();
    float ratio = 0.0f;
    float lastCutoff = -1.0f;
    for (int j = 0; j < block; ++j)
    {
        const float mj = modulation[j];
        if (!(mj == lastModulation))
        {
            lastModulation = mj;
            ratio = shared_synth::lookupClamped(semitones, semitoneCount, mj + centre);
        }
        const float product = ratio * cutoff;
        const float c = product < kMinCutoff ? product : std::min(product, kMaxCorrectedCutoff);
        if (c != lastCutoff)
        {
            lastCutoff = c;
            coefficients(c);
        }
        write(j);
    }
}

template <std::size_t Width>
inline __attribute__((always_inline)) void solvFilter::runLaneGroup(Lane* lanes, int count) noexcept
{
    constexpr int G = static_cast<int>(Width);
    // The lanes' states side by side (lane q at index q), so that every step of the ladder is
    // one loop over kGroup independent lanes, which the compiler turns into vector arithmetic.
    // Unused lanes run on zeros and are discarded. Each lane's arithmetic is that of a voice
    // rendered alone, operation for operation.
    const size_t span = static_cast<size_t>(block) * Width;
    double* const base = coefficientStorage.get();
    const Coefficients at{base, base + span, base + 2 * span, base + 3 * span, base + 4 * span};
    bool resonant = false;
    bool open = true;
    for (int q = 0; q < count; ++q)
    {
        resonant = resonant || lanes[q].emphasis != 0.0f;
        open = open && lanes[q].open;
    }
    // A group held open without emphasis has the same coefficients all block long: one row.
    const bool oneRow = open && !resonant;
    for (int q = 0; q < count; ++q)
        laneCoefficients(lanes[q], {at.gain + q, at.feedback + q, at.g + q, at.h + q, at.input + q},
                         G, oneRow);
    if (count < G)
        for (int j = 0; j < block; ++j)
        {
            if (j == 0 || !oneRow)
                for (double* a : {at.gain, at.feedback, at.g, at.h})
                    std::fill(a + j * G + count, a + (j + 1) * G, 0.0);
            std::fill(at.input + j * G + count, at.input + (j + 1) * G, 0.0);
        }

    double x1[Width] = {}, x2[Width] = {}, s[4][Width] = {}, p[4][Width] = {};
    float* outs[Width] = {};
    for (int q = 0; q < count; ++q)
    {
        const Voice& v = *lanes[q].voice;
        x1[q] = v.x1;
        x2[q] = v.x2;
        for (int n = 0; n < 4; ++n)
        {
            s[n][q] = v.stageOut[n];
            p[n][q] = v.stageIn[n];
        }
        outs[q] = lanes[q].voice->out.data;
    }
    if (!resonant)
        runLinearLadder<Width>(at, oneRow ? 0 : G, count, x1, x2, s, p, outs);
    for (int j = 0; j < block && resonant; ++j)
    {
        const double* const gain = at.gain + j * G;
        const double* const k = at.feedback + j * G;
        const double* const g = at.g + j * G;
        const double* const h = at.h + j * G;
        const double* const x0 = at.input + j * G;
        double sub[4][Width];
        for (int q = 0; q < G; ++q)
        {
            sub[0][q] = (0.875 * x1[q] + 0.28125 * x2[q] - 0.03125 * x0[q]) * gain[q];
            sub[1][q] = (1.5 * x1[q] + 0.125 * x2[q] - 0.125 * x0[q]) * gain[q];
            sub[2][q] = (2.375 * x1[q] + 0.03125 * x2[q] - 0.25125 * x0[q]) * gain[q];
            sub[3][q] = x0[q] * gain[q];
        }
        double sum[Width] = {};
        bool feedback = false;
        for (int q = 0; q < G; ++q)
            feedback = feedback || k[q] != 0.0;
        for (int i = 0; i < 4; ++i)
        {
            double stage[Width];
            // With k = 0 the product is an exact zero: the input passes unchanged, so lanes
            // without emphasis skip the arctangent altogether.
            if (feedback)
            {
                // While every lane stays within +-1 the arctangent needs no reciprocal: the
                // same polynomial without the division the vector units run slowest.
                bool large = false;
                for (int q = 0; q < G; ++q)
                    large = large || std::fabs(s[3][q]) > 1.0;
                if (large)
                    for (int q = 0; q < G; ++q)
                        stage[q] = sub[i][q] - k[q] * fastAtan(s[3][q]);
                else
                    for (int q = 0; q < G; ++q)
                        stage[q] = sub[i][q] - k[q] * fastAtanWithinOne(s[3][q]);
            }
            else
                for (int q = 0; q < G; ++q)
                    stage[q] = sub[i][q];
            for (int n = 0; n < 4; ++n)
                for (int q = 0; q < G; ++q)
                {
                    const double y = h[q] * (stage[q] + p[n][q] - g[q] * s[n][q]);
                    p[n][q] = stage[q];
                    s[n][q] = y;
                    stage[q] = y;
                }
            for (int q = 0; q < G; ++q)
                sum[q] += s[3][q];
        }
        for (int q = 0; q < count; ++q)
            outs[q][j] = shared_synth::flushTiny(static_cast<float>(0.5 * sum[q]));
        for (int q = 0; q < G; ++q)
        {
            x2[q] = x1[q];
            x1[q] = x0[q];
        }
    }
    for (int q = 0; q < count; ++q)
    {
        Voice& v = *lanes[q].voice;
        for (int n = 0; n < 4; ++n)
        {
            v.stageOut[n] = shared_synth::flushTiny(s[n][q]);
            v.stageIn[n] = shared_synth::flushTiny(p[n][q]);
        }
        v.x1 = shared_synth::flushTiny(x1[q]);
        v.x2 = shared_synth::flushTiny(x2[q]);
    }
}

// The lanes' load lambdas return vectors by value; they are always inlined into the clones,
// so the vector return convention of a build without AVX never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <std::size_t Width>
inline __attribute__((always_inline)) void
solvFilter::runLinearLadder(const Coefficients& at, int row, int count, double (&x1)[Width],
                            double (&x2)[Width], double (&s)[4][Width], double (&p)[4][Width],
                            float* const (&outs)[Width]) noexcept
{
    // Without emphasis no stage reads a later one, so the ladder runs stage by stage over the
    // whole block, each stage's outputs replacing its inputs in place: the same operations on
    // the same values as sample by sample, with one stage's state in registers at a time.
    // Four lanes to a vector: element-wise operations that round as the scalar ones.
    using Quad = double __attribute__((vector_size(4 * sizeof(double))));
    using Floats = float __attribute__((vector_size(4 * sizeof(float))));
    using Ints = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));
    // The lanes' rows are only 8-byte aligned: loads and stores go through memcpy, which the
    // compilers turn into unaligned vector moves (a reference to an under-aligned vector type
    // is undefined, and Clang would emit aligned moves for it).
    const auto store4 = [](double* a, std::size_t c, Quad v) noexcept
    { std::memcpy(a + 4 * c, &v, sizeof v); };
    const auto from4 = [](const double* a, std::size_t c) noexcept
    {
        Quad v;
        std::memcpy(&v, a + 4 * c, sizeof v);
        return v;
    };
    constexpr std::size_t G = Width;
    constexpr std::size_t N = Width / 4;
    static_assert(Width % 4 == 0, "whole vectors of lanes");
    double* const stream = ladderStorage.get();
    const std::size_t length = static_cast<std::size_t>(block);
    const std::size_t coefficientRow = static_cast<std::size_t>(row); // G, or 0 for one row
    Quad a1[N], a2[N];
    for (std::size_t c = 0; c < N; ++c)
    {
        a1[c] = from4(x1, c);
        a2[c] = from4(x2, c);
    }
    for (std::size_t j = 0; j < length; ++j)
    {
        const double* const gain = at.gain + j * coefficientRow;
        const double* const x0 = at.input + j * G;
        double* const in = stream + 4 * j * G;
        for (std::size_t c = 0; c < N; ++c)
        {
            const Quad a0 = from4(x0, c);
            const Quad k = from4(gain, c);
            store4(in, c, (0.875 * a1[c] + 0.28125 * a2[c] - 0.03125 * a0) * k);
            store4(in + G, c, (1.5 * a1[c] + 0.125 * a2[c] - 0.125 * a0) * k);
            store4(in + 2 * G, c, (2.375 * a1[c] + 0.03125 * a2[c] - 0.25125 * a0) * k);
            store4(in + 3 * G, c, a0 * k);
            a2[c] = a1[c];
            a1[c] = a0;
        }
    }
    for (std::size_t c = 0; c < N; ++c)
    {
        store4(x1, c, a1[c]);
        store4(x2, c, a2[c]);
    }
    for (std::size_t n = 0; n < 4; ++n)
    {
        Quad pn[N], sn[N];
        for (std::size_t c = 0; c < N; ++c)
        {
            pn[c] = from4(p[n], c);
            sn[c] = from4(s[n], c);
        }
        for (std::size_t j = 0; j < length; ++j)
        {
            const double* const g = at.g + j * coefficientRow;
            const double* const h = at.h + j * coefficientRow;
            double* const io = stream + 4 * j * G;
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t c = 0; c < N; ++c)
                {
                    const Quad stage = from4(io + i * G, c);
                    const Quad y = from4(h, c) * (stage + pn[c] - from4(g, c) * sn[c]);
                    pn[c] = stage;
                    sn[c] = y;
                    store4(io + i * G, c, y);
                }
        }
        for (std::size_t c = 0; c < N; ++c)
        {
            store4(p[n], c, pn[c]);
            store4(s[n], c, sn[c]);
        }
    }
    for (std::size_t j = 0; j < length; ++j)
    {
        double* const y = stream + 4 * j * G;
        // The sums in the first row, in the order sample by sample takes them.
        for (std::size_t c = 0; c < N; ++c)
            store4(y, c,
                   ((Quad{} + from4(y, c)) + from4(y + G, c) + from4(y + 2 * G, c)) +
                       from4(y + 3 * G, c));
        float level[Width];
        for (std::size_t c = 0; c < N; ++c)
        {
            // flushTiny() on four at once: an exact +0 where it gives one.
            const Floats f = __builtin_convertvector(0.5 * from4(y, c), Floats);
            const Ints tiny =
                (f > -shared_synth::kFloatFlushLimit) & (f < shared_synth::kFloatFlushLimit);
            const Floats kept = reinterpret_cast<Floats>(reinterpret_cast<Ints>(f) & ~tiny);
            std::memcpy(level + 4 * c, &kept, sizeof kept);
        }
        for (int q = 0; q < count; ++q)
            outs[q][j] = level[q];
    }
}
#pragma GCC diagnostic pop

void solvFilter::runLanes(Lane* lanes, int count) noexcept
{
#if WAVORIUM_SOLVANE_WIDE_LADDER
    if (wideVectors == 2)
    {
        runLanesWidest(lanes, count);
        return;
    }
    if (wideVectors != 0)
    {
        runLanesWide(lanes, count);
        return;
    }
#endif
    if (count <= kSmallGroup)
        runLaneGroup<static_cast<std::size_t>(kSmallGroup)>(lanes, count);
    else
        runLaneGroup<static_cast<std::size_t>(kGroup)>(lanes, count);
}

#if WAVORIUM_SOLVANE_WIDE_LADDER
// The same ladder compiled for 256-bit vectors: four lanes per instruction instead of two. No
// fused multiply-add is enabled, so every operation rounds as in the baseline build and the
// output is bit-identical; only the instruction width differs.
__attribute__((target("avx"))) void solvFilter::runLanesWide(Lane* lanes, int count) noexcept
{
    if (count <= kSmallGroup)
        runLaneGroup<static_cast<std::size_t>(kSmallGroup)>(lanes, count);
    else if (count <= kGroup)
        runLaneGroup<static_cast<std::size_t>(kGroup)>(lanes, count);
    else
        runLaneGroup<static_cast<std::size_t>(kWideGroup)>(lanes, count);
}

// Again for 512-bit vectors: eight lanes per instruction, and registers enough to keep a group
// of sixteen in them. This instruction set brings fused multiply-adds with it; the library is
// built with contraction off, so each product is still rounded before its sum, as above.
__attribute__((target("avx512f"))) void solvFilter::runLanesWidest(Lane* lanes, int count) noexcept
{
    if (count <= kSmallGroup)
        runLaneGroup<static_cast<std::size_t>(kSmallGroup)>(lanes, count);
    else if (count <= kGroup)
        runLaneGroup<static_cast<std::size_t>(kGroup)>(lanes, count);
    else
        runLaneGroup<static_cast<std::size_t>(kWideGroup)>(lanes, count);
}
#endif

} // namespace solvane
