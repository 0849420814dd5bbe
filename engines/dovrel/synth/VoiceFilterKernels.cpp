#include "engines/dovrel/synth/VoiceFilterKernels.h"
#include "engines/dovrel/synth/NormalEquations.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// x86-64 builds with GCC or Clang carry a second copy of the ladder lanes for processors with
// 256-bit vectors.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WAVORIUM_DOVREL_WIDE_LADDER 1
#else
#define WAVORIUM_DOVREL_WIDE_LADDER 0
#endif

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

double compensation(int kind, double f) noexcept
{
    struct Poly
    {
        double c0, c1, c2, c3, c4;
    };
    static constexpr Poly kModel3{1.0003, 4.1825e-05, -1.9622e-09, 2.0765e-14, -1.2589e-18};
    static constexpr Poly kQx{0.99808, 3.931e-05, -3.0724e-09, 1.2845e-13, -4.3912e-18};
    const Poly& p = kind == kLadderQx ? kQx : kModel3;
    return p.c0 + f * (p.c1 + f * (p.c2 + f * (p.c3 + f * p.c4)));
}

float stageGain(double f, double invRate, double halfInvRate, double stageScale) noexcept
{
    const double t = f * invRate;
    const double tune = ((1.873 * t + 0.4955) * t - 0.649) * t + 0.9988;
    return static_cast<float>((1.0 - fastExp(-kTwoPi * f * halfInvRate * tune)) * stageScale);
}

namespace
{
// The decimator's response at w radians per kernel sample (real: its taps are symmetric).
double halfBandResponse(double w) noexcept
{
    double h = 0.0;
    for (int j = 0; j < kRingSize; ++j)
        h += kHalfBand[j] * std::cos(static_cast<double>(j - kRingSize / 2) * w);
    return h;
}

// What lies on the way out at w radians per kernel sample besides the loop: each input sample
// held for the kernel's two half-steps (an average of two), then the decimator.
double outputResponse(double w) noexcept
{
    return std::cos(0.5 * w) * halfBandResponse(w);
}
} // namespace

int designRateMatch(float rate, float* taps) noexcept
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kReferenceKernelRate = 2.0 * 44100.0;
    constexpr double kHeardHz = 20000.0;
    constexpr double kAboveWeight = 0.01; // above the heard band: kept near its edge's gain
    constexpr int kGrid = 320;
    const double r = static_cast<double>(rate);
    if (!(r > 44100.0))
        return 0;
    const int half = std::min(kMaxRateMatchHalf, static_cast<int>(std::ceil(8.0 * r / 96000.0)));
    const int n = half + 1;
    const auto target = [r](double f)
    {
        const double g = f < kHeardHz ? f : kHeardHz;
        return outputResponse(2.0 * kPi * g / kReferenceKernelRate) /
               outputResponse(2.0 * kPi * g / (2.0 * r));
    };
    // Normal equations of the weighted fit over the grid, basis 1 and 2 cos(k w).
    double a[kMaxRateMatchHalf + 1][kMaxRateMatchHalf + 2] = {};
    for (int g = 0; g <= kGrid; ++g)
    {
        const double f = 0.5 * r * g / kGrid;
        const double w = 2.0 * kPi * f / r;
        const double weight = f <= kHeardHz ? 1.0 : kAboveWeight;
        double basis[kMaxRateMatchHalf + 1];
        basis[0] = 1.0;
        for (int k = 1; k < n; ++k)
            basis[k] = 2.0 * std::cos(k * w);
        const double t = target(f);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                a[i][j] += weight * basis[i] * basis[j];
            a[i][n] += weight * basis[i] * t;
        }
    }
    if (!dovrel::solveNormalEquations(a, n))
        return 0;
    for (int i = 0; i < n; ++i)
        taps[i] = static_cast<float>(a[i][n] / a[i][i]);
    return half;
}

CompensationAtRate compensationAtRate(float rate) noexcept
{
    CompensationAtRate at;
    if (rate > 0.0f && rate < 44100.0f)
        at.scale = 44100.0 / static_cast<double>(rate);
    return at;
}

double compensation(int kind, double f, const CompensationAtRate& at) noexcept
{
    return compensation(kind, f * at.scale);
}

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kReferenceRate = 44100.0;

// The loop's phase lag at w radians per kernel sample, over a half turn: four stages of pole
// a = 1 - G, the half-sample average and the half-step of delay (1.5 samples together).
double loopPhaseOverHalfTurn(double a, double w) noexcept
{
    return 4.0 * std::atan2(a * std::sin(w), 1.0 - a * std::cos(w)) + 1.5 * w - kPi;
}

// Where the lag reaches a half turn (it rises from -pi at 0 to pi / 2 at pi).
double loopCrossover(double a) noexcept
{
    double lo = 0.0, hi = kPi;
    for (int i = 0; i < 64; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (loopPhaseOverHalfTurn(a, mid) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The loop's gain without its feedback factor: the average and the four stages.
double loopLoss(double a, double w) noexcept
{
    const double g = 1.0 - a;
    const double stage2 = g * g / (1.0 - 2.0 * a * std::cos(w) + a * a);
    return std::cos(0.5 * w) * stage2 * stage2;
}

// The loop match's Chebyshev series at x in [-1, 1] (c[0] already halved). Its length is
// fixed, so that a loop over samples runs its steps side by side.
inline double chebyshev(const double* c, double x) noexcept
{
    double b1 = 0.0, b2 = 0.0;
    for (int j = kLoopMatchTerms - 1; j > 0; --j)
    {
        const double b = 2.0 * x * b1 - b2 + c[j];
        b2 = b1;
        b1 = b;
    }
    return x * b1 - b2 + c[0];
}

// Where a cutoff reads the series: held at the top, mapped onto [-1, 1].
inline double matchPoint(double f, double& held) noexcept
{
    held = f < kLoopMatchTopHz ? f : kLoopMatchTopHz;
    return 2.0 * held / kLoopMatchTopHz - 1.0;
}
} // namespace

void designLoopMatch(float rate, float invRate, LoopMatch& match) noexcept
{
    match.terms = 0;
    if (!(rate > 44100.0f))
        return;
    constexpr int n = kLoopMatchTerms;
    const double r = static_cast<double>(rate);
    // At 44.1 kHz, as the filter reads that rate.
    const double invRef = static_cast<double>(1.0f / 44100.0f);
    const double halfInvRef = 1.0 / (2.0 * kReferenceRate);
    double gainAt[n], lossAt[n];
    for (int k = 0; k < n; ++k)
    {
        const double x = std::cos(kPi * (k + 0.5) / n);
        const double f = 0.5 * (x + 1.0) * kLoopMatchTopHz;
        const double aRef =
            1.0 - static_cast<double>(stageGain(f, invRef, halfInvRef, 40000.0)) * kB1;
        const double wRef = loopCrossover(aRef);
        // The same pitch at this rate, and the pole that puts the half turn there.
        const double w = wRef * kReferenceRate / r;
        const double t = std::tan(0.25 * (kPi - 1.5 * w));
        const double a = t / (std::sin(w) + t * std::cos(w));
        const double g = static_cast<double>(
                             stageGain(f, static_cast<double>(invRate), 1.0 / (2.0 * r), 40000.0)) *
                         kB1;
        gainAt[k] = (1.0 - a) / g;
        lossAt[k] = loopLoss(aRef, wRef) / loopLoss(a, w);
    }
    for (int j = 0; j < n; ++j)
    {
        double sg = 0.0, sl = 0.0;
        for (int k = 0; k < n; ++k)
        {
            const double c = std::cos(kPi * j * (k + 0.5) / n);
            sg += gainAt[k] * c;
            sl += lossAt[k] * c;
        }
        const double scale = (j == 0 ? 1.0 : 2.0) / n;
        match.gain[j] = sg * scale;
        match.loss[j] = sl * scale;
    }
    match.terms = n;
}

void matchedCoefficients(const LoopMatch& match, int kind, double f, double invRate,
                         double halfInvRate, double stageScale, float& gain, double& comp) noexcept
{
    double held = 0.0;
    const double x = matchPoint(f, held);
    gain = static_cast<float>(static_cast<double>(stageGain(f, invRate, halfInvRate, stageScale)) *
                              chebyshev(match.gain, x));
    comp = compensation(kind, held) * chebyshev(match.loss, x);
}

float perSampleCoefficients(int kind, const float* cutoff, float multiplier, float fmax,
                            const CompensationAtRate& at, const LoopMatch& match, double invRate,
                            double halfInvRate, double stageScale, float* gains,
                            double* comps) noexcept
{
    // Table lookups first, then the polynomials in a loop the compiler can vectorise.
    alignas(16) double hz[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float f = cutoffHz(cutoff[i], multiplier);
        hz[i] = f < 10.0f ? 10.0 : (f > fmax ? static_cast<double>(fmax) : static_cast<double>(f));
    }
    if (match.terms > 0)
    {
        // matchedCoefficients sample by sample, in loops the compiler can vectorise.
        alignas(16) double held[kBlockSize], x[kBlockSize];
        for (int i = 0; i < kBlockSize; ++i)
            x[i] = matchPoint(hz[i], held[i]);
        for (int i = 0; i < kBlockSize; ++i)
        {
            gains[i] = static_cast<float>(
                static_cast<double>(stageGain(hz[i], invRate, halfInvRate, stageScale)) *
                chebyshev(match.gain, x[i]));
            comps[i] = compensation(kind, held[i]) * chebyshev(match.loss, x[i]);
        }
    }
    else
        for (int i = 0; i < kBlockSize; ++i)
        {
            gains[i] = stageGain(hz[i], invRate, halfInvRate, stageScale);
            comps[i] = compensation(kind, hz[i], at);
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

namespace
{
// The decimator's line: the ring's contents, oldest first, followed by the block's feedback
// values.
constexpr int kLineLength = kRingSize + 2 * kBlockSize;

void loadLine(const LadderState& s, double* line) noexcept
{
    for (int j = 0; j < kRingSize; ++j)
        line[j] = s.decimRing[(s.decimPos + j) % kRingSize];
}

void recursion(LadderState& s, int kind, const float* input, double* fb, const float* gains,
               const double* comps, bool perSample, double k, double inBias) noexcept
{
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
}

// Half-band decimation, then the ring keeps the line's last values.
WAVORIUM_AVX2_CLONES void decimate(LadderState& s, const double* line, float* output) noexcept
{
    // After sample i the ring holds line[2i + 2 .. 2i + 12].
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

void flushState(LadderState& s) noexcept
{
    s.y1 = flushTiny(s.y1, kStateLimit);
    s.y2 = flushTiny(s.y2, kStateLimit);
    s.y3 = flushTiny(s.y3, kStateLimit);
    s.y4 = flushTiny(s.y4, kStateLimit);
    s.y4Prev = flushTiny(s.y4Prev, kStateLimit);
    s.feedbackValue = flushTiny(s.feedbackValue, kStateLimit);
}

// ---------------------------------------------------------------------------------------------
// Lanes: the linear-saturator recursion of several ladders side by side in vector registers,
// each lane the same operations in the same order as ladderRecursionLinear (vector lanes
// round as scalars do), so each renders the same values. Lanes past count run on silence and
// are dropped.

using Vec2 = double __attribute__((vector_size(16)));
using Mask2 = std::int64_t __attribute__((vector_size(16)));
using Vec4 = double __attribute__((vector_size(32)));
using Mask4 = std::int64_t __attribute__((vector_size(32)));

alignas(16) constexpr float kNoGains[kBlockSize] = {};
alignas(16) constexpr double kNoComps[kBlockSize] = {};

// Groups: up to 4 lanes, up to 8, and in the wide build up to 16 (four vectors in flight
// through the recursion, which keeps the vector unit busy).
constexpr std::size_t kSmallLanes = 4;
constexpr std::size_t kLanes = 8;
constexpr std::size_t kMaxLanes = 16;

// Lanes W = vectors NV x lanes per vector V. Left out of the undefined-behaviour checks: they
// find nothing in plain vector arithmetic on fixed arrays, and with the address checks beside
// them they take the compiler minutes on this function.
template <int Kind, typename V, typename M, std::size_t NVs>
inline __attribute__((always_inline, no_sanitize("undefined"))) void
linearLanes(const LadderJob* const* jobs, int count, bool* linear) noexcept
{
    constexpr std::size_t Ls = sizeof(V) / sizeof(double);
    constexpr std::size_t Ws = Ls * NVs;
    constexpr int L = static_cast<int>(Ls);
    constexpr int W = static_cast<int>(Ws);
    constexpr int NV = static_cast<int>(NVs);
    constexpr const ClipPoly& c = Kind == kLadderModel3 ? kClip4 : kClip5;
    const M absMask = M{} + 0x7fffffffffffffffLL;
    const M signMask = ~absMask;
    // The lanes' loops over their vectors are unrolled so that the vectors stay in registers.

    // The per-sample coefficients and inputs, lane by lane (each a straight run), and the
    // start state.
    alignas(32) double gColumn[Ws][kBlockSize];
    alignas(32) double kcColumn[Ws][kBlockSize];
    alignas(32) double inColumn[Ws][kBlockSize];
    alignas(32) double start[7][Ws];
    // Without a per-sample lane every sample has the first one's coefficients: they are then
    // taken once, from the first row.
    bool uniform = true;
    for (int q = 0; q < count; ++q)
        uniform = uniform && !jobs[q]->perSample;
    for (int q = 0; q < W; ++q)
    {
        const bool real = q < count;
        const LadderJob* j = real ? jobs[q] : nullptr;
        const float* input = real ? j->input : kSilentBlock;
        const float* gains = real ? j->gains : kNoGains;
        const double* comps = real ? j->comps : kNoComps;
        const double k = real ? j->k : 0.0;
        const double bias = real ? j->inBias : 0.0;
        if (uniform)
        {
            gColumn[q][0] = gains[0] * kB1;
            kcColumn[q][0] = k * comps[0];
        }
        else if (real && j->perSample)
            for (int i = 0; i < kBlockSize; ++i)
            {
                gColumn[q][i] = gains[i] * kB1;
                kcColumn[q][i] = k * comps[i];
            }
        else
        {
            const double g = gains[0] * kB1;
            const double kc = k * comps[0];
            for (int i = 0; i < kBlockSize; ++i)
            {
                gColumn[q][i] = g;
                kcColumn[q][i] = kc;
            }
        }
        for (int i = 0; i < kBlockSize; ++i)
            inColumn[q][i] = bias + static_cast<double>(input[i]);
        const LadderState zero{};
        const LadderState& s = real ? *j->state : zero;
        start[0][q] = s.y1;
        start[1][q] = s.y2;
        start[2][q] = s.y3;
        start[3][q] = s.y4;
        start[4][q] = 0.5 * s.y4Prev;
        start[5][q] = s.feedbackValue;
        start[6][q] = largest(s.y1, s.y2, s.y3, s.y4, 0.0);
    }

// Lanes exchanged between two vectors (indices 0 .. 2L - 1 over both), for either compiler.
#if defined(__clang__)
#define DOVREL_SHUFFLE4(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#define DOVREL_SHUFFLE2(a, b, i, j) __builtin_shufflevector(a, b, i, j)
#else
#define DOVREL_SHUFFLE4(a, b, i, j, k, l) __builtin_shuffle(a, b, M{i, j, k, l})
#define DOVREL_SHUFFLE2(a, b, i, j) __builtin_shuffle(a, b, M{i, j})
#endif
// L x L values from `from` (lane rows of samples) into `to` (sample rows of lanes), through a
// transpose in registers. Written out rather than as a function: a function taking or giving
// a vector would be compiled for the baseline processor, outside the wide build.
#define DOVREL_TRANSPOSE(from, to, lane, sample)                                                   \
    do                                                                                             \
    {                                                                                              \
        V r0, r1;                                                                                  \
        std::memcpy(&r0, &from[(lane) + 0][sample], sizeof(V));                                    \
        std::memcpy(&r1, &from[(lane) + 1][sample], sizeof(V));                                    \
        if constexpr (L == 4)                                                                      \
        {                                                                                          \
            V r2, r3;                                                                              \
            std::memcpy(&r2, &from[(lane) + 2][sample], sizeof(V));                                \
            std::memcpy(&r3, &from[(lane) + 3][sample], sizeof(V));                                \
            const V t0 = DOVREL_SHUFFLE4(r0, r1, 0, 4, 2, 6);                                      \
            const V t1 = DOVREL_SHUFFLE4(r0, r1, 1, 5, 3, 7);                                      \
            const V t2 = DOVREL_SHUFFLE4(r2, r3, 0, 4, 2, 6);                                      \
            const V t3 = DOVREL_SHUFFLE4(r2, r3, 1, 5, 3, 7);                                      \
            const V c0 = DOVREL_SHUFFLE4(t0, t2, 0, 1, 4, 5);                                      \
            const V c1 = DOVREL_SHUFFLE4(t1, t3, 0, 1, 4, 5);                                      \
            const V c2 = DOVREL_SHUFFLE4(t0, t2, 2, 3, 6, 7);                                      \
            const V c3 = DOVREL_SHUFFLE4(t1, t3, 2, 3, 6, 7);                                      \
            std::memcpy(&to[(sample) + 0][lane], &c0, sizeof(V));                                  \
            std::memcpy(&to[(sample) + 1][lane], &c1, sizeof(V));                                  \
            std::memcpy(&to[(sample) + 2][lane], &c2, sizeof(V));                                  \
            std::memcpy(&to[(sample) + 3][lane], &c3, sizeof(V));                                  \
        }                                                                                          \
        else                                                                                       \
        {                                                                                          \
            const V c0 = DOVREL_SHUFFLE2(r0, r1, 0, 2);                                            \
            const V c1 = DOVREL_SHUFFLE2(r0, r1, 1, 3);                                            \
            std::memcpy(&to[(sample) + 0][lane], &c0, sizeof(V));                                  \
            std::memcpy(&to[(sample) + 1][lane], &c1, sizeof(V));                                  \
        }                                                                                          \
    } while (false)
    static_assert(kBlockSize % L == 0, "whole transposes");
    alignas(32) double gRow[kBlockSize][Ws];
    alignas(32) double kcRow[kBlockSize][Ws];
    alignas(32) double inRow[kBlockSize][Ws];
    for (int n = 0; n < NV; ++n)
        for (int t = 0; t < kBlockSize; t += L)
            DOVREL_TRANSPOSE(inColumn, inRow, n * L, t);
    if (uniform)
        for (int q = 0; q < W; ++q)
        {
            gRow[0][q] = gColumn[q][0];
            kcRow[0][q] = kcColumn[q][0];
        }
    else
        for (int n = 0; n < NV; ++n)
            for (int t = 0; t < kBlockSize; t += L)
            {
                DOVREL_TRANSPOSE(gColumn, gRow, n * L, t);
                DOVREL_TRANSPOSE(kcColumn, kcRow, n * L, t);
            }

    V y1[NVs], y2[NVs], y3[NVs], y4[NVs], y4Half[NVs], fbv[NVs], peak[NVs];
#pragma GCC unroll 8
    for (int n = 0; n < NV; ++n)
    {
        std::memcpy(&y1[n], &start[0][n * L], sizeof(V));
        std::memcpy(&y2[n], &start[1][n * L], sizeof(V));
        std::memcpy(&y3[n], &start[2][n * L], sizeof(V));
        std::memcpy(&y4[n], &start[3][n * L], sizeof(V));
        std::memcpy(&y4Half[n], &start[4][n * L], sizeof(V));
        std::memcpy(&fbv[n], &start[5][n * L], sizeof(V));
        std::memcpy(&peak[n], &start[6][n * L], sizeof(V));
    }

// Written out rather than as functions: a function taking or giving a vector would be
// compiled for the baseline processor, outside the wide build.
#define DOVREL_LANE_ABS(x) reinterpret_cast<V>(reinterpret_cast<M>(x) & absMask)
#define DOVREL_LANE_MAX(a, b) ((a) < (b) ? (b) : (a)) // as std::max
    // Each lane's decimator line as rows: its ring, oldest first, then the block's feedback.
    alignas(32) double lineRow[kLineLength][Ws];
    for (int q = 0; q < W; ++q)
    {
        const LadderState* ring = q < count ? jobs[q]->state : nullptr;
        for (int j = 0; j < kRingSize; ++j)
            lineRow[j][q] =
                ring != nullptr ? ring->decimRing[(ring->decimPos + j) % kRingSize] : 0.0;
    }

    V G[NVs], kc[NVs], keep[NVs], halfGG[NVs], halfGKeep[NVs], gk[NVs];
    for (int i = 0; i < kBlockSize; ++i)
    {
        if (i == 0 || !uniform)
        {
#pragma GCC unroll 8
            for (int n = 0; n < NV; ++n)
            {
                std::memcpy(&G[n], &gRow[i][n * L], sizeof(V));
                std::memcpy(&kc[n], &kcRow[i][n * L], sizeof(V));
                keep[n] = 1.0 - G[n];
                halfGG[n] = 0.5 * G[n] * G[n];
                halfGKeep[n] = 0.5 * G[n] * keep[n];
                gk[n] = G[n] * kc[n];
            }
        }
        V in[NVs], gIn[NVs];
#pragma GCC unroll 8
        for (int n = 0; n < NV; ++n)
        {
            std::memcpy(&in[n], &inRow[i][n * L], sizeof(V));
            gIn[n] = G[n] * in[n];
        }
        for (int h = 0; h < 2; ++h)
        {
#pragma GCC unroll 8
            for (int n = 0; n < NV; ++n)
            {
                const V u = in[n] - kc[n] * fbv[n];
                const V p4 = keep[n] * y4[n];
                y1[n] = (gIn[n] + keep[n] * y1[n]) - gk[n] * fbv[n];
                y2[n] = G[n] * y1[n] + keep[n] * y2[n];
                const V m = halfGG[n] * y2[n] + (halfGKeep[n] * y3[n] + (0.5 * p4 + y4Half[n]));
                y3[n] = G[n] * y2[n] + keep[n] * y3[n];
                y4[n] = G[n] * y3[n] + p4;
                y4Half[n] = 0.5 * y4[n];
                // clipFeedbackFast without branches.
                const V x = DOVREL_LANE_ABS(m);
                const V x2 = x * x;
                const V poly = (c.e0 + c.e1 * x) + x2 * (c.e2 + c.e3 * x);
                const V v = x < c.top ? poly : V{} + c.saturated;
                const V signedV = reinterpret_cast<V>((reinterpret_cast<M>(v) & absMask) |
                                                      (reinterpret_cast<M>(m) & signMask));
                fbv[n] = x <= c.knee ? m : signedV;
                const V au = DOVREL_LANE_ABS(u), a1 = DOVREL_LANE_ABS(y1[n]);
                const V a2 = DOVREL_LANE_ABS(y2[n]), a3 = DOVREL_LANE_ABS(y3[n]);
                const V a4 = DOVREL_LANE_ABS(y4[n]);
                const V a = DOVREL_LANE_MAX(au, a1);
                const V b = DOVREL_LANE_MAX(a2, a3);
                const V ab = DOVREL_LANE_MAX(a, b);
                const V e = DOVREL_LANE_MAX(ab, a4);
                peak[n] = DOVREL_LANE_MAX(peak[n], e);
                std::memcpy(&lineRow[kRingSize + 2 * i + h][n * L], &fbv[n], sizeof(V));
            }
        }
    }

#undef DOVREL_LANE_ABS
#undef DOVREL_LANE_MAX

    alignas(32) double end[7][Ws];
#pragma GCC unroll 8
    for (int n = 0; n < NV; ++n)
    {
        std::memcpy(&end[0][n * L], &y1[n], sizeof(V));
        std::memcpy(&end[1][n * L], &y2[n], sizeof(V));
        std::memcpy(&end[2][n * L], &y3[n], sizeof(V));
        std::memcpy(&end[3][n * L], &y4[n], sizeof(V));
        std::memcpy(&end[4][n * L], &y4Half[n], sizeof(V));
        std::memcpy(&end[5][n * L], &fbv[n], sizeof(V));
        std::memcpy(&end[6][n * L], &peak[n], sizeof(V));
    }
    // The half-band decimation of every lane at once along the rows (the same sums in the
    // same order as decimate), then back into lane columns through transposes.
    alignas(32) double yRow[kBlockSize][Ws];
    for (int i = 0; i < kBlockSize; ++i)
    {
        const int at = 2 * i + 2; // after sample i the ring holds line[2i + 2 .. 2i + 12]
#pragma GCC unroll 8
        for (int n = 0; n < NV; ++n)
        {
            V w0, w2, w4, w5, w6, w8, w10;
            std::memcpy(&w0, &lineRow[at][n * L], sizeof(V));
            std::memcpy(&w2, &lineRow[at + 2][n * L], sizeof(V));
            std::memcpy(&w4, &lineRow[at + 4][n * L], sizeof(V));
            std::memcpy(&w5, &lineRow[at + 5][n * L], sizeof(V));
            std::memcpy(&w6, &lineRow[at + 6][n * L], sizeof(V));
            std::memcpy(&w8, &lineRow[at + 8][n * L], sizeof(V));
            std::memcpy(&w10, &lineRow[at + 10][n * L], sizeof(V));
            const V y = kHalfBand[0] * (w0 + w10) + kHalfBand[2] * (w2 + w8) +
                        kHalfBand[4] * (w4 + w6) + kHalfBand[5] * w5;
            std::memcpy(&yRow[i][n * L], &y, sizeof(V));
        }
    }
    alignas(32) double yColumn[Ws][kBlockSize];
    for (int n = 0; n < NV; ++n)
        for (int t = 0; t < kBlockSize; t += L)
            DOVREL_TRANSPOSE(yRow, yColumn, t, n * L);
    for (int q = 0; q < count; ++q)
    {
        linear[q] = end[6][q] < kLinearLimit;
        if (!linear[q])
            continue;
        LadderState& s = *jobs[q]->state;
        s.y1 = end[0][q];
        s.y2 = end[1][q];
        s.y3 = end[2][q];
        s.y4 = end[3][q];
        s.y4Prev = 2.0 * end[4][q];
        s.feedbackValue = end[5][q];
        float* output = jobs[q]->output;
        for (int i = 0; i < kBlockSize; ++i)
            output[i] = flushTiny(static_cast<float>(yColumn[q][i]));
        for (int j = 0; j < kRingSize; ++j)
            s.decimRing[j] = lineRow[2 * kBlockSize + j][q];
        s.decimPos = 0;
    }
}
#undef DOVREL_TRANSPOSE
#undef DOVREL_SHUFFLE4
#undef DOVREL_SHUFFLE2

template <typename V, typename M>
inline __attribute__((always_inline)) void laneGroup(const LadderJob* const* jobs, int count,
                                                     bool* linear) noexcept
{
    constexpr std::size_t L = sizeof(V) / sizeof(double);
    const bool qx = jobs[0]->kind == kLadderQx;
    if (count <= static_cast<int>(kSmallLanes))
    {
        if (qx)
            linearLanes<kLadderQx, V, M, kSmallLanes / L>(jobs, count, linear);
        else
            linearLanes<kLadderModel3, V, M, kSmallLanes / L>(jobs, count, linear);
    }
    else if (count <= static_cast<int>(kLanes))
    {
        if (qx)
            linearLanes<kLadderQx, V, M, kLanes / L>(jobs, count, linear);
        else
            linearLanes<kLadderModel3, V, M, kLanes / L>(jobs, count, linear);
    }
    else if (qx)
        linearLanes<kLadderQx, V, M, kMaxLanes / L>(jobs, count, linear);
    else
        linearLanes<kLadderModel3, V, M, kMaxLanes / L>(jobs, count, linear);
}

// The baseline build keeps to groups of up to kLanes (two-lane vectors: more would leave the
// registers).
void laneGroupNarrow(const LadderJob* const* jobs, int count, bool* linear) noexcept
{
    for (int at = 0; at < count; at += static_cast<int>(kLanes))
        laneGroup<Vec2, Mask2>(jobs + at, std::min(count - at, static_cast<int>(kLanes)),
                               linear + at);
}

#if WAVORIUM_DOVREL_WIDE_LADDER
// The same lanes compiled for 256-bit vectors: four lanes an instruction instead of two. No
// fused multiply-add comes with it, so every operation rounds as in the baseline build.
__attribute__((target("avx"))) void laneGroupWide(const LadderJob* const* jobs, int count,
                                                  bool* linear) noexcept
{
    laneGroup<Vec4, Mask4>(jobs, count, linear);
}

bool hasWideVectors() noexcept
{
    static const bool wide = __builtin_cpu_supports("avx") != 0;
    return wide;
}
#endif

std::atomic<bool> wideLanesAllowed{true};

void runLaneGroup(const LadderJob* const* jobs, int count) noexcept
{
    bool linear[kMaxLanes];
#if WAVORIUM_DOVREL_WIDE_LADDER
    if (hasWideVectors() && wideLanesAllowed.load(std::memory_order_relaxed))
        laneGroupWide(jobs, count, linear);
    else
        laneGroupNarrow(jobs, count, linear);
#else
    laneGroupNarrow(jobs, count, linear);
#endif
    // The lanes that stayed linear are decimated; a lane whose signals left the linear range
    // runs its block again in the general form.
    for (int q = 0; q < count; ++q)
    {
        const LadderJob& j = *jobs[q];
        if (!linear[q])
        {
            alignas(16) double line[kLineLength];
            loadLine(*j.state, line);
            double* fb = line + kRingSize;
            if (j.kind == kLadderQx)
            {
                if (j.perSample)
                    ladderRecursionSeries<kLadderQx, true>(*j.state, j.input, fb, j.gains, j.comps,
                                                           j.k, j.inBias);
                else
                    ladderRecursionSeries<kLadderQx, false>(*j.state, j.input, fb, j.gains, j.comps,
                                                            j.k, j.inBias);
            }
            else
            {
                if (j.perSample)
                    ladderRecursionSeries<kLadderModel3, true>(*j.state, j.input, fb, j.gains,
                                                               j.comps, j.k, j.inBias);
                else
                    ladderRecursionSeries<kLadderModel3, false>(*j.state, j.input, fb, j.gains,
                                                                j.comps, j.k, j.inBias);
            }
            decimate(*j.state, line, j.output);
        }
        flushState(*j.state);
    }
}
} // namespace

void runLadder(LadderState& s, int kind, const float* input, float* output, const float* gains,
               const double* comps, bool perSample, double k, double inBias) noexcept
{
    alignas(16) double line[kLineLength];
    loadLine(s, line);
    recursion(s, kind, input, line + kRingSize, gains, comps, perSample, k, inBias);
    decimate(s, line, output);
}

void allowWideLadderLanes(bool allowed) noexcept
{
    wideLanesAllowed.store(allowed, std::memory_order_relaxed);
}

void runLadders(const LadderJob* jobs, int count) noexcept
{
    // Jobs of one kind go together, in groups of up to kMaxLanes; a job alone runs as before.
    for (const int kind : {kLadderModel3, kLadderQx})
    {
        const LadderJob* group[kMaxLanes];
        int n = 0;
        const auto flush = [&]() noexcept
        {
            if (n == 1)
            {
                const LadderJob& j = *group[0];
                runLadder(*j.state, j.kind, j.input, j.output, j.gains, j.comps, j.perSample, j.k,
                          j.inBias);
            }
            else if (n > 1)
                runLaneGroup(group, n);
            n = 0;
        };
        for (int i = 0; i < count; ++i)
        {
            if (jobs[i].kind != kind)
                continue;
            group[n++] = &jobs[i];
            if (n == static_cast<int>(kMaxLanes))
                flush();
        }
        flush();
    }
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
