/*
 * Computes four audio effects for a voice, one block of kBlockLength samples per call: a
 * distortion, a chorus, a ring modulator and a four-band equaliser. processVoiceEffect wraps a
 * module's inputs in a view and picks the effect by the state's kind; the effect turns the
 * record's stored words into settings at the start of the block, then runs a sample loop whose
 * history lives in s.dsp. initVoiceEffect has to come first, because it sets the ports, filter
 * constants and smoothed values that processing reads, and resetVoiceEffect gives the port buffers
 * back. processVoiceEffectGroup runs several distortions in one interleaved loop and falls back to
 * one module at a time. The chorus chooses at run time between a scalar and an AVX2 loop, which
 * have to stay in step operation by operation to give equal output.
 */
#include "engines/meridan/synth/VoiceEffects.h"

#include "engines/meridan/synth/RecordValues.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// x86-64 builds with GCC or Clang carry a second copy of the chorus lines for processors
// with AVX2.
#define WAVORIUM_MERIDAN_WIDE_CHORUS 1
#else
#define WAVORIUM_MERIDAN_WIDE_CHORUS 0
#endif

namespace meridan
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Converts decibels to a linear factor: 0 dB gives 1 and -20 dB gives 10^-1 = 0.1.
float gainOfFader(float x) noexcept
{
    return std::pow(10.0f, faderToDecibels(x) * 0.05f);
}
// Falls back to 44100 when there is no context or its rate is not positive, so the divisions by
// the rate below always have a positive divisor.
double sampleRateOf(const ModuleState& s) noexcept
{
    return s.context != nullptr && s.context->sampleRate > 0.0 ? s.context->sampleRate : 44100.0;
}
// Callers compare the result with null before they write to it.
float* outputBlock(ModuleState& s, int port) noexcept
{
    return portSamples(s.ports[static_cast<size_t>(port)]);
}

// Ports 0 and 1 become signal ports drawing on the context's buffers, or on none without a
// context. The others are marked with the freed word and a zero value, which is why
// resetVoiceEffect looks at the first two alone.
void initTwoPorts(ModuleState& s) noexcept
{
    for (int i = 0; i < ModuleState::kMaxPorts; ++i)
    {
        ModulePort& p = s.ports[static_cast<size_t>(i)];
        if (i < 2)
            initSignalPort(p, s.context != nullptr ? s.context->buffers : nullptr);
        else
        {
            p.word = PortBits::freedWord;
            p.value = 0.0f;
        }
    }
}

// ---------------------------------------------------------------- distortion

constexpr float kFeedbackCurve[11] = {0.0f,  0.003f, 0.01f, 0.05f, 0.1f, 0.2f,
                                      0.25f, 0.5f,   0.8f,  0.9f,  1.0f};
// Ends at 5, not 1, so the weight 1 - F in the shapers can turn negative: at F = 5 it is -4,
// against 5 for the fed-back value.
constexpr float kColourCurve[11] = {0.0f,  0.003f, 0.01f, 0.05f, 0.1f, 0.2f,
                                    0.25f, 0.5f,   0.8f,  0.9f,  5.0f};
constexpr float kBiasCurve[11] = {0.001f, 0.003f, 0.01f, 0.05f, 0.1f, 0.2f,
                                  0.25f,  0.5f,   0.8f,  0.9f,  1.0f};
constexpr float kDriveType0[11] = {1.0f, 1.2f, 1.5f, 1.8f, 2.1f, 2.6f,
                                   3.0f, 3.7f, 4.9f, 5.0f, 6.0f};
constexpr float kDriveType2[11] = {1.0f,  1.01f, 1.1f, 1.25f, 1.3f, 1.5f,
                                   1.75f, 2.0f,  3.0f, 5.0f,  10.0f};
// The half-band interpolator's taps up to its centre; the other half mirrors them.
constexpr double kHalfBand[12] = {-0.00062701990838, 1.03e-12,  0.00473231950196, -5.55e-12,
                                  -0.01964123360432, 1.59e-11,  0.06010721422232, -3.113e-11,
                                  -0.16302273418814, 4.545e-11, 0.61844801950169, 0.99999999994862};

// Settings decoded from the record for one block, before any modulation; prepareDistortion applies
// the modulation on top.
struct DistortionSettings
{
    int type, quality;
    float drive, feedback, colour, bias, level, mix, gain;
    bool bypass;
};

// Decodes the stored words. Type decides how the drive word is read and where the level comes
// from; the remaining fields are read alike for all types. voiceEffectDisplay calls this too, so a
// changed drive law changes the shown value with it.
DistortionSettings distortionSettings(const ModuleRecord* s) noexcept
{
    DistortionSettings d{};
    // The clamp keeps a stray stored word inside the known types; 6 is the one that falls to the
    // default branches here and in runDistortion.
    d.type = std::clamp(static_cast<int>(storedWord(s, 9)), 0, 6);
    d.quality = storedWord(s, 12);
    const float x = storedFraction(s, 8);
    switch (d.type)
    {
    case 0:
        d.drive = curveLookup(kDriveType0, 10, x);
        d.level = 0.3f;
        break;
    case 2:
        d.drive = curveLookup(kDriveType2, 10, x);
        d.level = 1.0f;
        break;
    case 3:
        // A straight line instead of a table: x = 0 gives 1.44 and x = 1 gives about 7.8.
        d.drive = 6.359997f * x + 1.44f;
        d.level = 1.0f;
        break;
    case 4:
    case 5:
        d.drive = 1.0f;
        d.level = 1.0f;
        break;
    case 1:
        d.drive = x;
        d.level = 1e-6f;
        break;
    default:
        d.drive = x;
        // Type 6 alone takes its level from the record; the other types use the constants above.
        d.level = storedFraction(s, 16);
        break;
    }
    d.feedback = curveLookup(kFeedbackCurve, 10, storedFraction(s, 7));
    d.colour = curveLookup(kColourCurve, 10, storedFraction(s, 11));
    d.bias = curveLookup(kBiasCurve, 10, storedFraction(s, 15));
    d.mix = storedFraction(s, 14);
    d.gain = gainOfFader(storedFraction(s, 17));
    d.bypass = storedWord(s, 18) == 1;
    return d;
}

// Clears both oversampling rings, the running DC estimate and the shaper's fed-back value, so that
// a new note hears nothing of the last one.
void initDistortion(ModuleState& s) noexcept
{
    initTwoPorts(s);
    DistortionDsp& d = s.dsp.distortion;
    std::fill(std::begin(d.ring1), std::end(d.ring1), 0.0);
    std::fill(std::begin(d.ring2), std::end(d.ring2), 0.0);
    d.position1 = d.position2 = 0;
    d.dc = 0.0;
    d.shaper = 0.0f;
    // One-pole coefficient of the DC estimate, fitted to the sample rate so that its time constant
    // stays the same in seconds. At 44100 Hz it is 10^(-160/44100), about 0.9917, so each update
    // moves the estimate about 0.8 % of the way.
    d.a = static_cast<float>(std::pow(10.0, -160.0 / sampleRateOf(s)));
}

// Pushes v into the ring and returns the half-band sum over its 23 entries, oldest first.
// The oversampler pushes a sample and a zero in turn, so every second entry holds an exact
// zero: only the entries of parity first (0 after a sample, 1 after a zero, counted from the
// oldest) are summed. A zero term leaves the sum as it is (a sum that starts at +0 never
// becomes -0), so this is the full sum, bit for bit, at half the work.
double pushHalfBand(double* ring, int32_t& position, double v, int first) noexcept
{
    constexpr int n = DistortionDsp::kRingLength;
    ring[position] = v;
    // After the step, position points at the oldest entry, which is both the start of the sum and
    // the slot the next push overwrites.
    position = position + 1 < n ? position + 1 : 0;
    double sum = 0.0;
    // Entries are counted from the oldest. With 23 of them the newest is entry 22, an even one, so
    // right after a sample the samples sit on even entries, and right after a zero on odd ones.
    int i = position + first;
    if (i >= n)
        i -= n;
    // For a steady input both parities give nearly unity gain: the even taps add up to about 2 x
    // 0.499996, and the odd ones are practically the centre tap alone, which returns an earlier
    // sample almost unchanged.
    for (int k = first; k < n; k += 2)
    {
        // Mirrors the table about its centre: entry 11 uses tap 11, entry 12 uses tap 10 and entry
        // 22 uses tap 0.
        sum += ring[i] * kHalfBand[k < 12 ? k : n - 1 - k];
        i += 2;
        if (i >= n)
            i -= n;
    }
    return sum;
}

// One distortion block's settings and buffers, set up by prepareDistortion.
struct DistortionBlock
{
    // Points into the module's own state, so a block is valid no longer than that module, and two
    // blocks processed together must not share one.
    DistortionDsp* st;
    DistortionSettings cfg;
    // t and M are drive and feedback after modulation, b is the mix or 0 in bypass, g the fader
    // gain, L the level, F the colour, K the bias taken off the driven input, and c the input's
    // amount.
    float t, M, b, g, L, F, K, c;
    const float* x;
    float* out;
    // The DC estimate's coefficient and its complement. They add up to 1, so the estimate settles
    // on the true mean of a steady input.
    double a, ia;
};

// False when the block has nothing to do.
bool prepareDistortion(ModuleState& s, const ModuleInputView& in, DistortionBlock& d) noexcept
{
    // Port 0 carries the output. The fields of d can be relied on when the result is true; an
    // early return leaves them unset.
    float* out = outputBlock(s, 0);
    const bool reader0 = portHasBuffer(s.ports[0]);
    const bool reader1 = portHasBuffer(s.ports[1]);
    if ((!reader0 && !reader1) || in.counts == nullptr)
        return false;
    // An input that is connected while the port of the same number has no buffer stops the whole
    // block, and the module's history stays as it was.
    if ((in.count(0) > 0 && !reader0) || (in.count(1) > 0 && !reader1))
        return false;
    d.st = &s.dsp.distortion;
    d.cfg = distortionSettings(s.record);
    float controls[2];
    // Control values come after the two signal inputs, which is why the count of input ports for a
    // distortion is 4.
    in.gather(2, 2, controls);
    const float m = controls[1];
    // The same modulation scales drive and feedback: m = 0 leaves them as stored, m = 0.5 turns a
    // drive of 2 into 3, and m = -1 brings both to 0.
    d.t = d.cfg.drive * (1.0f + m);
    d.M = d.cfg.feedback * (1.0f + m);
    d.b = d.cfg.bypass ? 0.0f : d.cfg.mix;
    d.g = d.cfg.gain;
    d.L = d.cfg.level;
    d.F = d.cfg.colour;
    d.K = d.cfg.bias;
    d.c = in.rawAmount(0);
    // May be null for an unconnected input; the sample loops then read silence but still run, so
    // the DC estimate and the feedback die away naturally.
    d.x = in.block(0);
    d.a = d.st->a;
    d.ia = 1.0 - d.a;
    d.out = out;
    return out != nullptr;
}

// Type 0 without oversampling, the common case, for several voices in one loop: each sample
// of each is the chain of dependent steps it is alone, and the chains fill each other's
// waits.
template <int N>
void runPlainDistortions(const DistortionBlock* const* blocks) noexcept
{
    // The running estimates are held in locals during the block and written back at the end. Each
    // entry therefore needs a state of its own, or one voice's history would overwrite another's.
    double dc[static_cast<size_t>(N)];
    for (int j = 0; j < N; ++j)
        dc[j] = blocks[j]->st->dc;
    for (int n = 0; n < kBlockLength; ++n)
    {
        // Results wait here until all voices of this sample are computed, which keeps the stores
        // out of the arithmetic loop.
        float y[static_cast<size_t>(N)];
        for (int j = 0; j < N; ++j)
        {
            const DistortionBlock& d = *blocks[j];
            const float xc = (d.x != nullptr ? d.x[n] : 0.0f) * d.c;
            // This and the next four steps repeat runDistortion's type 0 without oversampling, in
            // the same order. Change both together, or a voice will sound different depending on
            // whether it runs alone or in a group.
            const float u = xc * d.t - d.K;
            dc[j] = d.a * dc[j] + d.ia * u;
            // Drive works twice: modulated in t before the shaper and unmodulated here. A drive of
            // 2 with m = 0.5 gives 3 x 2 = 6 ahead of the curve.
            const float v = tanhSeries5((u - static_cast<float>(dc[j])) * d.cfg.drive);
            // The same estimate follows u first and v second, so it tracks a blend of the offsets
            // before and after shaping. Swapping the two updates would change the sound.
            dc[j] = d.a * dc[j] + d.ia * v;
            y[j] = ((v - static_cast<float>(dc[j])) * d.b + xc * (1.0f - d.b)) * d.g;
        }
        for (int j = 0; j < N; ++j)
            blocks[j]->out[n] = y[j];
    }
    for (int j = 0; j < N; ++j)
        blocks[j]->st->dc = dc[j];
}

// Runs one block sample by sample for any type. Types 2 to 6 feed a saturated copy of their result
// back through st.shaper, so each sample depends on the one before and the loop cannot be
// reordered.
void runDistortion(const DistortionBlock& d) noexcept
{
    DistortionDsp& st = *d.st;
    const DistortionSettings& cfg = d.cfg;
    const float t = d.t, M = d.M, b = d.b, g = d.g, L = d.L, F = d.F, K = d.K, c = d.c;
    const float* x = d.x;
    float* out = d.out;
    const double a = d.a, ia = d.ia;
    for (int n = 0; n < kBlockLength; ++n)
    {
        const float xc = (x != nullptr ? x[n] : 0.0f) * c;
        float y = 0.0f;
        switch (cfg.type)
        {
        case 0:
            if (cfg.quality == 0)
            {
                const float u = xc * t - K;
                st.dc = a * st.dc + ia * u;
                const float v = tanhSeries5((u - static_cast<float>(st.dc)) * cfg.drive);
                st.dc = a * st.dc + ia * v;
                y = ((v - static_cast<float>(st.dc)) * b + xc * (1.0f - b)) * g;
            }
            else
            {
                const float u = xc * t - K;
                st.dc = a * st.dc + ia * u;
                // Four times oversampling by two doublings. One input sample goes into the first
                // ring followed by a zero, and each of the two results goes into the second ring
                // the same way. The pushes must stay in sample, zero order, as the parity argument
                // tells pushHalfBand which entries it may skip.
                const double h1 = pushHalfBand(st.ring1, st.position1, u - st.dc, 0);
                const double h2 = pushHalfBand(st.ring1, st.position1, 0.0, 1);
                const double p1 = pushHalfBand(st.ring2, st.position2, h1, 0);
                const double p2 = pushHalfBand(st.ring2, st.position2, 0.0, 1);
                const double p3 = pushHalfBand(st.ring2, st.position2, h2, 0);
                const double p4 = pushHalfBand(st.ring2, st.position2, 0.0, 1);
                // Shaping happens at the high rate, and the four results are added, not averaged.
                // The level of 0.3 makes up for it: four equal values come out at 1.2 times one of
                // them.
                const float v = tanhSeries5(static_cast<float>(p1) * cfg.drive) +
                                tanhSeries5(static_cast<float>(p2) * cfg.drive) +
                                tanhSeries5(static_cast<float>(p3) * cfg.drive) +
                                tanhSeries5(static_cast<float>(p4) * cfg.drive);
                // Here the second update follows the sum of four shaped values, so the estimate
                // has the scale of that sum.
                st.dc = ia * v + a * st.dc;
                const float w = flushTiny(v - static_cast<float>(st.dc));
                y = (xc * (1.0f - b) + w * L * b) * g;
            }
            break;
        case 1:
            // Passes the scaled input on directly, without mix or fader.
            y = xc;
            break;
        case 2:
        {
            const float e = xc * t - K;
            // Blends the driven input with the last fed-back value. F = 0 uses the input alone and
            // F = 1 the feedback alone; larger F weighs the feedback by more than 1 and subtracts
            // input.
            const float f = (1.0f - F) * e + F * st.shaper;
            float v = M * f + e;
            constexpr float kTwoThirds = 2.0f / 3.0f;
            // Small values are doubled first, then positive ones from 2/3 up go through a
            // parabola. Traces: 0.3 becomes 0.6 and stays; 0.4 becomes 0.8, then about 0.947, and
            // ends at 1 by the last test; 1.2 is not doubled and folds down to about 0.147.
            if (std::fabs(v) < kTwoThirds)
                v = 2.0f * v;
            if (std::fabs(v) >= kTwoThirds && v > 0.0f)
            {
                const float r = 2.0f - 3.0f * v;
                v = (3.0f - r * r) / 3.0f;
                // Large inputs push the parabola below zero, and it is folded once more on that
                // side: 1.5 gives about -1.083 and then about -0.479.
                if (v < 0.0f)
                {
                    const float q = 2.0f - 3.0f * std::fabs(v);
                    v = -(3.0f - q * q) / 3.0f;
                }
            }
            // Whatever is still beyond 2/3 snaps to full scale. Negative values skip the parabola,
            // so -0.4 is doubled to -0.8 and lands on -1.
            if (std::fabs(v) > kTwoThirds)
                v = v > 0.0f ? 1.0f : -1.0f;
            st.shaper = static_cast<float>(tanhSeries6(M * v));
            // The wet part goes with the square of the mix and the dry part with 1 - b: at b = 0.5
            // they are 0.25 and 0.5.
            y = flushTiny(v) * b * b * g + xc * (1.0f - b);
            break;
        }
        case 3:
        {
            const float e = xc * t - K;
            // t acts twice, once inside e and once on the whole argument, so the number of folds
            // the sine makes grows about with the square of the drive.
            const float z = t * (e + M * (e * (1.0f - F) + F * st.shaper));
            if (cfg.quality != 0)
            {
                const float v = std::sin(z);
                y = flushTiny(v) * b * L * g + xc * (1.0f - b);
                st.shaper = static_cast<float>(tanhSeries6(M * v));
            }
            else
            {
                // Without the quality setting the argument is ten times larger, so the sine folds
                // over far earlier for the same input.
                const float v = std::sin(10.0f * z);
                y = (xc * (1.0f - b) + flushTiny(v) * b * L) * g;
                st.shaper = static_cast<float>(tanhSeries6(M * v));
            }
            break;
        }
        case 4:
        {
            const float e = xc * t - K;
            const float f = (1.0f - F) * e + F * st.shaper;
            // The factor 10000 makes the soft clip almost a hard one: with t = 1, a blend of
            // 0.0001 already reaches full scale.
            const float v = distortionSoftClip((M * f + e) * t * 10000.0f);
            st.shaper = static_cast<float>(tanhSeries6(M * v));
            y = xc * (1.0f - cfg.mix) + cfg.mix * flushTiny(v) * L;
            break;
        }
        case 5:
        {
            const float h = (xc * t - K) * 200.0f * t;
            // The sign is the opposite of h, so k = sgn * h is -|h| and the output is inverted
            // with respect to the input.
            const float sgn = h > 0.0f ? -1.0f : (h < 0.0f ? 1.0f : 0.0f);
            const float k = sgn * h;
            // The inner bracket is the cubic series of e^k, giving roughly 1 - e^-|h| near zero.
            // For h = 0.5 it is 0.6042, so v is -0.00396. For large h the cubic term takes over
            // and v keeps growing instead of levelling off: h = 4 gives about -0.067.
            const float v = (1.0f - (1.0f + k + k * k * 0.5f + k * k * k / 6.0f)) * sgn * 0.01f;
            st.shaper = static_cast<float>(tanhSeries6(v * M));
            y = xc * (1.0f - b) + flushTiny(v) * b * L;
            break;
        }
        default:
        {
            const float e = xc * t - K;
            const float f = (1.0f - F) * e + F * st.shaper;
            const float j = M * f + e;
            // Keeps 0 to 1, which cuts the negative half-waves away and limits the positive ones.
            const float v = j < 0.0f ? 0.0f : (j >= 1.0f ? 1.0f : j);
            st.shaper = static_cast<float>(tanhSeries6(M * v));
            y = xc * (1.0f - cfg.mix) + flushTiny(v) * cfg.mix * L;
            break;
        }
        }
        // Written after the input of the same index has been read, so a buffer used for both input
        // and output would still work.
        out[n] = y;
    }
}

void processDistortion(ModuleState& s, const ModuleInputView& in) noexcept
{
    DistortionBlock d;
    if (prepareDistortion(s, in, d))
        runDistortion(d);
}

// Sorts the voices: plain type 0 blocks are collected for the interleaved loop, others run at
// once. Voices may therefore finish out of order, so none of them may read another's output. count
// must not exceed kMaxVoiceGroup, the size of the local arrays; processVoiceEffectGroup checks
// that.
void processDistortionGroup(ModuleState* const* states, const ModuleInputView* inputs,
                            int count) noexcept
{
    DistortionBlock blocks[kMaxVoiceGroup];
    const DistortionBlock* plain[kMaxVoiceGroup];
    int n = 0;
    for (int j = 0; j < count; ++j)
    {
        if (!prepareDistortion(*states[j], inputs[j], blocks[j]))
            continue;
        // plain keeps pointers into blocks, which stays in place until the function ends. Settings
        // are read here once and not again in the loop.
        if (blocks[j].cfg.type == 0 && blocks[j].cfg.quality == 0)
            plain[n++] = &blocks[j];
        else
            runDistortion(blocks[j]);
    }
    // Four at a time at most, the rest after them.
    const DistortionBlock* const* next = plain;
    // Seven voices run as 4 + 3, exactly four go through the switch, and eight run as 4 + 4. This
    // split covers eight at most, so a larger kMaxVoiceGroup would need another round.
    if (n > 4)
    {
        runPlainDistortions<4>(plain);
        next += 4;
        n -= 4;
    }
    switch (n)
    {
    case 1:
        runPlainDistortions<1>(next);
        break;
    case 2:
        runPlainDistortions<2>(next);
        break;
    case 3:
        runPlainDistortions<3>(next);
        break;
    case 4:
        runPlainDistortions<4>(next);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- chorus / flanger

constexpr int32_t kChorusInitMarker = 143943;
// Wraps an index by masking, negative ones included: -1 & kLineMask is the last entry. It requires
// kLength to be a power of two.
constexpr int kLineMask = ChorusLines::kLength - 1;
constexpr float kChorusDelay[14] = {1.0f,   10.0f,  50.0f,  100.0f,  150.0f,  200.0f,  250.0f,
                                    300.0f, 400.0f, 500.0f, 1000.0f, 1500.0f, 2250.0f, 3500.0f};
constexpr float kChorusRate[9] = {0.01f, 0.03f, 0.1f, 0.4f, 0.7f, 1.0f, 1.8f, 2.9f, 5.0f};
constexpr double kTapSpacing = 1.9895347141858912;
// Sweep width in samples at full depth. As the oscillator uses the middle half of it, a depth of 1
// moves a tap by 200 to 600 samples.
constexpr double kDepthSamples = 800.0;

float chorusDelay(const ModuleState& s) noexcept
{
    return curveLookup(kChorusDelay, 13, storedFraction(s, 8));
}
float chorusDepth(const ModuleState& s) noexcept
{
    return storedFraction(s, 10);
}
// Clamped before scaling, so the result lies between 0 and 0.9. The loops use its square, at most
// 0.81.
float chorusFeedback(const ModuleState& s) noexcept
{
    // Above 0.9 the recirculation would grow without bound.
    return 0.9f * std::clamp(storedFraction(s, 12), 0.0f, 1.0f);
}
// Stored as the whole number 0-3 by a load and by a set alike.
int chorusVoices(const ModuleState& s) noexcept
{
    return std::clamp(static_cast<int>(storedWord(s, 7)), 0, 3);
}

// The cast is unchecked: it is valid only for a state that really is a VoiceModuleWrapperE, which
// is where the delay memory lives.
double* chorusLinesOf(ModuleState& s) noexcept
{
    return static_cast<VoiceModuleWrapperE&>(s).lines.samples;
}

// Empties the lines without touching their samples. Entries at and above the filled count read as
// silence, and writing restarts at index 0, so old samples are overwritten before they can be
// read. Both values have to be reset together: while a line fills, its written entries are exactly
// those below filled.
void clearChorusLines(ChorusDsp& c) noexcept
{
    for (int k = 0; k < ChorusDsp::kLines; ++k)
    {
        c.writeIndex[k] = 0;
        c.filled[k] = 0;
    }
}

// Starts the delay and depth at their stored values, so the first block does not glide to them,
// while the spread starts at 0 and glides up. The filter and tap memories are zeroed at each call.
void initChorus(ModuleState& s) noexcept
{
    initTwoPorts(s);
    ChorusDsp& c = s.dsp.chorus;
    c.lines = chorusLinesOf(s);
    // With the marker already set, the lines keep what they hold through another init;
    // resetVoiceEffect is what empties them between uses.
    if (c.initMarker != kChorusInitMarker)
    {
        clearChorusLines(c);
        c.initMarker = kChorusInitMarker;
    }
    for (int k = 0; k < ChorusDsp::kLines; ++k)
        c.previousTap[k] = c.filterState[k] = c.previousFeedback[k] = 0.0;
    for (double& p : c.phase)
        p = 0.0;
    c.delay = chorusDelay(s);
    c.depth = chorusDepth(s);
    c.spread = 0.0f;
}

// Oscillator rate in cycles per second, either from the curve or tied to the tempo.
float chorusRate(const ModuleState& s) noexcept
{
    const float x = storedFraction(s, 9);
    if (storedWord(s, 16) != 0)
    {
        const float tempo = s.context != nullptr ? s.context->tempo : 120.0f;
        const int n = syncRatio(x);
        // A positive ratio multiplies the beat and a negative one divides it: at 120 beats a
        // minute, 2 gives 4 Hz and -4 gives 0.5 Hz. The second form relies on the ratio not being
        // zero.
        return n > 0 ? tempo * static_cast<float>(n) / 60.0f
                     : -tempo / (60.0f * static_cast<float>(n));
    }
    return curveLookup(kChorusRate, 8, x);
}

// Tap delays in samples for the oscillator values y (left taps, or the right taps with
// mirrored modulation), smoothed depth and spread factor q.
void chorusTapDelays(const double* y, float depth, double q, bool right, double* d) noexcept
{
    const double A = kDepthSamples * depth;
    const double v = kTapSpacing * q;
    // The right taps move against the left ones: where a left tap's delay grows, its right
    // partner's shrinks, which widens the stereo image.
    const double sign = right ? -1.0 : 1.0;
    for (int k = 0; k < 4; ++k)
    {
        // The first left tap keeps the plain sweep; the other taps are widened by the spread
        // factor.
        const double scale = (k > 0 || right) ? q : 1.0;
        // For y between -1 and 1 the factor (y / 2 + 1) / 2 runs from 0.25 to 0.75. With depth 1
        // and q = 1, tap 0 thus moves between 205 and 605 samples.
        const double t = 5.0 + k * v + (sign * y[k] / 2.0 + 1.0) / 2.0 * A * scale;
        // A modulation that drives the depth negative or past the line must not leave it.
        d[k] = std::clamp(t, 1.0, static_cast<double>(ChorusLines::kLength - 2));
    }
}

#if WAVORIUM_MERIDAN_WIDE_CHORUS
// One block of full chorus lines, what the sample loop reads and the running values it
// carries (written back at the end).
// One sample of the chorus's outputs, from its lines' taps: with two inputs each side sums
// its four lines, halved; with one, the left sums the voices' taps and the right takes the
// second line, both outputs carrying its dry part. Shared by the wide and the plain loops, so
// that both round alike.
template <bool kStereo>
inline void writeChorusSample(const double* tap, int voices, double left, double right, float g,
                              float w, float* out0, float* out1, int n) noexcept
{
    double wetL, wetR, dryR;
    if (kStereo)
    {
        // Adding in this fixed order matters, because the vector loop rebuilds the same sum and
        // both have to round alike.
        wetL = flushTinyDouble((tap[0] + tap[1] + tap[2] + tap[3]) * 0.5);
        wetR = flushTinyDouble((tap[4] + tap[5] + tap[6] + tap[7]) * 0.5);
        dryR = right;
    }
    else
    {
        // voices = 0 takes the first tap alone and voices = 3 takes all four. The sum is not
        // scaled down, so more voices are also louder.
        wetL = 0.0;
        for (int k = 0; k <= voices; ++k)
            wetL += tap[k];
        wetR = tap[1];
        dryR = left;
    }
    if (out0 != nullptr)
        out0[n] = static_cast<float>(g * (left * (1.0f - w) + w * wetL));
    if (out1 != nullptr)
        out1[n] = static_cast<float>(g * (dryR * (1.0f - w) + w * wetR));
}

struct ChorusLanes
{
    double* buffer;
    const float *xL, *xR;
    float *out0, *out1;
    float cL, cR, w, g, depth;
    double q, f;
    int feedbackDelay, voices;
    double coefficient[4], y1[4], y2[4], phase[4], step[4];
    double previousTap[8], filterState[8], previousFeedback[8];
    int32_t writeIndex[8], filled[8];
};

// The four entries of a register of lines; a lane outside its mask reads +0.
inline __attribute__((target("avx2"))) __m256d gatherLines(const double* buffer, __m128i index,
                                                           __m256d mask) noexcept
{
    // The scale of 8 is the size of a double in bytes. Lanes outside the mask take the zero source
    // and do not load from memory.
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), buffer, index, mask, 8);
}

// The lanes whose entry at is written: the line is full or the entry below its filled count.
inline __attribute__((target("avx2"))) __m256d readableLanes(__m128i filled, __m128i at) noexcept
{
    // Both comparisons are strict: with filled = 100, entry 99 reads and entry 100 is silent. A
    // full line passes for any entry.
    const __m128i yes =
        _mm_or_si128(_mm_cmpgt_epi32(filled, _mm_set1_epi32(ChorusLines::kLength - 1)),
                     _mm_cmpgt_epi32(filled, at));
    // Sign extension turns a 32-bit lane of all ones into a 64-bit one, the form the gather mask
    // needs.
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(yes));
}

inline __attribute__((target("avx2"))) __m256d flushTinyQuad(__m256d v) noexcept
{
    // Clearing the sign bit gives the absolute value; lanes below 1e-30 then become +0. This keeps
    // decaying feedback out of the slow denormal range and has to agree with flushTinyDouble, or
    // the two loops would drift apart.
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
    return _mm256_andnot_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(1e-30), _CMP_LT_OQ), v);
}

// The sample loop four lines to a 256-bit register (one register of lines for one
// input, two for two): each line sees the operations of the scalar loop in the same order,
// with no fused multiply-add, so the lines and outputs hold the same values. The taps read by
// index from each line (entries at and above a line's filled count as silence); the writes go
// line by line.
template <bool kStereo, bool kFull>
__attribute__((target("avx2"))) void runChorusLanes(ChorusLanes& c) noexcept
{
    // Each register holds four lines, so one input needs one register and two inputs need two.
    constexpr size_t kVectors = kStereo ? 2u : 1u;
    const __m256d A = _mm256_set1_pd(kDepthSamples * static_cast<double>(c.depth));
    const double v = kTapSpacing * c.q;
    // The tap delays: 5 + k v + (sign y / 2 + 1) / 2 A scale, limited to the line.
    __m256d base[kVectors], sign[kVectors], scale[kVectors];
    for (size_t j = 0; j < kVectors; ++j)
    {
        alignas(32) double b[4], sc[4];
        for (int k = 0; k < 4; ++k)
        {
            // Built with the same scalar expressions as chorusTapDelays, so a change there has to
            // be made here as well.
            b[k] = 5.0 + k * v;
            sc[k] = (k > 0 || j == 1u) ? c.q : 1.0;
        }
        base[j] = _mm256_load_pd(b);
        scale[j] = _mm256_load_pd(sc);
        sign[j] = _mm256_set1_pd(j == 1u ? -1.0 : 1.0);
    }
    const __m256d lowest = _mm256_set1_pd(1.0);
    const __m256d highest = _mm256_set1_pd(static_cast<double>(ChorusLines::kLength - 2));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m128i mask = _mm_set1_epi32(kLineMask);
    const __m128i lineOne = _mm_set1_epi32(1);
    const __m128i feedbackDelay = _mm_set1_epi32(c.feedbackDelay);
    const __m128i fullLength = _mm_set1_epi32(ChorusLines::kLength);
    // Full lines use this constant mask and skip the comparison with the filled count.
    const __m256d everyLane = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    __m128i lineBase[kVectors], index[kVectors], filled[kVectors];
    __m256d previousTap[kVectors], filterState[kVectors], previousFeedback[kVectors];
    for (size_t j = 0; j < kVectors; ++j)
    {
        const int first = 4 * static_cast<int>(j);
        // Offsets of the lines inside the common buffer. They are added to the wrapped index, so
        // the masking works within a line and cannot cross into the next.
        lineBase[j] =
            _mm_setr_epi32(first * ChorusLines::kStride, (first + 1) * ChorusLines::kStride,
                           (first + 2) * ChorusLines::kStride, (first + 3) * ChorusLines::kStride);
        index[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.writeIndex + 4 * j));
        filled[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.filled + 4 * j));
        previousTap[j] = _mm256_loadu_pd(c.previousTap + 4 * j);
        filterState[j] = _mm256_loadu_pd(c.filterState + 4 * j);
        previousFeedback[j] = _mm256_loadu_pd(c.previousFeedback + 4 * j);
    }
    __m256d coefficient = _mm256_loadu_pd(c.coefficient);
    __m256d y1 = _mm256_loadu_pd(c.y1), y2 = _mm256_loadu_pd(c.y2);
    __m256d phase = _mm256_loadu_pd(c.phase);
    const __m256d step = _mm256_loadu_pd(c.step);
    const __m256d f = _mm256_set1_pd(c.f);
    // The scalar loop evaluates f * f * z from the left, so the square can be formed ahead without
    // changing the rounding.
    const __m256d ff = _mm256_set1_pd(c.f * c.f);
    const __m256d f16 = _mm256_set1_pd(1.6);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d damping = _mm256_set1_pd(0.7);
    double* const buffer = c.buffer;
    // writeChorusSample's factors, each as it rounds there: the dry factor in float.
    const __m128d pairGain = _mm_set1_pd(static_cast<double>(c.g));
    const __m128d pairDry = _mm_set1_pd(static_cast<double>(1.0f - c.w));
    const __m128d pairWet = _mm_set1_pd(static_cast<double>(c.w));
    for (int n = 0; n < kBlockLength; ++n)
    {
        // Advances the four oscillators by the recurrence that processChorus seeds; phase merely
        // counts along for the next block.
        const __m256d y = _mm256_sub_pd(_mm256_mul_pd(coefficient, y1), y2);
        y2 = y1;
        y1 = y;
        phase = _mm256_add_pd(phase, step);
        const double left = (c.xL != nullptr ? c.xL[n] : 0.0f) * c.cL;
        const double right = (c.xR != nullptr ? c.xR[n] : 0.0f) * c.cR;
        alignas(32) double tap[8];
        for (size_t j = 0; j < kVectors; ++j)
        {
            // Halving by a multiply: exact, as the division by two is, and off the division
            // unit the loop waits on.
            const __m256d t = _mm256_add_pd(
                base[j],
                _mm256_mul_pd(
                    _mm256_mul_pd(
                        _mm256_mul_pd(
                            _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(sign[j], y), half), one),
                            half),
                        A),
                    scale[j]));
            // std::clamp(t, 1, length - 2): below the lowest, else above the highest, else t.
            __m256d d = _mm256_blendv_pd(t, highest, _mm256_cmp_pd(highest, t, _CMP_LT_OQ));
            // Applied after the upper limit, in the order std::clamp implies. A delay of at least
            // 1 keeps the tap away from the slot about to be written.
            d = _mm256_blendv_pd(d, lowest, _mm256_cmp_pd(t, lowest, _CMP_LT_OQ));
            // Truncation like the cast in the scalar loop; as d is at least 1, it equals rounding
            // down.
            const __m128i whole = _mm256_cvttpd_epi32(d);
            const __m256d a = _mm256_sub_pd(one, _mm256_sub_pd(d, _mm256_cvtepi32_pd(whole)));
            const __m128i r = _mm_and_si128(_mm_sub_epi32(index[j], whole), mask);
            const __m128i r1 = _mm_and_si128(_mm_sub_epi32(r, lineOne), mask);
            const __m128i rz = _mm_and_si128(_mm_sub_epi32(index[j], feedbackDelay), mask);
            const __m256d x0 = gatherLines(buffer, _mm_add_epi32(lineBase[j], r),
                                           kFull ? everyLane : readableLanes(filled[j], r));
            const __m256d x1 = gatherLines(buffer, _mm_add_epi32(lineBase[j], r1),
                                           kFull ? everyLane : readableLanes(filled[j], r1));
            const __m256d xz = gatherLines(buffer, _mm_add_epi32(lineBase[j], rz),
                                           kFull ? everyLane : readableLanes(filled[j], rz));
            // The interpolation of the scalar loop with the same grouping, (a * x0 + x1) - a *
            // previous.
            const __m256d tapped = flushTinyQuad(_mm256_sub_pd(
                _mm256_add_pd(_mm256_mul_pd(a, x0), x1), _mm256_mul_pd(a, previousTap[j])));
            previousTap[j] = tapped;
            _mm256_store_pd(tap + 4 * j, tapped);
            const __m256d z = flushTinyQuad(xz);
            const __m256d input = _mm256_set1_pd(j == 0u ? left : right);
            __m256d written;
            if (kStereo)
            {
                const __m256d h = flushTinyQuad(
                    _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(previousFeedback[j], z), half),
                                  _mm256_mul_pd(damping, filterState[j])));
                filterState[j] = h;
                previousFeedback[j] = z;
                const __m256d e = flushTinyQuad(_mm256_mul_pd(_mm256_mul_pd(h, f), f16));
                written = _mm256_sub_pd(input, _mm256_mul_pd(e, f));
            }
            else
                written = _mm256_sub_pd(input, _mm256_mul_pd(ff, z));
            // AVX2 can gather but not scatter, so values and indices go through small arrays. The
            // reads of this register are already done, and each lane writes to its own line, so
            // the order of the four stores is free.
            alignas(32) double w4[4];
            alignas(16) int32_t i4[4];
            _mm256_store_pd(w4, written);
            _mm_store_si128(reinterpret_cast<__m128i*>(i4), _mm_add_epi32(lineBase[j], index[j]));
            for (int k = 0; k < 4; ++k)
                buffer[static_cast<size_t>(i4[k])] = w4[k];
            index[j] = _mm_and_si128(_mm_add_epi32(index[j], lineOne), mask);
            if (!kFull) // a line not yet full counts one more entry
                filled[j] = _mm_sub_epi32(filled[j], _mm_cmplt_epi32(filled[j], fullLength));
        }
        if constexpr (kStereo)
        {
            // writeChorusSample's two sides as one pair: each side's four lines summed in
            // their order, from the registers the taps are in.
            const __m256d even = _mm256_unpacklo_pd(previousTap[0], previousTap[1]);
            // The unpacks pair the sides: even holds taps 0, 4, 2, 6 and odd holds 1, 5, 3, 7.
            // Adding low halves, then even's high half, then odd's gives 0+1+2+3 beside 4+5+6+7 in
            // the scalar order.
            const __m256d odd = _mm256_unpackhi_pd(previousTap[0], previousTap[1]);
            __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(even), _mm256_castpd256_pd128(odd));
            sum = _mm_add_pd(sum, _mm256_extractf128_pd(even, 1));
            sum = _mm_add_pd(sum, _mm256_extractf128_pd(odd, 1));
            const __m128d scaled = _mm_mul_pd(sum, _mm_set1_pd(0.5));
            const __m128d wet = _mm_andnot_pd(
                _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), scaled), _mm_set1_pd(1e-30)), scaled);
            const __m128d mixed =
                _mm_mul_pd(pairGain, _mm_add_pd(_mm_mul_pd(_mm_set_pd(right, left), pairDry),
                                                _mm_mul_pd(pairWet, wet)));
            // The conversion puts the left result in element 0 and the right in element 1, as
            // _mm_set_pd takes its high element first.
            alignas(16) float outs[4];
            _mm_store_ps(outs, _mm_cvtpd_ps(mixed));
            if (c.out0 != nullptr)
                c.out0[n] = outs[0];
            if (c.out1 != nullptr)
                c.out1[n] = outs[1];
        }
        else
            writeChorusSample<kStereo>(tap, c.voices, left, right, c.g, c.w, c.out0, c.out1, n);
    }
    // Running values go back into c, from where processChorus stores them in the module. The
    // coefficients and steps did not change and are not written.
    _mm256_storeu_pd(c.y1, y1);
    _mm256_storeu_pd(c.y2, y2);
    _mm256_storeu_pd(c.phase, phase);
    for (size_t j = 0; j < kVectors; ++j)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.writeIndex + 4 * j), index[j]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.filled + 4 * j), filled[j]);
        _mm256_storeu_pd(c.previousTap + 4 * j, previousTap[j]);
        _mm256_storeu_pd(c.filterState + 4 * j, filterState[j]);
        _mm256_storeu_pd(c.previousFeedback + 4 * j, previousFeedback[j]);
    }
}

bool hasWideChorus() noexcept
{
    // The static makes the processor query run once; later calls just return the stored answer.
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide;
}
#endif

// Prepares one block (smoothed controls, oscillator seeds, local copies of the line state), runs
// one of the sample loops and stores the state back. All early returns come before the first
// change, so a skipped block leaves the module as it was.
void processChorus(ModuleState& s, const ModuleInputView& in) noexcept
{
    if (in.counts == nullptr)
        return;
    const bool reader0 = portHasBuffer(s.ports[0]);
    const bool reader1 = portHasBuffer(s.ports[1]);
    if ((in.count(0) > 0 && !reader0) || (in.count(1) > 0 && !reader1))
        return;
    ChorusDsp& c = s.dsp.chorus;
    if (c.lines == nullptr)
        return;
    // A connection on the second input switches to eight lines. Without it the upper four lines
    // are neither read nor advanced and keep their old content for the next block with two inputs.
    const bool stereo = in.count(1) > 0;
    float m[4];
    in.gather(2, 4, m);
    // One smoothing step per block, covering 1 % of the gap: a delay of 100 with a target of 200
    // becomes 101. Depth covers 0.1 % and so moves ten times slower.
    c.delay += 0.01f * ((1.0f + m[0]) * chorusDelay(s) - c.delay);
    c.depth += 0.001f * ((1.0f + m[2]) * chorusDepth(s) - c.depth);
    c.spread += 0.01f * (storedFraction(s, 13) - c.spread);
    // The glide approaches zero without reaching it; cutting the tail makes q exactly 1, so all
    // oscillators run at the same rate.
    if (c.spread <= 1e-5f)
        c.spread = 0.0f;

    const double sr = sampleRateOf(s);
    const double rate = chorusRate(s);
    // A spread of 0 gives q = 1, and a spread of 1 gives 1.059^10, about 1.77.
    const double q = std::pow(1.059, 10.0 * static_cast<double>(c.spread));
    double step[4], coefficient[4], y1[4], y2[4];
    double qk = 1.0;
    for (int k = 0; k < 4; ++k)
    {
        // Each oscillator is q times faster than the one before. With a rate of 1 Hz and full
        // spread they run at about 1, 1.77, 3.15 and 5.58 Hz.
        step[k] = kTwoPi * rate * qk / sr;
        qk *= q;
        c.phase[k] = shared_synth::foldRunawayPhase(c.phase[k], kTwoPi);
        // Taking off whole turns leaves the sine unchanged and keeps the phase small, where a
        // double is most precise.
        while (c.phase[k] > kTwoPi)
            c.phase[k] -= kTwoPi;
        // Seeds y[n] = 2 cos(step) y[n-1] - y[n-2] with the two values before the current phase,
        // so the first output is sin(phase). Reseeding each block stops rounding errors from
        // piling up and lets the rate change without a jump.
        coefficient[k] = 2.0 * std::cos(step[k]);
        y1[k] = std::sin(c.phase[k] - step[k]);
        y2[k] = std::sin(c.phase[k] - 2.0 * step[k]);
    }
    // The switch takes the wet part out of the mix only; the lines keep running, so the effect
    // returns with its current content.
    const float w = storedWord(s, 19) == 1 ? 0.0f : storedFraction(s, 17);
    const float g = gainOfFader(storedFraction(s, 18));
    const double f = chorusFeedback(s);
    const int voices = chorusVoices(s);
    const float cL = in.rawAmount(0), cR = in.rawAmount(1);
    const float* xL = in.block(0);
    const float* xR = in.block(1);
    float* out0 = reader0 ? outputBlock(s, 0) : nullptr;
    float* out1 = reader1 ? outputBlock(s, 1) : nullptr;
    const int lines = stereo ? 8 : 4;
    // The feedback tap uses whole samples and stays fixed for the block, unlike the modulated
    // output taps.
    const int feedbackDelay = static_cast<int>(c.delay);

    // The block works on local copies of the line state: the line writes could otherwise
    // alias it and force every value back to memory each sample.
    double* const buffer = c.lines;
    double phase[4], previousTap[8], filterState[8], previousFeedback[8];
    int32_t writeIndex[8], filled[8];
    // Judged once at the start of the block: a line that fills up halfway still runs with checks
    // until the next block.
    bool full = true;
    for (int k = 0; k < 4; ++k)
        phase[k] = c.phase[k];
    for (int k = 0; k < lines; ++k)
    {
        previousTap[k] = c.previousTap[k];
        filterState[k] = c.filterState[k];
        previousFeedback[k] = c.previousFeedback[k];
        writeIndex[k] = c.writeIndex[k];
        filled[k] = c.filled[k];
        full = full && filled[k] >= ChorusLines::kLength;
    }
    // Entries at and above a line's filled count read as silence.
    // The sample loop is built four times, for full lines or not and one input or two, so
    // that a block of full lines reads without checks.
    const auto run = [&](auto fullLines, auto twoInputs) noexcept
    {
        // The flags arrive as types, so they are compile-time constants and unused branches drop
        // out of the loop.
        constexpr bool kFull = decltype(fullLines)::value;
        constexpr bool kStereo = decltype(twoInputs)::value;
        constexpr int kLinesUsed = kStereo ? 8 : 4;
        const auto read = [&](int k, int index) noexcept -> double
        {
            // Masked here as well, since the feedback read passes an index that may be negative.
            index &= kLineMask;
            return kFull || filled[k] >= ChorusLines::kLength || index < filled[k]
                       ? buffer[static_cast<size_t>(k) * ChorusLines::kStride +
                                static_cast<size_t>(index)]
                       : 0.0;
        };

        for (int n = 0; n < kBlockLength; ++n)
        {
            double y[4];
            for (int k = 0; k < 4; ++k)
            {
                // The first value is sin(phase) at the start of the block; the phase added up
                // below is used to seed the next one.
                y[k] = coefficient[k] * y1[k] - y2[k];
                y2[k] = y1[k];
                y1[k] = y[k];
                phase[k] += step[k];
            }
            double d[8];
            chorusTapDelays(y, c.depth, q, false, d);
            if (kStereo)
                chorusTapDelays(y, c.depth, q, true, d + 4);
            const double left = (xL != nullptr ? xL[n] : 0.0f) * cL;
            const double right = (xR != nullptr ? xR[n] : 0.0f) * cR;
            double tap[8] = {};
            for (int k = 0; k < kLinesUsed; ++k)
            {
                const int i = writeIndex[k];
                const int whole = static_cast<int>(d[k]);
                // The complement of the fractional delay: d = 10.25 gives whole = 10 and a = 0.75.
                const double a = 1.0 - (d[k] - whole);
                const int r = (i - whole) & kLineMask;
                const int r1 = (r - 1) & kLineMask;
                // First-order all-pass interpolation between two neighbouring entries: 0.75 times
                // the one 10 back, plus the one 11 back, minus 0.75 times the last output. Its
                // gain is 1 at all frequencies for a fixed delay, so interpolation does not dull
                // the sound, but it needs previousTap carried from sample to sample.
                double v = a * read(k, r) + read(k, r1) - a * previousTap[k];
                v = flushTinyDouble(v);
                previousTap[k] = v;
                tap[k] = v;
                // Read before the write below. When the delay wraps onto slot i itself, this still
                // returns the old entry, not the new one.
                const double z = flushTinyDouble(read(k, i - feedbackDelay));
                const double input = k < 4 ? left : right;
                double written;
                if (kStereo)
                {
                    // A small low-pass in the feedback path: the average of two neighbouring
                    // values with a pole at -0.7. Its gain falls from 1/1.7 for slow signals to 0
                    // at half the sample rate, so repeats get duller.
                    double h = (previousFeedback[k] + z) * 0.5 - 0.7 * filterState[k];
                    h = flushTinyDouble(h);
                    filterState[k] = h;
                    previousFeedback[k] = z;
                    const double e = flushTinyDouble(h * f * 1.6);
                    // Fed back inverted. With the highest f of 0.9 the loop gain for slow signals
                    // is 1.6 / 1.7 x 0.81, about 0.76, so repeats die out.
                    written = input - e * f;
                }
                else
                    written = input - f * f * z;
                buffer[static_cast<size_t>(k) * ChorusLines::kStride + static_cast<size_t>(i)] =
                    written;
                writeIndex[k] = (i + 1) & kLineMask;
                // Counts up to kLength and stays there, after which every entry holds written
                // data.
                if (!kFull && filled[k] < ChorusLines::kLength)
                    ++filled[k];
            }
            writeChorusSample<kStereo>(tap, voices, left, right, g, w, out0, out1, n);
        }
    };
#if WAVORIUM_MERIDAN_WIDE_CHORUS
    if (hasWideChorus())
    {
        ChorusLanes lanes;
        lanes.buffer = buffer;
        lanes.xL = xL;
        lanes.xR = xR;
        lanes.out0 = out0;
        lanes.out1 = out1;
        lanes.cL = cL;
        lanes.cR = cR;
        lanes.w = w;
        lanes.g = g;
        lanes.depth = c.depth;
        lanes.q = q;
        lanes.f = f;
        lanes.feedbackDelay = feedbackDelay;
        lanes.voices = voices;
        for (int k = 0; k < 4; ++k)
        {
            lanes.coefficient[k] = coefficient[k];
            lanes.y1[k] = y1[k];
            lanes.y2[k] = y2[k];
            lanes.phase[k] = phase[k];
            lanes.step[k] = step[k];
        }
        // The upper lanes get zeros with one input, so the structure holds no indeterminate
        // values.
        for (int k = 0; k < 8; ++k)
        {
            const bool used = k < lines;
            lanes.previousTap[k] = used ? previousTap[k] : 0.0;
            lanes.filterState[k] = used ? filterState[k] : 0.0;
            lanes.previousFeedback[k] = used ? previousFeedback[k] : 0.0;
            lanes.writeIndex[k] = used ? writeIndex[k] : 0;
            lanes.filled[k] = used ? filled[k] : 0;
        }
        if (full)
        {
            if (stereo)
                runChorusLanes<true, true>(lanes);
            else
                runChorusLanes<false, true>(lanes);
        }
        else if (stereo)
            runChorusLanes<true, false>(lanes);
        else
            runChorusLanes<false, false>(lanes);
        // Only the lines in use come back; the phases are always needed for the next block's
        // seeds.
        for (int k = 0; k < 4; ++k)
            phase[k] = lanes.phase[k];
        for (int k = 0; k < lines; ++k)
        {
            previousTap[k] = lanes.previousTap[k];
            filterState[k] = lanes.filterState[k];
            previousFeedback[k] = lanes.previousFeedback[k];
            writeIndex[k] = lanes.writeIndex[k];
            filled[k] = lanes.filled[k];
        }
    }
    else
#endif
        if (full)
    {
        if (stereo)
            run(std::true_type{}, std::true_type{});
        else
            run(std::true_type{}, std::false_type{});
    }
    else if (stereo)
        run(std::false_type{}, std::true_type{});
    else
        run(std::false_type{}, std::false_type{});

    // Stored without wrapping; the start of the next block does that.
    for (int k = 0; k < 4; ++k)
        c.phase[k] = phase[k];
    for (int k = 0; k < lines; ++k)
    {
        c.previousTap[k] = previousTap[k];
        c.filterState[k] = filterState[k];
        c.previousFeedback[k] = previousFeedback[k];
        c.writeIndex[k] = writeIndex[k];
        c.filled[k] = filled[k];
    }
}

// ---------------------------------------------------------------- ring modulator

constexpr float kRingFrequency[11] = {0.01f,  0.5f,    3.0f,    30.0f,   90.0f,  300.0f,
                                      600.0f, 1200.0f, 2000.0f, 2700.0f, 3000.0f};
constexpr float kRingOffset[11] = {1.6f, 1.5f, 1.3f, 1.0f, 0.9f, 0.7f,
                                   0.5f, 0.3f, 0.2f, 0.1f, 0.01f};
// Upper limit for the carrier after modulation, equal to the curve's top entry. It therefore acts
// only when modulation raises the frequency.
constexpr float kHighestCarrier = 3000.0f;

// Puts the oscillator at s = 1, c = 0. Both must not be 0, as the recurrence would then stay at 0
// for good.
void initRingModulator(ModuleState& s) noexcept
{
    initTwoPorts(s);
    RingModDsp& r = s.dsp.ringMod;
    r.s = 1.0;
    r.c = 0.0;
    r.lowPass = 0.0;
    // One-pole coefficient for the DC removal, about 0.989 at 44100 Hz.
    r.p = std::pow(10.0, -208.0 / sampleRateOf(s));
}

void processRingModulator(ModuleState& s, const ModuleInputView& in) noexcept
{
    float* out = outputBlock(s, 0);
    if (out == nullptr)
        return;
    RingModDsp& r = s.dsp.ringMod;
    float m[3];
    in.gather(3, 3, m);
    // Full modulation asks for 48 semitones, four octaves, before the limit applies.
    const float f = std::min(curveLookup(kRingFrequency, 10, storedFraction(s, 7)) *
                                 semitonesToRatio(48.0f * m[0]),
                             kHighestCarrier);
    const float o =
        curveLookup(kRingOffset, 10, storedFraction(s, 8)) * semitonesToRatio(30.0f * m[1]);
    const float* x = in.block(1);
    const float aIn = in.rawAmount(1);
    const float* carrier = in.block(2);
    const float wet = storedFraction(s, 15);
    // A connected third input replaces the built-in oscillator with a plain product. The
    // oscillator and the DC filter stand still meanwhile and go on from where they were once it is
    // disconnected.
    if (carrier != nullptr)
    {
        const float aCar = in.rawAmount(2);
        for (int n = 0; n < kBlockLength; ++n)
        {
            const float v = x != nullptr ? x[n] * aIn : 0.0f;
            out[n] = wet * (v * aCar * carrier[n]) + (1.0f - wet) * v;
        }
        return;
    }
    const double sr = sampleRateOf(s);
    // Step of the two-variable oscillator below: a 3000 Hz carrier at 44100 Hz gives about 0.424.
    const double k = 2.0 * std::sin(kPi * f / sr);
    const float w = storedWord(s, 17) == 1 ? 0.0f : wet;
    const float level = gainOfFader(storedFraction(s, 16));
    for (int n = 0; n < kBlockLength; ++n)
    {
        // The second line has to use the s just updated by the first. With both computed from old
        // values the amplitude would grow with each sample.
        r.s -= k * r.c;
        r.c += k * r.s;
        const double v = x != nullptr ? x[n] * aIn : 0.0f;
        // o decides how much plain input is left in the product: at o = 0.2 the constants cancel
        // and pure ring modulation remains, while o = 1.2 leaves a steady share of -0.6 v.
        const double y = 0.6 * v * (1.4 * r.c + 0.2 - o);
        r.lowPass = y * (1.0 - r.p) + r.lowPass * r.p;
        // Subtracting the slow average takes the offset out of the wet part; the dry part passes
        // unfiltered.
        out[n] = static_cast<float>((w * (y - r.lowPass) + (1.0f - w) * v) * level);
    }
}

// ---------------------------------------------------------------- parametric equaliser

constexpr float kEqFrequency[11] = {20.0f,   50.0f,    100.0f,   500.0f,   1000.0f, 3500.0f,
                                    7000.0f, 12000.0f, 15000.0f, 18000.0f, 20000.0f};
// Linear factors from 0.1 to 10, which equaliserGainDb turns into -20 to +20 dB. The middle entry,
// number 9 of 0 to 18, is 1.0 and thus 0 dB.
constexpr float kEqGain[19] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                               2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
constexpr float kEqQ[6] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 20.0f};
// Share of the remaining gap covered per block; about 22 blocks bring a frequency 63 % of the way.
constexpr float kEqGlide = 0.0436965f;
constexpr float kEqLowest = 20.0f;
constexpr float kEqHighest = 20000.0f;
constexpr double kSqrt2 = 1.4142135623730951;

// Coefficients of a second-order section divided through so that the leading feedback coefficient
// is 1. a1 and a2 are subtracted when the section runs.
struct Biquad
{
    double b0, b1, b2, a1, a2;
};

enum class Band
{
    lowShelf,
    peak,
    highShelf
};

// Designs one band by the bilinear transform. Boost and cut by the same amount are exact inverses:
// the cut swaps the boost's numerator and denominator. At 0 dB, V is 1, both sides are equal and
// the band leaves the signal alone. q matters for the peak bands only.
Biquad designBand(Band band, double f, double gainDb, double q, double sr) noexcept
{
    // Keep the warped frequency below Nyquist at low rates.
    f = std::min(f, 0.49 * sr);
    // Maps the frequency so that the digital filter hits it exactly: 1000 Hz at 44100 Hz gives K
    // of about 0.0714.
    const double K = std::tan(kPi * f / sr);
    const double K2 = K * K;
    // Takes the size of the gain, so V is never below 1; the direction is chosen by boost.
    const double V = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const bool boost = gainDb >= 0.0;
    Biquad c{};
    switch (band)
    {
    case Band::lowShelf:
        if (boost)
        {
            const double n = 1.0 / (1.0 + kSqrt2 * K + K2);
            c.b0 = (1.0 + std::sqrt(2.0 * V) * K + V * K2) * n;
            c.b1 = 2.0 * (V * K2 - 1.0) * n;
            c.b2 = (1.0 - std::sqrt(2.0 * V) * K + V * K2) * n;
            c.a1 = 2.0 * (K2 - 1.0) * n;
            c.a2 = (1.0 - kSqrt2 * K + K2) * n;
        }
        else
        {
            const double n = 1.0 / (1.0 + std::sqrt(2.0 * V) * K + V * K2);
            c.b0 = (1.0 + kSqrt2 * K + K2) * n;
            c.b1 = 2.0 * (K2 - 1.0) * n;
            c.b2 = (1.0 - kSqrt2 * K + K2) * n;
            c.a1 = 2.0 * (V * K2 - 1.0) * n;
            c.a2 = (1.0 - std::sqrt(2.0 * V) * K + V * K2) * n;
        }
        break;
    case Band::highShelf:
        if (boost)
        {
            const double n = 1.0 / (1.0 + kSqrt2 * K + K2);
            c.b0 = (V + std::sqrt(2.0 * V) * K + K2) * n;
            c.b1 = 2.0 * (K2 - V) * n;
            c.b2 = (V - std::sqrt(2.0 * V) * K + K2) * n;
            c.a1 = 2.0 * (K2 - 1.0) * n;
            c.a2 = (1.0 - kSqrt2 * K + K2) * n;
        }
        else
        {
            const double n = 1.0 / (V + std::sqrt(2.0 * V) * K + K2);
            // The same normaliser with its bracket divided by V, so m = V * n. The feedback terms
            // below are written over V too, and the two factors cancel.
            const double m = 1.0 / (1.0 + std::sqrt(2.0 / V) * K + K2 / V);
            c.b0 = (1.0 + kSqrt2 * K + K2) * n;
            c.b1 = 2.0 * (K2 - 1.0) * n;
            c.b2 = (1.0 - kSqrt2 * K + K2) * n;
            c.a1 = 2.0 * (K2 / V - 1.0) * m;
            c.a2 = (1.0 - std::sqrt(2.0 / V) * K + K2 / V) * m;
        }
        break;
    case Band::peak:
        // Modulation can bring q to 0 or below, and the peak formulas divide by it.
        q = std::max(q, 0.05);
        if (boost)
        {
            const double n = 1.0 / (1.0 + K / q + K2);
            c.b0 = (1.0 + V / q * K + K2) * n;
            c.b1 = 2.0 * (K2 - 1.0) * n;
            c.b2 = (1.0 - V / q * K + K2) * n;
            // A peak band has the same middle term above and below the fraction, in boost and in
            // cut.
            c.a1 = c.b1;
            c.a2 = (1.0 - K / q + K2) * n;
        }
        else
        {
            const double n = 1.0 / (1.0 + V / q * K + K2);
            c.b0 = (1.0 + K / q + K2) * n;
            c.b1 = 2.0 * (K2 - 1.0) * n;
            c.b2 = (1.0 - K / q + K2) * n;
            c.a1 = c.b1;
            c.a2 = (1.0 - V / q * K + K2) * n;
        }
        break;
    }
    return c;
}

// Frequency of the band whose word is w, with m as modulation. Limited after the modulation, so
// the result stays within 20 to 20000.
float eqFrequencyTarget(const ModuleState& s, int w, float m) noexcept
{
    return std::clamp(equaliserFrequency(storedFraction(s, w)) * semitonesToRatio(100.0f * m),
                      kEqLowest, kEqHighest);
}

// Clears the filter histories and puts the three gliding frequencies on their unmodulated targets,
// so the first block does not sweep up to them.
void initParamEq(ModuleState& s) noexcept
{
    initTwoPorts(s);
    ParamEqDsp& e = s.dsp.paramEq;
    for (auto& section : e.sections)
        section = ParamEqDsp::Section{0.0, 0.0, 0.0, 0.0};
    e.peak1 = eqFrequencyTarget(s, 9, 0.0f);
    e.peak2 = eqFrequencyTarget(s, 12, 0.0f);
    e.highShelf = eqFrequencyTarget(s, 15, 0.0f);
    e.started = 1;
}

void processParamEq(ModuleState& s, const ModuleInputView& in) noexcept
{
    float* out = outputBlock(s, 0);
    const float* x = in.block(0);
    // Leaves the output and the filter histories untouched when nothing is connected to the first
    // input.
    if (out == nullptr || in.count(0) == 0)
        return;
    ParamEqDsp& e = s.dsp.paramEq;
    float m[10];
    in.gather(2, 10, m);
    const double sr = sampleRateOf(s);
    auto glide = [](float& smoothed, float target)
    {
        smoothed += kEqGlide * (target - smoothed);
        smoothed = std::clamp(smoothed, kEqLowest, kEqHighest);
    };
    // The low shelf takes its target at once, while the other three bands glide towards theirs, so
    // it needs no stored value.
    const float lowShelf = eqFrequencyTarget(s, 7, m[0]);
    glide(e.peak1, eqFrequencyTarget(s, 9, m[2]));
    glide(e.peak2, eqFrequencyTarget(s, 12, m[5]));
    glide(e.highShelf, eqFrequencyTarget(s, 15, m[8]));
    // Modulation scales the decibels, not the linear factor: m = 1 turns 6 dB into 12 dB, and m =
    // -1 gives 0 dB.
    const double gain0 = equaliserGainDb(storedFraction(s, 8)) * (1.0f + m[1]);
    const double gain1 = equaliserGainDb(storedFraction(s, 10)) * (1.0f + m[3]);
    const double gain2 = equaliserGainDb(storedFraction(s, 13)) * (1.0f + m[6]);
    const double gain3 = equaliserGainDb(storedFraction(s, 16)) * (1.0f + m[9]);
    const double q1 = curveLookup(kEqQ, 5, storedFraction(s, 11)) * (1.0f + m[4]);
    const double q2 = curveLookup(kEqQ, 5, storedFraction(s, 14)) * (1.0f + m[7]);
    // Designed once per block and constant within it; the section histories carry over, so the
    // signal runs on through a change of coefficients.
    const Biquad c[ParamEqDsp::kBands] = {
        designBand(Band::lowShelf, lowShelf, gain0, 1.0, sr),
        designBand(Band::peak, e.peak1, gain1, q1, sr),
        designBand(Band::peak, e.peak2, gain2, q2, sr),
        designBand(Band::highShelf, e.highShelf, gain3, 1.0, sr),
    };
    const bool on[ParamEqDsp::kBands] = {storedWord(s, 17) != 0, storedWord(s, 18) != 0,
                                         storedWord(s, 19) != 0, storedWord(s, 20) != 0};
    const float w = storedWord(s, 24) == 1 ? 0.0f : storedFraction(s, 21);
    const float level = gainOfFader(storedFraction(s, 23));
    const float amount = in.rawAmount(0);
    for (int n = 0; n < kBlockLength; ++n)
    {
        const double dry = x != nullptr ? static_cast<double>(x[n] * amount) : 0.0;
        double v = dry;
        for (int b = 0; b < ParamEqDsp::kBands; ++b)
        {
            ParamEqDsp::Section& z = e.sections[b];
            const Biquad& k = c[b];
            // Direct form: the sections remember past inputs and outputs, not internal sums, so
            // their history keeps its meaning when coefficients change between blocks.
            const double y = k.b0 * v + k.b1 * z.x1 + k.b2 * z.x2 - k.a1 * z.y1 - k.a2 * z.y2;
            z.x2 = z.x1;
            z.x1 = v;
            z.y2 = z.y1;
            z.y1 = flushTinyDouble(y);
            // A band that is switched off still runs and updates its history, but hands its input
            // on unchanged. Switching it on later therefore starts from current values and not
            // from old ones.
            if (on[b])
                v = z.y1;
        }
        v = flushTinyDouble(v);
        out[n] = static_cast<float>((v * w + dry * (1.0f - w)) * level);
    }
}

// The number of inputs each kind offers, which has to cover the highest one its process function
// gathers: 2 + 2 for the distortion, 2 + 10 for the equaliser, and 2 + 4 or 3 + 3 for the other
// two.
int inputPorts(int kind) noexcept
{
    switch (kind)
    {
    case Kind::distortion:
        return 4;
    case Kind::paramEq:
        return 12;
    default:
        return 6;
    }
}
} // namespace

// A cubic that meets the limits smoothly: at y = 1 it gives 1 with slope 0, and y = 0.5 gives
// 0.6875.
float distortionSoftClip(float y) noexcept
{
    if (std::fabs(y) < 1.0f)
        return y * (1.5f - 0.5f * y * y);
    return y > 0.0f ? 1.0f : -1.0f;
}

float equaliserFrequency(float x) noexcept
{
    return curveLookup(kEqFrequency, 10, x);
}

// The curve's entries are all positive, the lowest being 0.1, so the logarithm stays finite.
float equaliserGainDb(float x) noexcept
{
    return 20.0f * std::log10(curveLookup(kEqGain, 18, x));
}

// Gives 0 for a line number out of range. It reads the chorus state without looking at the kind,
// so the caller must pass a chorus.
int chorusFilled(const ModuleState& s, int line) noexcept
{
    return line >= 0 && line < ChorusDsp::kLines ? s.dsp.chorus.filled[line] : 0;
}

// Translates a stored value into the number and unit code to show, through the same curves the
// processing uses. Returns false, with display and unit untouched, for a parameter it does not
// cover, which includes all of the ring modulator's and the equaliser's.
bool voiceEffectDisplay(const ModuleRecord& record, int parameter, float& display,
                        int& unit) noexcept
{
    if (parameter < 0 || parameter >= ModuleRecord::kMaxValues)
        return false;
    const int16_t raw = record.values[static_cast<size_t>(parameter)];
    // Stored fractions are whole numbers scaled by kQ14One. Choices and switches are shown from
    // raw instead.
    const float x = static_cast<float>(raw) / kQ14One;
    constexpr int kDecibels = 0, kHertz = 1, kRatio = 3, kFraction = 4, kTime = 5, kWhole = 7,
                  kSwitch = 8, kPercentLike = 9;
    auto report = [&](float value, int code)
    {
        display = value;
        unit = code;
        return true;
    };
    if (record.header.kind == Kind::chorusFlanger)
        switch (parameter)
        {
        case 7:
        case 11:
            return report(static_cast<float>(raw), kWhole);
        case 8:
            return report(curveLookup(kChorusDelay, 13, x), kTime);
        case 9:
            // Follows the test in chorusRate: with tempo sync on, the same stored value stands for
            // a ratio and not for a frequency.
            if (record.values[16] != 0)
                return report(static_cast<float>(syncRatio(x)), kRatio);
            return report(curveLookup(kChorusRate, 8, x), kHertz);
        case 10:
        case 13:
        case 17:
            return report(x, kFraction);
        case 12:
            // The factor 0.9 matches chorusFeedback, so the shown value is the one in use.
            return report(0.9f * x, kFraction);
        case 14:
        case 16:
        case 19:
            return report(static_cast<float>(raw), kSwitch);
        case 18:
            return report(faderToDecibels(x), kDecibels);
        default:
            return false;
        }
    if (record.header.kind == Kind::distortion)
        switch (parameter)
        {
        case 7:
            return report(curveLookup(kFeedbackCurve, 10, x), kFraction);
        case 10:
        case 16:
            return report(x, kFraction);
        case 11:
            return report(curveLookup(kColourCurve, 10, x), kFraction);
        case 15:
            return report(curveLookup(kBiasCurve, 10, x), kFraction);
        case 9:
        case 12:
            return report(static_cast<float>(raw), kWhole);
        case 13:
        case 18:
            return report(static_cast<float>(raw), kSwitch);
        case 14:
            return report(x, kPercentLike);
        case 17:
            return report(faderToDecibels(x), kDecibels);
        case 8:
            // Goes through the full decoding because the drive law depends on the stored type.
            return report(distortionSettings(&record).drive, kFraction);
        default:
            return false;
        }
    return false;
}

// Names the kinds that initVoiceEffect and processVoiceEffect handle; a new effect has to be added
// in all three, and in inputPorts if it does not have six inputs.
bool isVoiceEffectKind(int kind) noexcept
{
    return kind == Kind::ringModulator || kind == Kind::chorusFlanger || kind == Kind::distortion ||
           kind == Kind::paramEq;
}

// Runs the kind's setup; a kind that is not an effect here leaves the state alone. The kind is
// passed in, whereas processing asks the state for it.
void initVoiceEffect(ModuleState& s, int kind) noexcept
{
    switch (kind)
    {
    case Kind::ringModulator:
        initRingModulator(s);
        break;
    case Kind::chorusFlanger:
        initChorus(s);
        break;
    case Kind::distortion:
        initDistortion(s);
        break;
    case Kind::paramEq:
        initParamEq(s);
        break;
    default:
        break;
    }
}

void processVoiceEffect(ModuleState& s, const ConnectionEntry* connections,
                        const ModulePort* const* sources, const int* counts) noexcept
{
    // The view keeps the caller's pointers for the length of this call. The effects themselves
    // test for missing counts and blocks.
    const ModuleInputView in{connections, sources, counts, inputPorts(s.kind())};
    switch (s.kind())
    {
    case Kind::ringModulator:
        processRingModulator(s, in);
        break;
    case Kind::chorusFlanger:
        processChorus(s, in);
        break;
    case Kind::distortion:
        processDistortion(s, in);
        break;
    case Kind::paramEq:
        processParamEq(s, in);
        break;
    default:
        break;
    }
}

// Takes the interleaved path when every state is a distortion and the group fits the fixed arrays;
// one other kind among them sends all through processVoiceEffect. All voices share one set of
// connection counts.
void processVoiceEffectGroup(ModuleState* const* states, const ConnectionEntry* const* connections,
                             const ModulePort* const* const* sources, int count,
                             const int* counts) noexcept
{
    // An empty group fails this test and then does nothing in the loop below.
    bool distortions = count >= 1 && count <= kMaxVoiceGroup;
    for (int j = 0; distortions && j < count; ++j)
        distortions = states[j]->kind() == Kind::distortion;
    if (!distortions)
    {
        for (int j = 0; j < count; ++j)
            processVoiceEffect(*states[j], connections[j], sources[j], counts);
        return;
    }
    const int ports = inputPorts(Kind::distortion);
    ModuleInputView inputs[kMaxVoiceGroup];
    for (int j = 0; j < count; ++j)
        inputs[j] = ModuleInputView{connections[j], sources[j], counts, ports};
    processDistortionGroup(states, inputs, count);
}

// Gives back the buffers of the two ports set up by init. The signal port test leaves alone a port
// that no longer holds one.
void resetVoiceEffect(ModuleState& s) noexcept
{
    for (int i = 0; i < 2; ++i)
        if (isSignalPort(s.ports[static_cast<size_t>(i)]))
            freeBuffer(s.ports[static_cast<size_t>(i)]);
    // Needed because the init marker stays set: a later init would not empty the lines, and the
    // next note would hear the old one's echo.
    if (s.kind() == Kind::chorusFlanger)
        clearChorusLines(s.dsp.chorus);
}
} // namespace meridan
