#include "engines/dovrel/synth/VoiceFilterKernels.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace dovrel_filter
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kStateLimit = static_cast<double>(kFilterDenormalLimit);

// Taylor coefficients of 1 - 2 / (P(z) + 1) = (P - 1) / (P + 1) for the polynomial exponential
// P of fastExp (so they carry its coefficient rounding, not those of tanh itself).
constexpr double kC2 = 0.5000000260770321;
constexpr double kC3 = 0.1666666753590107;
constexpr double kA1 = 0.5;
constexpr double kA2 = (kC2 - kA1) / 2.0;
constexpr double kA3 = (kC3 - kA2 - kC2 * kA1) / 2.0;

// The series is used for |y x S| below 1e-3: the first omitted terms are then below 1e-14 of
// the value, far under float resolution (and under the rounding of the rational form itself).
constexpr double kSeriesLimit = 1e-3 / kSignalScale; // |y| below 20
constexpr double kB1 = kA1 * kSignalScale;
constexpr double kB2 = kA2 * kSignalScale * kSignalScale;
constexpr double kB3 = kA3 * kSignalScale * kSignalScale * kSignalScale;

// th(y x S).
inline double saturate(double y) noexcept
{
    if (std::fabs(y) < kSeriesLimit)
        return y * (kB1 + y * (kB2 + y * kB3));
    return th(y * kSignalScale);
}

constexpr double kClip4Knee = 0.00001;
constexpr double kClip4Slope = 0.66667333;
constexpr double kClip4Gain = 0.99999;
constexpr double kClip5Knee = 0.6;
constexpr double kClip5Slope = 1.6666666;
constexpr double kClip5Gain = 0.4;

inline double softKnee(double z) noexcept
{
    return z < 1.0 ? z * (1.5 - z * z * 0.5) : 1.0;
}

template <int Kind>
inline double clipFeedback(double m) noexcept
{
    const double a = std::fabs(m);
    if constexpr (Kind == kLadderModel3)
    {
        if (a <= kClip4Knee)
            return m;
        const double v = kClip4Gain * softKnee((a - kClip4Knee) * kClip4Slope) + kClip4Knee;
        return m < 0.0 ? -v : v;
    }
    else
    {
        if (a <= kClip5Knee)
            return m;
        const double v = kClip5Gain * softKnee((a - kClip5Knee) * kClip5Slope) + kClip5Knee;
        return m < 0.0 ? -v : v;
    }
}

// The recursion: two half-steps per input sample, each pushing one feedback value. This is the
// general form, valid for any signal level.
template <int Kind, bool PerSample>
void ladderRecursionSeries(LadderState& s, const float* input, double* feedbackOut,
                           const float* gains, const double* comps, double k,
                           double inBias) noexcept
{
    double y1 = s.y1, y2 = s.y2, y3 = s.y3, y4 = s.y4;
    double y4Prev = s.y4Prev;
    double fbv = s.feedbackValue;
    // Saturated stage values; each is reused as the "old" value of the next half-step.
    double t1 = saturate(y1), t2 = saturate(y2), t3 = saturate(y3), t4 = saturate(y4);
    double g = gains[0];
    double kc = k * comps[0];

    for (int i = 0; i < kBlockSize; ++i)
    {
        if constexpr (PerSample)
        {
            g = gains[i];
            kc = k * comps[i];
        }
        const double in = inBias + static_cast<double>(input[i]);
        for (int h = 0; h < 2; ++h)
        {
            const double t0 = saturate(in - kc * fbv);
            y1 += g * (t0 - t1);
            t1 = saturate(y1);
            y2 += g * (t1 - t2);
            t2 = saturate(y2);
            y3 += g * (t2 - t3);
            t3 = saturate(y3);
            y4 += g * (t3 - t4);
            t4 = saturate(y4);
            const double m = (y4 + y4Prev) * 0.5;
            y4Prev = y4;
            fbv = clipFeedback<Kind>(m);
            feedbackOut[2 * i + h] = fbv;
        }
    }

    s.y1 = y1;
    s.y2 = y2;
    s.y3 = y3;
    s.y4 = y4;
    s.y4Prev = y4Prev;
    s.feedbackValue = fbv;
}

// For |y| below kLinearLimit the saturator's cubic term is under 1.4e-8 of its value (a fifth
// of a float step), so th(y S) = B1 y there and each stage becomes one multiply-add on the
// dependency chain: y' = G x + (1 - G) y, with the (1 - G) y part computed off the chain.
constexpr double kLinearLimit = 8.0;

// The clippers' cubic as a polynomial in |m| (the same function, fewer dependent steps):
// knee + c1 (x - knee) - c3 (x - knee)^3 = e0 + e1 x + e2 x^2 + e3 x^3.
struct ClipPoly
{
    double knee, top, saturated, e0, e1, e2, e3;
};

constexpr ClipPoly makeClipPoly(double knee, double slope, double gain)
{
    const double c1 = gain * 1.5 * slope;
    const double c3 = gain * 0.5 * slope * slope * slope;
    return {knee,
            knee + 1.0 / slope,
            knee + gain,
            knee - c1 * knee + c3 * knee * knee * knee,
            c1 - 3.0 * c3 * knee * knee,
            3.0 * c3 * knee,
            -c3};
}

constexpr ClipPoly kClip4 = makeClipPoly(kClip4Knee, kClip4Slope, kClip4Gain);
constexpr ClipPoly kClip5 = makeClipPoly(kClip5Knee, kClip5Slope, kClip5Gain);

template <int Kind>
inline double clipFeedbackFast(double m) noexcept
{
    constexpr const ClipPoly& c = Kind == kLadderModel3 ? kClip4 : kClip5;
    const double x = std::fabs(m);
    if (x <= c.knee)
        return m;
    const double x2 = x * x;
    const double v = x < c.top ? (c.e0 + c.e1 * x) + x2 * (c.e2 + c.e3 * x) : c.saturated;
    return std::copysign(v, m);
}

inline double largest(double a, double b, double c, double d, double e) noexcept
{
    return std::max(
        std::max(std::max(std::fabs(a), std::fabs(b)), std::max(std::fabs(c), std::fabs(d))),
        std::fabs(e));
}

// The linear-saturator form; returns false (state untouched) when a signal left the range,
// and the block must run through the general form instead. The dependency chain of a
// half-step is fbv -> y1 -> y2 -> y3 -> m -> fbv, one multiply-add each plus the clipper;
// the input, the stages' own shares and y4 are computed beside it.
template <int Kind, bool PerSample>
bool ladderRecursionLinear(LadderState& s, const float* input, double* feedbackOut,
                           const float* gains, const double* comps, double k,
                           double inBias) noexcept
{
    double y1 = s.y1, y2 = s.y2, y3 = s.y3, y4 = s.y4;
    double y4Half = 0.5 * s.y4Prev;
    double fbv = s.feedbackValue;
    double G = gains[0] * kB1;
    double kc = k * comps[0];
    double peak = largest(y1, y2, y3, y4, 0.0);

    for (int i = 0; i < kBlockSize; ++i)
    {
        if constexpr (PerSample)
        {
            G = gains[i] * kB1;
            kc = k * comps[i];
        }
        const double keep = 1.0 - G;
        const double halfGG = 0.5 * G * G;
        const double halfGKeep = 0.5 * G * keep;
        const double gk = G * kc;
        const double in = inBias + static_cast<double>(input[i]);
        const double gIn = G * in;
        for (int h = 0; h < 2; ++h)
        {
            const double u = in - kc * fbv; // for the range check only
            const double p4 = keep * y4;
            y1 = (gIn + keep * y1) - gk * fbv;
            y2 = G * y1 + keep * y2;
            // m = (y4 + y4Prev) / 2 with y4 = G y3 + p4 and y3 = G y2 + keep y3, taken from y2.
            const double m = halfGG * y2 + (halfGKeep * y3 + (0.5 * p4 + y4Half));
            y3 = G * y2 + keep * y3;
            y4 = G * y3 + p4;
            y4Half = 0.5 * y4;
            fbv = clipFeedbackFast<Kind>(m);
            feedbackOut[2 * i + h] = fbv;
            peak = std::max(peak, largest(u, y1, y2, y3, y4));
        }
    }
    if (!(peak < kLinearLimit))
        return false;

    s.y1 = y1;
    s.y2 = y2;
    s.y3 = y3;
    s.y4 = y4;
    s.y4Prev = 2.0 * y4Half;
    s.feedbackValue = fbv;
    return true;
}

template <int Kind, bool PerSample>
void ladderRecursion(LadderState& s, const float* input, double* feedbackOut, const float* gains,
                     const double* comps, double k, double inBias) noexcept
{
    if (!ladderRecursionLinear<Kind, PerSample>(s, input, feedbackOut, gains, comps, k, inBias))
        ladderRecursionSeries<Kind, PerSample>(s, input, feedbackOut, gains, comps, k, inBias);
    s.y1 = flushTiny(s.y1, kStateLimit);
    s.y2 = flushTiny(s.y2, kStateLimit);
    s.y3 = flushTiny(s.y3, kStateLimit);
    s.y4 = flushTiny(s.y4, kStateLimit);
    s.y4Prev = flushTiny(s.y4Prev, kStateLimit);
    s.feedbackValue = flushTiny(s.feedbackValue, kStateLimit);
}
} // namespace

double compensation(int kind, double f, bool at96k) noexcept
{
    struct Poly
    {
        double c0, c1, c2, c3, c4;
    };
    static constexpr Poly k4At96{0.9995, 1.8039e-05, -4.3173e-10, 9.5031e-15, -2.7246e-19};
    static constexpr Poly k4Other{1.0003, 4.1825e-05, -1.9622e-09, 2.0765e-14, -1.2589e-18};
    static constexpr Poly k5At96{1.0201, 1.4763e-05, -1.9982e-10, -3.5894e-15, 1.6574e-20};
    static constexpr Poly k5Other{0.99808, 3.931e-05, -3.0724e-09, 1.2845e-13, -4.3912e-18};
    const Poly& p = kind == kLadderQx ? (at96k ? k5At96 : k5Other) : (at96k ? k4At96 : k4Other);
    return p.c0 + f * (p.c1 + f * (p.c2 + f * (p.c3 + f * p.c4)));
}

float stageGain(double f, double invRate, double halfInvRate, double stageScale) noexcept
{
    const double t = f * invRate;
    const double tune = ((1.873 * t + 0.4955) * t - 0.649) * t + 0.9988;
    return static_cast<float>((1.0 - fastExp(-kTwoPi * f * halfInvRate * tune)) * stageScale);
}

float perSampleCoefficients(int kind, const float* cutoff, float multiplier, float fmax, bool at96k,
                            double invRate, double halfInvRate, double stageScale, float* gains,
                            double* comps) noexcept
{
    // Table lookups first, then the polynomials in a loop the compiler can vectorise.
    alignas(16) double hz[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float f = cutoffHz(cutoff[i], multiplier);
        hz[i] = f < 10.0f ? 10.0 : (f > fmax ? static_cast<double>(fmax) : static_cast<double>(f));
    }
    for (int i = 0; i < kBlockSize; ++i)
    {
        gains[i] = stageGain(hz[i], invRate, halfInvRate, stageScale);
        comps[i] = compensation(kind, hz[i], at96k);
    }
    return static_cast<float>(hz[kBlockSize - 1]);
}

double clipModel3(double m) noexcept
{
    return clipFeedback<kLadderModel3>(m);
}

double clipQx(double m) noexcept
{
    return clipFeedback<kLadderQx>(m);
}

void runLadder(LadderState& s, int kind, const float* input, float* output, const float* gains,
               const double* comps, bool perSample, double k, double inBias) noexcept
{
    // The ring's contents, oldest first, followed by this block's feedback values.
    alignas(16) double line[kRingSize + 2 * kBlockSize];
    for (int j = 0; j < kRingSize; ++j)
        line[j] = s.decimRing[(s.decimPos + j) % kRingSize];

    double* fb = line + kRingSize;
    if (kind == kLadderQx)
    {
        if (perSample)
            ladderRecursion<kLadderQx, true>(s, input, fb, gains, comps, k, inBias);
        else
            ladderRecursion<kLadderQx, false>(s, input, fb, gains, comps, k, inBias);
    }
    else
    {
        if (perSample)
            ladderRecursion<kLadderModel3, true>(s, input, fb, gains, comps, k, inBias);
        else
            ladderRecursion<kLadderModel3, false>(s, input, fb, gains, comps, k, inBias);
    }

    // Half-band decimation: after sample i the ring holds line[2i + 2 .. 2i + 12].
    for (int i = 0; i < kBlockSize; ++i)
    {
        const double* w = line + 2 * i + 2;
        const double y = kHalfBand[0] * (w[0] + w[10]) + kHalfBand[2] * (w[2] + w[8]) +
                         kHalfBand[4] * (w[4] + w[6]) + kHalfBand[5] * w[5];
        output[i] = flushTiny(static_cast<float>(y));
    }

    for (int j = 0; j < kRingSize; ++j)
        s.decimRing[j] = line[2 * kBlockSize + j];
    s.decimPos = 0;
}

void svfCoefficients(SvfState& s, double f, double resonance) noexcept
{
    // 2 sin(x) by its seventh-order Taylor polynomial, x = pi f / 88200 (whatever the rate).
    double x = f / 88200.0;
    if (x > 0.25)
        x = 0.25;
    x *= 3.141592653589793;
    const double x2 = x * x;
    s.F = 2.0 * x * (1.0 - x2 / 6.0 * (1.0 - x2 / 20.0 * (1.0 - x2 / 42.0)));
    const double m = 2.0 / s.F - s.F / 2.0;
    const double limit = m < 2.0 ? m : 2.0;
    double q = 2.0 * (1.0 - std::pow(resonance / 4.0, 0.25));
    if (!(q < limit))
        q = limit;
    s.q = q;
}

void runSvf(SvfState& s, int mode, const float* input, float* output, double inBias) noexcept
{
    double low = s.low, band = s.band, high = s.high;
    const double F = s.F, q = s.q;
    for (int i = 0; i < kBlockSize; ++i)
    {
        const double in = inBias + static_cast<double>(input[i]);
        double acc = 0.0;
        for (int h = 0; h < 2; ++h)
        {
            low += F * band;
            high = in - q * band - low;
            band += F * high;
            acc += mode == 1 ? high : (mode == 2 ? band : high + low);
        }
        output[i] = flushTiny(static_cast<float>(acc * 0.5));
    }
    s.low = flushTiny(low, kStateLimit);
    s.band = flushTiny(band, kStateLimit);
    s.high = flushTiny(high, kStateLimit);
}
} // namespace dovrel_filter
} // namespace dovrel
