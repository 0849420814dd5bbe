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

// Feedback compensation polynomial of a kind, fitted at 44.1 kHz (f in Hz).
double compensation(int kind, double f) noexcept;

// Stage gain g (float) for a cutoff f already clamped.
float stageGain(double f, double invRate, double halfInvRate, double stageScale) noexcept;

// How the compensation reads its 44.1 kHz polynomial under 44.1 kHz: what it compensates
// (the ladder's loop loss) follows the cutoff's share of the rate, so it reads the cutoff
// with the same share of 44.1 kHz (scale 44100 / rate). Above 44.1 kHz the loop match below
// takes over.
struct CompensationAtRate
{
    double scale = 1.0;
};
CompensationAtRate compensationAtRate(float rate) noexcept;
double compensation(int kind, double f, const CompensationAtRate& at) noexcept;

// Above 44.1 kHz the ladder's loop is another loop: its half-sample average and its feedback
// one half-step late take less phase at a given pitch, and its stages lose less. Read from
// the tuning and compensation polynomials, a strong resonance (3.95, cutoff 1 to 4 kHz) rang
// at 96 and 192 kHz 4 to 7 cents low and 4 to 18 dB under 44.1 kHz's peak in model 3, 2 to 10
// cents high and 28 dB and more over it in the QX ladder (near the loop's limit a thousandth
// of loop gain is decibels of peak). So above 44.1 kHz the stage gain is set where the loop's
// phase reaches a half turn at the pitch the 44.1 kHz loop reaches it, and the compensation
// gives the loop there the gain it has at 44.1 kHz (the 44.1 kHz polynomial times the ratio
// of the two loops' losses at that pitch): the resonance rings at 44.1 kHz's pitch, as
// strongly. Both factors depend on the cutoff alone (not on the resonance), and are held as
// Chebyshev series over 0 to kLoopMatchTopHz, computed exactly at their nodes when the rate
// changes; above that cutoff, which 44.1 kHz does not reach, they hold their value at it.
inline constexpr int kLoopMatchTerms = 12;
inline constexpr double kLoopMatchTopHz = 19999.0;
struct LoopMatch
{
    int terms = 0; // 0: none (44.1 kHz and under)
    double gain[kLoopMatchTerms] = {};
    double loss[kLoopMatchTerms] = {};
};
// For a host rate and the float inverse the filter reads it with; no allocation.
void designLoopMatch(float rate, float invRate, LoopMatch& match) noexcept;
// Stage gain and compensation of a kind for a cutoff f (already clamped) through the match.
void matchedCoefficients(const LoopMatch& match, int kind, double f, double invRate,
                         double halfInvRate, double stageScale, float& gain, double& comp) noexcept;

// The decimator's taps are fixed in the kernel's samples, so its response in Hz follows the
// rate: at 44.1 kHz (the kernel at 88.2 kHz) it takes 1.7 dB off at 5 kHz and 2.3 dB at 10
// kHz, at 192 kHz almost nothing under 20 kHz, and the sounds voiced at 44.1 kHz came out
// brighter and louder there. So does the hold of each input sample over the kernel's two
// half-steps (0.56 dB off 10 kHz at 44.1 kHz, 0.03 dB at 192 kHz). Above 44.1 kHz a symmetric
// filter after the decimator gives the heard band (to 20 kHz) the response the two have at
// 44.1 kHz. Its taps h[0..M] (h[0] the centre, h[k] at -k and +k) for a host rate; returns M,
// 0 at 44.1 kHz and under (no filter). Fitted by least squares within 0.06 dB to 16 kHz; no
// allocation.
inline constexpr int kMaxRateMatchHalf = 16;
int designRateMatch(float rate, float* taps) noexcept;

// Per-sample stage gains and compensations of kind `kind` for the cutoff values (semitones) of
// a block, each clamped to [10, fmax] Hz; through the loop match when it has terms. Returns
// the last sample's cutoff in Hz.
float perSampleCoefficients(int kind, const float* cutoff, float multiplier, float fmax,
                            const CompensationAtRate& at, const LoopMatch& match, double invRate,
                            double halfInvRate, double stageScale, float* gains,
                            double* comps) noexcept;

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
