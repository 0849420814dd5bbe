#pragma once

// Kernels of the Dovrel voice filter.
//
// The ladder is a four-stage low-pass run at twice the sample rate: each stage integrates the
// difference of two soft-saturated signals (th(z) ~ tanh(z/2) on signals scaled by 5e-5), the
// fourth stage's half-sample average is soft-clipped into the resonance feedback, and an
// 11-tap half-band FIR (DC gain 1.15) brings the feedback signal back to the sample rate.
// A small input bias at high resonance lets the ladder start oscillating on silence.
// The state-variable kernel (high-pass, band-pass, notch) also runs two half-steps a sample.
//
// Speed: the ladder's recursion is one long dependency chain, so its cost is the latency of
// the saturator. For the signal levels a voice produces (|z| below 1e-3, i.e. |y| below 20)
// th is evaluated by its own Taylor series, which agrees with the rational form to ~1e-14
// relative and needs no division; larger arguments take the rational form. Each stage's
// saturated value is also carried to the next half-step instead of being recomputed, and the
// decimator runs over the block's feedback values after the recursion.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

namespace dovrel_filter
{
// Half-band decimator taps, oldest sample first (sum 1.15).
inline constexpr double kHalfBand[11] = {0.111,  0.0, -0.1032, 0.0, 0.3172, 0.5,
                                         0.3172, 0.0, -0.1032, 0.0, 0.111};
inline constexpr int kRingSize = 11;
// Scale applied to every ladder signal before the saturator (the float 5e-5).
inline constexpr double kSignalScale = static_cast<double>(5e-5f);

// 1 - 2 / (fastExp(z) + 1): tanh(z/2) with the polynomial exponential.
inline double th(double z) noexcept
{
    return 1.0 - 2.0 / (fastExp(z) + 1.0);
}

// Cutoff in Hz of a cutoff value in semitones times the block's multiplier (before clamping).
inline float cutoffHz(float semitones, float multiplier) noexcept
{
    const float ratio = semitones >= 192.0f ? kPitchToHz[311] : pitchToHz(semitones);
    return ratio * multiplier;
}

// Ladder kinds: 4 the model 3 filter, 5 the QX filter.
inline constexpr int kLadderModel3 = 4;
inline constexpr int kLadderQx = 5;

// Feedback compensation polynomial of a kind at the current rate (f in Hz).
double compensation(int kind, double f, bool at96k) noexcept;

// Stage gain g (float) for a cutoff f already clamped.
float stageGain(double f, double invRate, double halfInvRate, double stageScale) noexcept;

// How the compensation reads its two polynomials at a rate. They are fitted at 44.1 and at
// 96 kHz, and what they compensate (the ladder's loop loss) follows the cutoff's share of the
// rate: under 44.1 kHz the 44.1 kHz polynomial reads the cutoff with the same share of 44.1
// kHz (scale 44100 / rate), above 96 kHz the 96 kHz one likewise (96000 / rate), and between
// the two the polynomials are blended by the rate's place between them on a log scale
// (weight96 0 at 44.1 kHz, 1 at 96 kHz). At exactly 44.1 and 96 kHz each is its polynomial.
struct CompensationAtRate
{
    double scale = 1.0;
    double weight96 = 0.0;
};
CompensationAtRate compensationAtRate(float rate) noexcept;
double compensation(int kind, double f, const CompensationAtRate& at) noexcept;

// The decimator's taps are fixed in the kernel's samples, so its response in Hz follows the
// rate: at 44.1 kHz (the kernel at 88.2 kHz) it takes 1.7 dB off at 5 kHz and 2.3 dB at 10
// kHz, at 192 kHz almost nothing under 20 kHz, and the sounds voiced at 44.1 kHz came out
// brighter and louder there. Above 44.1 kHz a symmetric filter after the decimator gives the
// heard band (to 20 kHz) the response it has at 44.1 kHz. Its taps h[0..M] (h[0] the centre,
// h[k] at -k and +k) for a host rate; returns M, 0 at 44.1 kHz and under (no filter). Fitted by
// least squares within 0.06 dB to 16 kHz; no allocation.
inline constexpr int kMaxRateMatchHalf = 16;
int designRateMatch(float rate, float* taps) noexcept;

// Per-sample stage gains and compensations of kind `kind` for the cutoff values (semitones) of
// a block, each clamped to [10, fmax] Hz. Returns the last sample's cutoff in Hz.
float perSampleCoefficients(int kind, const float* cutoff, float multiplier, float fmax,
                            const CompensationAtRate& at, double invRate, double halfInvRate,
                            double stageScale, float* gains, double* comps) noexcept;

// Ladder state (zeroed by the filter's initialisation only; it carries over between notes).
struct LadderState
{
    double y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0;
    double y4Prev = 0.0;
    double feedbackValue = 0.0; // clipped feedback, fbv
    double decimRing[kRingSize] = {};
    int decimPos = 0;

    void reset() noexcept { *this = LadderState{}; }
};

// Feedback clippers (odd-symmetric).
double clipModel3(double m) noexcept;
double clipQx(double m) noexcept;

// Runs 32 samples through the ladder. gains/comps hold one value (perSample false) or 32.
// k is the feedback gain, inBias the constant added to the input (bias x biasGain).
// Writes the decimator output, flushed as a float within +-1e-37.
void runLadder(LadderState& s, int kind, const float* input, float* output, const float* gains,
               const double* comps, bool perSample, double k, double inBias) noexcept;

// One block of one ladder, with the arguments of runLadder.
struct LadderJob
{
    LadderState* state = nullptr;
    int kind = 0;
    const float* input = nullptr;
    float* output = nullptr;
    const float* gains = nullptr;
    const double* comps = nullptr;
    bool perSample = false;
    double k = 0.0;
    double inBias = 0.0;
};

// Every job's block exactly as runLadder renders it, the ladders of one kind side by side:
// each recursion is one long chain of dependent steps, so several run in the time of one.
// The jobs' states and outputs must be distinct.
void runLadders(const LadderJob* jobs, int count) noexcept;

// Test hook: false keeps runLadders to the baseline build of its lanes on every processor
// (true, the default: the wide build where the processor has it).
void allowWideLadderLanes(bool allowed) noexcept;

// State-variable kernel state.
struct SvfState
{
    double low = 0.0, band = 0.0, high = 0.0;
    double F = 0.0, q = 0.0;

    void reset() noexcept { *this = SvfState{}; }
};

// Per-block coefficients for cutoff f (already clamped) and a resonance already limited.
void svfCoefficients(SvfState& s, double f, double resonance) noexcept;
// mode 1 high-pass, 2 band-pass, 3 notch.
void runSvf(SvfState& s, int mode, const float* input, float* output, double inBias) noexcept;
} // namespace dovrel_filter
} // namespace dovrel
