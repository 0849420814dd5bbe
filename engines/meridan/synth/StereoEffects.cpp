/*
 * Runs three stereo effects one block at a time: a filtered delay with cross-feed, a reverb of
 * eight modulated feedback lines, and a six-stage phaser swept by a low-frequency wave.
 * Initialisation prepares the ports, takes a memory bank for the delay or reverb and starts the
 * smoothed values at their targets, so the record has to be filled before it. Each processed block
 * reads its settings from the record again, so a setter only stores a word and reports how to
 * display it. The signal state lives in the module state, except that the delay's samples and the
 * reverb's lines and filters sit in the bank. Resetting returns that bank, and it relies on the
 * kind still being the one that was initialised.
 */
#include "engines/meridan/synth/StereoEffects.h"

#include "engines/meridan/synth/RecordValues.h"

#include "engines/meridan/synth/KernelContext.h"
#include "engines/meridan/synth/ModuleCurves.h"
#include "engines/meridan/synth/ModuleInputs.h"
#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <emmintrin.h>

namespace meridan
{
namespace
{
// Used for the filter designs and the sine wave; the phaser's coefficient series has its own
// rounded constant below.
constexpr double kPi = 3.14159265358979323846;
// This is 2 pi rounded to single precision. Replacing it with 2 * kPi would shift the phaser's
// coefficients slightly.
constexpr double kTwoPiSeries = 6.2831855; // the phasers' 2 pi
// Also the fallback rate when the module has no context or the context has no positive rate.
constexpr double kReferenceRate = 44100.0; // the rate the delay's sample counts are given at
// At a feedback of 1 the phaser's loop (all-passes, gain 1) has poles on the unit circle: it
// rings forever and grows with its input. Just below 1 it still rings long but stays bounded.
constexpr double kPhaserFeedbackLimit = 0.99;
// Codes returned beside a display value to tell the caller how to show it.
constexpr int kUnitDecibels = 0;
constexpr int kUnitHz = 1;
constexpr int kUnitRatio = 3;
constexpr int kUnitFraction = 4;
constexpr int kUnitTime = 5;
constexpr int kUnitInteger = 7;
constexpr int kUnitSwitch = 8;

// Record words of the stereo delay.
namespace DelayWord
{
// These numbers index ModuleRecord::values directly, so changing one changes which stored word a
// setting is read from.
constexpr int time1 = 7, time2 = 8, feedback1 = 9, feedback2 = 10, cross1 = 11, cross2 = 12,
              unused13 = 13, damping = 14, unused15 = 15, link = 16, mix = 17, sync = 18,
              output = 19, bypass = 20;
}
// Record words of the reverb.
namespace ReverbWord
{
constexpr int size = 7, size2 = 8, highDamping = 9, highDamping2 = 10, lowDamping = 11,
              preDelay = 12, mix = 13, split = 14, output = 15, bypass = 16;
}
// Record words of the stereo phaser (left, right).
namespace PhaserWord
{
constexpr int unused7 = 7, feedbackL = 8, frequencyL = 9, depthL = 10, waveL = 11, rateL = 12,
              feedbackR = 13, frequencyR = 14, depthR = 15, waveR = 16, rateR = 17, unused18 = 18,
              unused19 = 19, sync = 20, cross = 21, cross2 = 22, unused23 = 23, unused24 = 24,
              mix = 25, unused26 = 26, unused27 = 27, output = 28, bypass = 29;
}

// Sample counts at 44.1 kHz before doubling. The lookup is given 8, the index of the last of the
// nine points; the other curves follow the same rule, so a longer table needs its lookup argument
// changed too.
constexpr float kDelayCurve[9] = {200.0f,  400.0f,   800.0f,   1600.0f, 3200.0f,
                                  6400.0f, 12800.0f, 17000.0f, 22050.0f};
constexpr float kDelayUnusedCurve[11] = {0.01f, 0.01f, 0.01f, 0.01f, 0.5f, 0.76f,
                                         0.99f, 1.01f, 1.03f, 1.0f,  1.0f};
constexpr float kPhaserRateCurve[11] = {0.001f, 0.02f, 0.05f, 0.1f,  0.5f, 1.0f,
                                        3.5f,   5.0f,  8.0f,  10.0f, 12.0f};
constexpr float kPreDelayCurve[8] = {1.0f, 25.0f, 50.0f, 75.0f, 100.0f, 125.0f, 150.0f, 200.0f};
constexpr float kLowCutCurve[4] = {60.0f, 200.0f, 300.0f, 400.0f};

// The fixed tuning of one reverb line. Distances are in samples and are used as they stand at
// every sample rate.
struct ReverbLineConstants
{
    // Read distance of the feedback tap; the audible tap lies further back by the current
    // modulation.
    int32_t base;
    // Scales the random modulation target, which falls between 0.5 and 1.5 times this value.
    double depth;
    // Samples between two draws of a new target. The periods all differ, so the lines do not
    // change direction together.
    int32_t period;
    // Modulation at initialisation. It lies inside the range of the random targets, so the first
    // glide starts from an ordinary value.
    double initialModulation;
};
constexpr ReverbLineConstants kReverbLines[StereoEffectBank::kReverbLines] = {
    {2473, 44.1, 14225, 44.4505},  {2767, 48.51, 12600, 40.7148}, {3217, 74.97, 40090, 83.5962},
    {3557, 26.46, 11099, 28.0102}, {3907, 44.1, 18838, 27.5978},  {4127, 48.51, 23247, 49.0717},
    {2143, 74.97, 49494, 49.2577}, {1933, 26.46, 13691, 34.986}};

// Any non-zero word counts as on, negative ones included.
bool switchOn(const ModuleRecord* r, int w) noexcept
{
    return storedWord(r, w) != 0;
}
// Sets tiny values to zero. Decaying feedback would otherwise sink into denormal numbers, which
// many processors handle very slowly.
double flush(double v) noexcept
{
    return flushTinyDouble(v);
}
// The factor 0.05 is 1/20, the amplitude form of the decibel: -20 dB gives 0.1 and 0 dB gives 1.
double gainOf(float x) noexcept
{
    return std::pow(10.0, static_cast<double>(faderToDecibels(x)) * 0.05);
}
// The result is greater than zero, which the callers rely on because they divide by it.
double sampleRateOf(const ModuleState& s) noexcept
{
    return s.context != nullptr && s.context->sampleRate > 0.0 ? s.context->sampleRate
                                                               : kReferenceRate;
}
// Without a context the tempo is 120 beats per minute; a context's tempo is passed on unchecked.
float tempoOf(const ModuleState& s) noexcept
{
    return s.context != nullptr ? s.context->tempo : 120.0f;
}
// The rate of a sync ratio at the tempo: n cycles per beat, or one cycle per -n beats.
double syncRateHz(int ratio, float tempo) noexcept
{
    // At 120 beats per minute a ratio of 4 gives 8 Hz, and a ratio of -4 gives 120 / 240 = 0.5 Hz,
    // one cycle in four beats. The ratio must not be 0, since that would take the dividing branch.
    return ratio > 0 ? tempo * static_cast<double>(ratio) / 60.0
                     : -static_cast<double>(tempo) / (60.0 * static_cast<double>(ratio));
}

// The left and right audio inputs, each read from its first connection.
constexpr int kAudioInputs = 2;

// The process functions return early when neither output is read, which also leaves their filters,
// lines and phases standing still until a reader appears.
bool hasReader(const ModulePort& p) noexcept
{
    return portReferenceCount(p) > 0;
}

// Ports 0 and 1 become the audio outputs; the rest are marked as freed with value 0, so nothing
// from the slot's previous module remains in them.
void initPorts(ModuleState& s) noexcept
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

// Accepts null for either block, because a port without a buffer has nothing to clear.
void clearOutputs(float* a, float* b) noexcept
{
    if (a != nullptr)
        std::fill(a, a + kBlockLength, 0.0f);
    if (b != nullptr)
        std::fill(b, b + kBlockLength, 0.0f);
}

// ---- stereo delay ----

// The target delay of one line in samples at the running rate.
double delayTarget(const ModuleState& s, int timeWord, double rate) noexcept
{
    // The same stored fraction means a time when running free and a tempo ratio when synced.
    const float x = storedFraction(s.record, timeWord);
    if (!switchOn(s.record, DelayWord::sync))
        return stereoDelaySamples(x, rate);
    // A synced line holds one cycle of the sync rate. At 120 beats per minute and 44.1 kHz a ratio
    // of 2 is 4 Hz, so 11025 samples.
    const double hz = syncRateHz(syncRatio(x), tempoOf(s));
    // The cap is half a second at any rate. A ratio of -4 at 120 beats per minute asks for 88200
    // samples at 44.1 kHz and gets 22050.
    return std::min(rate / hz, 22050.0 * rate / kReferenceRate);
}

// The line is read before the new sample is pushed, so a distance of 0 would hit the slot about to
// be overwritten, which holds the oldest sample rather than the newest. The upper limit leaves
// room for the interpolation's second read, one sample further back.
double clampDelay(double d) noexcept
{
    return std::clamp(d, 1.0, static_cast<double>(StereoEffectBank::kDelayLineLength - 2));
}

// Prepares both lines without clearing their memory: starting a line makes whatever the bank held
// before read as 0.
void initDelay(ModuleState& s) noexcept
{
    StereoDelayDsp& d = s.dsp.stereoDelay;
    // The state's own address is the owner key. A state that already holds a bank gets the same
    // one again, so initialising twice does not use up a second bank.
    d.bank = s.context != nullptr && s.context->effectMemory != nullptr
                 ? s.context->effectMemory->acquire(&s)
                 : nullptr;
    const double rate = sampleRateOf(s);
    const int times[2] = {DelayWord::time1, DelayWord::time2};
    for (int ch = 0; ch < 2; ++ch)
    {
        // Without a bank the lines have no memory and length 0; processDelay returns before it
        // touches them.
        if (d.bank != nullptr)
            d.line[ch].start(d.bank->delayMemory(ch), StereoEffectBank::kDelayLineLength);
        else
            d.line[ch].start(nullptr, 0);
        // Starting at the target avoids an audible pitch glide when the effect is first heard.
        d.smoothed[ch] = clampDelay(delayTarget(s, times[ch], rate));
        d.previousTap[ch] = 0.0;
        d.low[ch] = d.band[ch] = d.high[ch] = d.filterOut[ch] = 0.0;
        d.cross[ch] = 0.0;
    }
    // Remembered so that processDelay can notice a later rate change and rescale the read
    // distances.
    d.rate = rate;
}

// flush and tanhSeries6 on both lanes of a register, each lane as the scalar gives it.
inline __m128d flushLanes(__m128d v) noexcept
{
    // Clearing the sign bit gives the absolute value of both lanes.
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    // The comparison yields an all-ones mask in lanes below 1e-30, and the and-not turns those
    // lanes into +0 while leaving the others as they are.
    return _mm_andnot_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(1e-30)), v);
}

// Computes tanh(|x|) as 1 - 2 / (e + 1), where e is the series of exp(2|x|) up to the sixth power,
// then restores the sign. For x = 0.5, a is 1, e is 2.71806 and the result 0.4621. Working on |x|
// keeps every term positive, so e is at least 1 and the result stays between 0 and 1.
inline __m128d tanhSeries6Lanes(__m128d x) noexcept
{
    const __m128d a = _mm_mul_pd(_mm_set1_pd(2.0), _mm_andnot_pd(_mm_set1_pd(-0.0), x));
    const __m128d a2 = _mm_mul_pd(a, a);
    const __m128d a3 = _mm_mul_pd(a2, a);
    const __m128d a4 = _mm_mul_pd(a3, a);
    const __m128d a5 = _mm_mul_pd(a4, a);
    const __m128d a6 = _mm_mul_pd(a5, a);
    __m128d e = _mm_add_pd(_mm_set1_pd(1.0), a);
    e = _mm_add_pd(e, _mm_mul_pd(a2, _mm_set1_pd(0.5))); // exact, as the division by two is
    e = _mm_add_pd(e, _mm_div_pd(a3, _mm_set1_pd(6.0)));
    e = _mm_add_pd(e, _mm_div_pd(a4, _mm_set1_pd(24.0)));
    e = _mm_add_pd(e, _mm_div_pd(a5, _mm_set1_pd(120.0)));
    e = _mm_add_pd(e, _mm_div_pd(a6, _mm_set1_pd(720.0)));
    const __m128d r =
        _mm_sub_pd(_mm_set1_pd(1.0), _mm_div_pd(_mm_set1_pd(2.0), _mm_add_pd(e, _mm_set1_pd(1.0))));
    const __m128d negative = _mm_cmplt_pd(x, _mm_setzero_pd());
    // Blends per lane: negative inputs take the result with its sign bit flipped, the others take
    // it unchanged.
    return _mm_or_pd(_mm_and_pd(negative, _mm_xor_pd(r, _mm_set1_pd(-0.0))),
                     _mm_andnot_pd(negative, r));
}

// Processes one block: each sample reads both lines, filters and saturates the feedback with the
// new input, and pushes the result back. The input reaches the line only through that filter and
// saturation, so even the first echo is coloured by them.
[[gnu::always_inline]] inline void processDelay(ModuleState& s, const ModuleInputView& in) noexcept
{
    if (in.counts == nullptr || (!hasReader(s.ports[0]) && !hasReader(s.ports[1])))
        return;
    float* out0 = portSamples(s.ports[0]);
    float* out1 = portSamples(s.ports[1]);
    // An input is used only when its count is exactly 1; otherwise its channel runs on silence,
    // and echoes already in the line keep sounding.
    const bool one0 = in.count(0) == 1;
    const bool one1 = in.count(1) == 1;
    // A connected input whose matching port has no buffer stops the whole block before any state
    // moves.
    if ((one0 && out0 == nullptr) || (one1 && out1 == nullptr))
        return;
    StereoDelayDsp& d = s.dsp.stereoDelay;
    if (d.bank == nullptr)
    {
        // Writes zeros so that readers do not hear whatever the buffers held before.
        clearOutputs(out0, out1);
        return;
    }
    const float* x[2] = {one0 ? in.block(0) : nullptr, one1 ? in.block(1) : nullptr};
    const double c[2] = {one0 ? in.rawAmount(0) : 0.0, one1 ? in.rawAmount(1) : 0.0};

    const double rate = sampleRateOf(s);
    // At a rate change the read distances are counted again at the new rate: gliding there
    // from the old count would sweep the echoes' pitch and time for a second or more.
    if (d.rate != rate)
    {
        // A distance of 11025 samples at 44.1 kHz becomes 24000 at 96 kHz, the same quarter
        // second. The test avoids dividing by a rate of 0.
        if (d.rate > 0.0)
            for (double& sm : d.smoothed)
                sm = clampDelay(sm * rate / d.rate);
        d.rate = rate;
    }
    // The targets change once per block; the loop below glides towards them sample by sample.
    const double target[2] = {clampDelay(delayTarget(s, DelayWord::time1, rate)),
                              clampDelay(delayTarget(s, DelayWord::time2, rate))};
    const double feedback[2] = {storedFraction(s.record, DelayWord::feedback1),
                                storedFraction(s.record, DelayWord::feedback2)};
    const double crossAmount[2] = {stereoDelayCross(storedFraction(s.record, DelayWord::cross1)),
                                   stereoDelayCross(storedFraction(s.record, DelayWord::cross2))};
    // The feedback filter runs two passes per sample: it is designed at twice the rate.
    const double f =
        2.0 *
        std::sin(kPi * std::min(stereoDelayDampingHz(storedFraction(s.record, DelayWord::damping)) /
                                    (2.0 * rate),
                                0.25));
    // Keeps the filter stable at high corners. The limit of 0.25 above holds f to at most 1.414,
    // where this gives 0.707; below f of about 1.236 the value is simply 1.
    const double damp = std::min(1.0, 2.0 / f - f / 2.0);
    // Bypass only removes the wet part. The lines keep running, so echoes are still there when it
    // is switched off, and the output gain still applies.
    const double w =
        switchOn(s.record, DelayWord::bypass) ? 0.0 : storedFraction(s.record, DelayWord::mix);
    const double g = gainOf(storedFraction(s.record, DelayWord::output));

    // The two channels side by side, channel 0 in the low lane: within a sample they share
    // nothing but the cross-feed pushed at its end, and each lane runs the scalar operations
    // in their order (no fused multiply-add), so the samples are those of one channel after
    // the other.
    const int32_t length = StereoEffectBank::kDelayLineLength;
    // _mm_set_pd takes the high lane first, hence channel 1 before channel 0 here and below.
    const __m128d targets = _mm_set_pd(target[1], target[0]);
    const __m128d feedbacks = _mm_set_pd(feedback[1], feedback[0]);
    const __m128d crosses = _mm_set_pd(crossAmount[1], crossAmount[0]);
    const __m128d fs = _mm_set1_pd(f), damps = _mm_set1_pd(damp);
    const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
    // The state is held in registers during the loop and written back after it, so an early exit
    // from the loop would lose the block's changes.
    __m128d smoothed = _mm_loadu_pd(d.smoothed), previousTap = _mm_loadu_pd(d.previousTap);
    __m128d low = _mm_loadu_pd(d.low), band = _mm_loadu_pd(d.band), high = _mm_loadu_pd(d.high);
    __m128d filterOut = _mm_loadu_pd(d.filterOut), cross = _mm_loadu_pd(d.cross);
    const __m128d dry = _mm_set1_pd(1.0 - w), wet = _mm_set1_pd(w), gain = _mm_set1_pd(g);
    // A channel without an input reads zeros at amount 0: +0, as the missing input gives.
    static constexpr float kSilence[kBlockLength] = {};
    const float* const from[2] = {x[0] != nullptr ? x[0] : kSilence,
                                  x[1] != nullptr ? x[1] : kSilence};
    const __m128d amounts = _mm_set_pd(x[1] != nullptr ? c[1] : 0.0, x[0] != nullptr ? c[0] : 0.0);
    for (int i = 0; i < kBlockLength; ++i)
    {
        const __m128d inputs = _mm_mul_pd(
            amounts, _mm_set_pd(static_cast<double>(from[1][i]), static_cast<double>(from[0][i])));
        // Moves one ten-thousandth of the way per sample, a time constant of about 10000 samples,
        // so a time change is heard as a pitch bend instead of a click. The value stays between
        // its start and the target, both clamped, so the read distance needs no check here.
        smoothed =
            _mm_sub_pd(smoothed, _mm_mul_pd(_mm_set1_pd(0.0001), _mm_sub_pd(smoothed, targets)));
        // Truncation equals rounding down because the distance is at least 1.
        const __m128i whole = _mm_cvttpd_epi32(smoothed);
        // Four integers because the store writes a full 16 bytes; only the first two are used.
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), whole);
        double z[2], z1[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const LazyLine& line = d.line[ch];
            // With the write index at 5 and a distance of 8 this gives -3, which wraps to 705597.
            // One wrap is enough because the distance is shorter than the line.
            int32_t r = line.write - k[ch];
            if (r < 0)
                r += length;
            // The neighbour one sample older, wrapping from index 0 to the end.
            const int32_t r1 = r == 0 ? length - 1 : r - 1;
            z[ch] = line.read(r);
            z1[ch] = line.read(r1);
        }
        // One minus the fractional part of the distance. The tap is a * (z - previous tap) + z1, a
        // first-order all-pass interpolation: near fraction 0 it follows the newer sample and near
        // 1 the older, without the treble loss of a linear blend.
        const __m128d a = _mm_sub_pd(one, _mm_sub_pd(smoothed, _mm_cvtepi32_pd(whole)));
        const __m128d zs = _mm_loadu_pd(z);
        const __m128d tap = flushLanes(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(a, zs), _mm_loadu_pd(z1)),
                                                  _mm_mul_pd(a, previousTap)));
        // The interpolation is recursive, so the next sample needs this output.
        previousTap = tap;

        // The feedback uses the plain whole-sample read, not the interpolated tap, which goes only
        // to the output.
        const __m128d u = _mm_add_pd(_mm_mul_pd(zs, feedbacks), inputs);
        // First of two passes of a state-variable filter with the same input u. The order low,
        // high, band matters, because each line uses the value the one before it has just updated.
        low = _mm_add_pd(low, _mm_mul_pd(fs, band));
        high = _mm_sub_pd(_mm_sub_pd(u, _mm_mul_pd(damps, band)), low);
        band = _mm_add_pd(band, _mm_mul_pd(fs, high));
        const __m128d firstLow = low;
        low = _mm_add_pd(low, _mm_mul_pd(fs, band));
        high = _mm_sub_pd(_mm_sub_pd(u, _mm_mul_pd(damps, band)), low);
        band = _mm_add_pd(band, _mm_mul_pd(fs, high));
        // Averaging the low outputs of both passes brings the doubled rate back to one value per
        // sample.
        const __m128d y = _mm_mul_pd(half, _mm_add_pd(firstLow, low));
        // Flushed only after y is formed, so both passes work with the unrounded state.
        low = flushLanes(low);
        band = flushLanes(band);
        high = flushLanes(high);
        filterOut = flushLanes(y);

        // Soft limiter: 3 * tanh(0.3 y) has a gain of about 0.9 for small signals and cannot
        // exceed 3 in size, which keeps the recirculating echoes bounded at high feedback.
        const __m128d sat =
            _mm_mul_pd(_mm_set1_pd(3.0), tanhSeries6Lanes(_mm_mul_pd(_mm_set1_pd(0.3), y)));
        // Channel 0 takes channel 1's cross-feed of the previous sample, channel 1 takes
        // channel 0's of this one.
        const __m128d nextCross = _mm_mul_pd(crosses, sat);
        alignas(16) double pushed[2];
        // The shuffle takes the high lane of the old cross-feed and the low lane of the new one.
        // Because of this, cross must be replaced only after this statement.
        _mm_store_pd(pushed,
                     _mm_add_pd(flushLanes(_mm_shuffle_pd(cross, nextCross, 1)), flushLanes(sat)));
        cross = nextCross;
        // Both pushes come after both reads; pushing earlier would move the write index the
        // distances are counted from.
        d.line[0].push(pushed[0]);
        d.line[1].push(pushed[1]);

        // The output ports are swapped: port 0 carries channel 1.
        const __m128d mixed =
            _mm_mul_pd(gain, _mm_add_pd(_mm_mul_pd(_mm_shuffle_pd(inputs, inputs, 1), dry),
                                        _mm_mul_pd(wet, _mm_shuffle_pd(tap, tap, 1))));
        // The conversion leaves the two floats in the low half of the register, but the store
        // writes four.
        alignas(16) float outs[4];
        _mm_store_ps(outs, _mm_cvtpd_ps(mixed));
        // One port may lack a buffer when its own input is not in use, while the other is still
        // written.
        if (out0 != nullptr)
            out0[i] = outs[0];
        if (out1 != nullptr)
            out1[i] = outs[1];
    }
    // The unaligned stores match the loads before the loop, since the state arrays have no 16-byte
    // alignment guarantee.
    _mm_storeu_pd(d.smoothed, smoothed);
    _mm_storeu_pd(d.previousTap, previousTap);
    _mm_storeu_pd(d.low, low);
    _mm_storeu_pd(d.band, band);
    _mm_storeu_pd(d.high, high);
    _mm_storeu_pd(d.filterOut, filterOut);
    _mm_storeu_pd(d.cross, cross);
}

// Stores the raw word, and for linked settings its partner as well, then reports the value as
// processDelay will interpret it. Unknown parameters change nothing and leave the display as the
// caller preset it.
bool setDelayParameter(ModuleRecord& r, int p, int16_t v, float& display, int& unit) noexcept
{
    const float x = static_cast<float>(v) / kQ14One;
    // Linking works one way: a change of channel 1's word is copied to channel 2, while channel 2
    // can still be set alone. Switching the link on copies nothing until channel 1's word is next
    // set.
    const bool link = switchOn(&r, DelayWord::link);
    auto put = [&](int w) { r.values[static_cast<size_t>(w)] = v; };
    switch (p)
    {
    case DelayWord::time1:
    case DelayWord::time2:
        put(p);
        if (p == DelayWord::time1 && link)
            put(DelayWord::time2);
        // The sync switch as it stands at this moment decides the display; in sync mode it is the
        // signed ratio instead of milliseconds.
        if (switchOn(&r, DelayWord::sync))
        {
            display = static_cast<float>(syncRatio(x));
            unit = kUnitRatio;
        }
        else
        {
            // Samples at any rate over that rate: the 44.1 kHz figure.
            display =
                static_cast<float>(stereoDelaySamples(x, kReferenceRate) / kReferenceRate * 1000.0);
            unit = kUnitTime;
        }
        return true;
    case DelayWord::feedback1:
    case DelayWord::feedback2:
        put(p);
        if (p == DelayWord::feedback1 && link)
            put(DelayWord::feedback2);
        display = x;
        unit = kUnitFraction;
        return true;
    case DelayWord::cross1:
    case DelayWord::cross2:
        put(p);
        if (p == DelayWord::cross1 && link)
            put(DelayWord::cross2);
        // Shows the halved amount that is really applied, not the stored fraction.
        display = static_cast<float>(stereoDelayCross(x));
        unit = kUnitFraction;
        return true;
    case DelayWord::unused13:
        put(p);
        display = static_cast<float>(v);
        unit = kUnitInteger;
        return true;
    case DelayWord::damping:
        put(p);
        display = static_cast<float>(stereoDelayDampingHz(x));
        unit = kUnitHz;
        return true;
    case DelayWord::unused15:
        put(p);
        display = curveLookup(kDelayUnusedCurve, 10, x);
        unit = kUnitFraction;
        return true;
    case DelayWord::link:
    case DelayWord::sync:
    case DelayWord::bypass:
        put(p);
        display = static_cast<float>(v);
        unit = kUnitSwitch;
        return true;
    case DelayWord::mix:
        put(p);
        display = x;
        unit = kUnitSwitch;
        return true;
    case DelayWord::output:
        put(p);
        display = faderToDecibels(x);
        unit = kUnitDecibels;
        return true;
    default:
        return true; // not a delay parameter: ignored
    }
}

// ---- reverb ----

double preDelayTarget(const ModuleState& s, double rate) noexcept
{
    // Milliseconds to samples: 200 ms at 44.1 kHz is 8820. The 96000-sample line holds the curve's
    // longest time at rates below 480 kHz.
    return rate * 0.001 *
           static_cast<double>(reverbPreDelayMs(storedFraction(s.record, ReverbWord::preDelay)));
}

// Most of the reverb's state lives in the bank, so it must all be set here: the bank may still
// hold another effect's or an earlier reverb's values. The noise seed is left alone and continues
// its sequence.
void initReverb(ModuleState& s) noexcept
{
    ReverbDsp& d = s.dsp.reverb;
    d.bank = s.context != nullptr && s.context->effectMemory != nullptr
                 ? s.context->effectMemory->acquire(&s)
                 : nullptr;
    // Set before the bank is checked, and equal to the target, so the first block starts without a
    // glide.
    d.preDelay = static_cast<float>(preDelayTarget(s, sampleRateOf(s)));
    d.counter = 0;
    if (d.bank == nullptr)
        return;
    StereoEffectBank& b = *d.bank;
    for (int k = 0; k < StereoEffectBank::kReverbLines; ++k)
    {
        ReverbLineState& st = b.reverb[static_cast<size_t>(k)];
        // The lines are packed one after another at the start of the bank, with the pre-delay
        // lines behind them.
        st.line.start(b.reverbMemory(k), StereoEffectBank::kReverbLineLength);
        st.modulation = kReverbLines[k].initialModulation;
        st.target = st.modulation;
        st.previousRead = 0.0;
        st.cut1 = st.cut2 = st.cutOut1 = st.cutOut2 = 0.0;
        st.damping = 0.0;
        st.countdown = 0; // the first sample draws a new target
    }
    for (int ch = 0; ch < 2; ++ch)
        b.preDelay[static_cast<size_t>(ch)].start(b.preDelayMemory(ch),
                                                  StereoEffectBank::kPreDelayLength);
}

// Processes one block of a feedback network. Each line has two taps: a modulated one that is
// heard, and a fixed one that passes a gain, a low cut and a damping filter before it is mixed
// with the other lines and written back.
[[gnu::always_inline]] inline void processReverb(ModuleState& s, const ModuleInputView& in) noexcept
{
    if (in.counts == nullptr || (!hasReader(s.ports[0]) && !hasReader(s.ports[1])))
        return;
    float* outL = portSamples(s.ports[0]);
    float* outR = portSamples(s.ports[1]);
    if ((in.count(0) > 0 && outL == nullptr) || (in.count(1) > 0 && outR == nullptr))
        return;
    ReverbDsp& d = s.dsp.reverb;
    if (d.bank == nullptr)
    {
        clearOutputs(outL, outR);
        return;
    }
    StereoEffectBank& b = *d.bank;
    const double rate = sampleRateOf(s);

    // Controls: input 4 moves the high damping by 107 semitones per unit.
    constexpr int kControlInputs = 6;
    float controls[kControlInputs];
    // Gathers six inputs although the audio view covers only two; this block uses just
    // controls[4].
    gatherInputs(in.connections, in.sources, in.counts, kControlInputs, controls);

    // Covers 1% of the gap once per block, so a change settles over some hundreds of blocks.
    d.preDelay -= static_cast<float>((d.preDelay - preDelayTarget(s, rate)) * 0.01);
    // The pre-delay is read at whole samples without interpolation. The clamp keeps one wrap
    // sufficient for the read below.
    const auto preDelay =
        std::clamp(static_cast<int32_t>(d.preDelay), 0, StereoEffectBank::kPreDelayLength - 1);

    const double fc = static_cast<double>(
                          reverbHighDampingHz(storedFraction(s.record, ReverbWord::highDamping))) *
                      static_cast<double>(semitonesToRatio(107.0f * controls[4]));
    // Solves a one-pole low-pass for exactly half power at fc. With fc at a quarter of the rate
    // the cosine is 0, h is 2 and c = 2 - sqrt(3) = 0.268. Since h is at least 1 the root is real,
    // and c does not exceed 1.
    const double h = 2.0 - std::cos(2.0 * kPi * fc / rate);
    const double c = h - std::sqrt(h * h - 1.0);

    const BiquadCoefficients cut = reverbLowCut(
        static_cast<double>(reverbLowCutHz(storedFraction(s.record, ReverbWord::lowDamping))),
        rate);
    const double b0 = cut.b0, b1 = cut.b1, b2 = cut.b2, a1 = cut.a1, a2 = cut.a2;

    // The size setting is the feedback gain of the lines, not their length. The factor 0.95 keeps
    // it below 1 at full setting, so the tail dies away.
    const double size = 0.95 * static_cast<double>(storedFraction(s.record, ReverbWord::size));
    const bool split = storedWord(s.record, ReverbWord::split) != 0;
    const double w =
        switchOn(s.record, ReverbWord::bypass) ? 0.0 : storedFraction(s.record, ReverbWord::mix);
    const double level = gainOf(storedFraction(s.record, ReverbWord::output));

    const float* x[2] = {in.block(0), in.block(1)};
    const double amount[2] = {in.rawAmount(0), in.rawAmount(1)};
    constexpr int32_t kLine = StereoEffectBank::kReverbLineLength;
    constexpr int32_t kPre = StereoEffectBank::kPreDelayLength;

    for (int i = 0; i < kBlockLength; ++i)
    {
        double sum = 0.0;
        // Must run before the line loop, which overwrites the damping memories; all lines then
        // share one sum from the previous sample.
        for (const auto& st : b.reverb)
            sum += st.damping;
        // With eight lines, 0.25 is 2/8: taking this share and subtracting a line's own signal
        // reflects the vector of line signals, mixing them without adding energy. If all eight
        // hold 1, the share is 2 and each line gets 2 - 1 = 1.
        const double shared = flush(0.25 * sum);

        double dry[2], delayed[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            dry[ch] = x[ch] != nullptr ? static_cast<double>(x[ch][i]) * amount[ch] : 0.0;
            LazyLine& pre = b.preDelay[static_cast<size_t>(ch)];
            // The index is kept before the push, so a pre-delay of 0 reads back the sample just
            // written. This is the opposite order to the delay lines, where the read comes first.
            const int32_t at = pre.write;
            pre.push(dry[ch]);
            int32_t r = at - preDelay;
            if (r < 0)
                r += kPre;
            delayed[ch] = pre.read(r);
        }

        double wetLow = 0.0, wetHigh = 0.0; // lines 0-3 and 4-7
        for (int k = 0; k < StereoEffectBank::kReverbLines; ++k)
        {
            ReverbLineState& st = b.reverb[static_cast<size_t>(k)];
            const ReverbLineConstants& line = kReverbLines[k];
            // A line reaches 0 once per period, because the count is reloaded and lowered in the
            // same sample.
            if (st.countdown == 0)
            {
                // Unsigned arithmetic wraps modulo 2 to the 32nd by design. All lines draw from
                // this one seed, so their order of processing affects the values they get.
                b.noiseSeed = b.noiseSeed * 296314169u + 970633518u;
                st.target =
                    (static_cast<double>(b.noiseSeed) / 2147483648.0 + 1.0) * 0.5 * line.depth;
                st.countdown = line.period;
            }
            --st.countdown;
            // Glides with a time constant of 25000 samples, slow enough that the moving tap
            // detunes gently. The modulation stays within the range of the targets, so the
            // distance remains positive and inside the line.
            st.modulation += (st.target - st.modulation) * 0.00004;

            // The audible tap, read with the same all-pass interpolation as the delay's. Its
            // previous output is kept per line.
            const double length = static_cast<double>(line.base) + st.modulation;
            const auto whole = static_cast<int32_t>(length);
            const double a = 1.0 - (length - static_cast<double>(whole));
            const int32_t wk = st.line.write;
            int32_t p = wk - whole;
            if (p < 0)
                p += kLine;
            const int32_t p1 = p == 0 ? kLine - 1 : p - 1;
            const double y = flush(a * st.line.read(p) + st.line.read(p1) - a * st.previousRead);
            st.previousRead = y;

            // The feedback tap sits at the fixed base distance, so the modulation is never fed
            // back and cannot build up in the loop.
            int32_t q = wk - line.base;
            if (q < 0)
                q += kLine;
            const double t = size * st.line.read(q);
            // Second-order low cut in direct form, using two past inputs and two past outputs. It
            // keeps bass and constant offsets from piling up in the loop.
            const double hp =
                flush(b0 * t + b1 * st.cut1 + b2 * st.cut2 - a1 * st.cutOut1 - a2 * st.cutOut2);
            // Older memories are shifted before the newer ones are replaced; swapping the order
            // would lose a sample of history.
            st.cut2 = st.cut1;
            st.cut1 = t;
            st.cutOut2 = st.cutOut1;
            st.cutOut1 = hp;
            // Moves from the new value towards the previous output by c, so a larger c gives a
            // darker tail.
            const double damped = flush(hp + (st.damping - hp) * c);
            st.damping = damped;
            // Written after both taps are read. The pre-delayed input joins here, so it is first
            // heard after the line's own length.
            st.line.push((k < 4 ? delayed[0] : delayed[1]) + shared - damped);
            (k < 4 ? wetLow : wetHigh) += y;
        }
        ++d.counter;

        const double wetL = split ? wetLow : wetLow + wetHigh;
        const double wetR = split ? wetHigh : wetLow + wetHigh;
        if (outL != nullptr)
            outL[i] = static_cast<float>(((1.0 - w) * dry[0] + w * wetL) * level);
        if (outR != nullptr)
            outR[i] = static_cast<float>(((1.0 - w) * dry[1] + w * wetR) * level);
    }
}

// Stores the word and reports the value it stands for. The range test comes first because the
// parameter is used as an index into the record.
bool setReverbParameter(ModuleRecord& r, int p, int16_t v, float& display, int& unit) noexcept
{
    const float x = static_cast<float>(v) / kQ14One;
    if (p < ReverbWord::size || p > ReverbWord::bypass)
        return true; // not a reverb parameter: ignored
    r.values[static_cast<size_t>(p)] = v;
    switch (p)
    {
    case ReverbWord::size:
    case ReverbWord::size2:
        // The same 0.95 scaling as in processReverb, so the display shows the feedback gain in
        // use.
        display = 0.95f * x;
        unit = kUnitFraction;
        break;
    case ReverbWord::highDamping:
    case ReverbWord::highDamping2:
        display = reverbHighDampingHz(x);
        unit = kUnitHz;
        break;
    case ReverbWord::lowDamping:
        display = reverbLowCutHz(x);
        unit = kUnitHz;
        break;
    case ReverbWord::preDelay:
        display = reverbPreDelayMs(x);
        unit = kUnitTime;
        break;
    case ReverbWord::mix:
        display = x;
        unit = kUnitFraction;
        break;
    case ReverbWord::split:
        display = static_cast<float>(v);
        unit = kUnitInteger;
        break;
    case ReverbWord::output:
        display = faderToDecibels(x);
        unit = kUnitDecibels;
        break;
    default: // bypass
        display = static_cast<float>(v);
        unit = kUnitSwitch;
        break;
    }
    return true;
}

// ---- stereo phaser ----

float waveEntry(int waveform, int k) noexcept
{
    // Gives entry k of a 256-step cycle for k from 0 to 256; the last one is needed by the
    // interpolation in stereoPhaserWave.
    switch (waveform)
    {
    case 0:
        // Rising ramp without a wrap: k = 256 gives +1, so the last interval climbs to the top and
        // the drop to -1 falls between two cycles.
        return -1.0f + static_cast<float>(k) / 128.0f;
    case 1:
        // The mask makes k = 256 equal to entry 0, so the change from -1 back to 1 is interpolated
        // over the last interval.
        return (k & 255) < 128 ? 1.0f : -1.0f;
    case 2:
        return static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(k) / 256.0));
    default:
    {
        // Triangle starting at 0: it reaches 1 at entry 64, 0 at 128 and -1 at 192, then returns
        // to 0 at 256, which the mask maps to entry 0.
        const int m = k & 255;
        if (m < 64)
            return static_cast<float>(m) / 64.0f;
        if (m < 192)
            return 1.0f - static_cast<float>(m - 64) / 64.0f;
        return -1.0f + static_cast<float>(m - 192) / 64.0f;
    }
    }
}

double phaserRate(const ModuleState& s, int rateWord) noexcept
{
    const float x = storedFraction(s.record, rateWord);
    if (switchOn(s.record, PhaserWord::sync))
        return syncRateHz(syncRatio(x), tempoOf(s));
    return stereoPhaserRateHz(x);
}

uint32_t phaseStep(double hz, double rate) noexcept
{
    // The phase moves once per block, so the rate is divided by blocks per second. A full cycle is
    // 256 * 2^24 = 2^32 units: 1 Hz at 1500 blocks per second gives a step of 2863311.
    const double step = hz * 256.0 / (rate / kBlockLength) * 16777216.0;
    // Going through a signed 64-bit integer lets a step outside 32 bits, or a negative one, wrap
    // modulo a full cycle; a direct conversion of such a value is undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(step)));
}

// Needs no bank, as all phaser state fits in the module state. Both phases start at 0, so channels
// with equal rates stay in step.
void initPhaser(ModuleState& s) noexcept
{
    StereoPhaserDsp& d = s.dsp.stereoPhaser;
    for (int ch = 0; ch < 2; ++ch)
    {
        d.phase[ch] = 0;
        for (int j = 0; j < StereoPhaserDsp::kStages; ++j)
            d.stage[ch][j] = d.previousInput[ch][j] = 0.0;
        d.last[ch] = 0.0;
    }
}

// Sweeps a chain of six first-order all-pass stages per channel. The wave and the coefficients are
// worked out once per block, and the samples then run with those held constant.
[[gnu::always_inline]] inline void processPhaser(ModuleState& s, const ModuleInputView& in) noexcept
{
    if (in.counts == nullptr || (!hasReader(s.ports[0]) && !hasReader(s.ports[1])))
        return;
    float* out[2] = {portSamples(s.ports[0]), portSamples(s.ports[1])};
    if ((in.count(0) > 0 && out[0] == nullptr) || (in.count(1) > 0 && out[1] == nullptr))
        return;
    StereoPhaserDsp& d = s.dsp.stereoPhaser;
    const double rate = sampleRateOf(s);

    // Clamped because the stored word is an arbitrary integer; wave shapes run from 0 to 3.
    const int waves[2] = {
        std::clamp(static_cast<int>(storedWord(s.record, PhaserWord::waveL)), 0, 3),
        std::clamp(static_cast<int>(storedWord(s.record, PhaserWord::waveR)), 0, 3)};
    const double hz[2] = {phaserRate(s, PhaserWord::rateL), phaserRate(s, PhaserWord::rateR)};
    const int frequencyWords[2] = {PhaserWord::frequencyL, PhaserWord::frequencyR};
    const int depthWords[2] = {PhaserWord::depthL, PhaserWord::depthR};
    const int feedbackWords[2] = {PhaserWord::feedbackL, PhaserWord::feedbackR};
    // Below 44.1 kHz the corner keeps the share of the rate it has at 44.1 kHz, where the
    // stages stay stable.
    const double highest = 16000.0 * std::min(1.0, rate / kReferenceRate);
    double g[2], feedback[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        // The wave is read before the phase moves on, so the first block after initialisation uses
        // phase 0.
        const float lfo = stereoPhaserWave(waves[ch], d.phase[ch]);
        d.phase[ch] += phaseStep(hz[ch], rate);
        // Maps a fraction of 0..1 to 20..1020 Hz, the same formula the setter displays.
        const float base = 1000.0f * storedFraction(s.record, frequencyWords[ch]) + 20.0f;
        // The opposite signs make equal waves sweep the two channels in opposite directions, which
        // widens the stereo image.
        const double corner =
            std::min(stereoPhaserCornerHz(base, storedFraction(s.record, depthWords[ch]), lfo,
                                          ch == 0 ? 1.0f : -1.0f),
                     highest);
        // The exponent of the stage coefficient; the next line uses its series up to the cube in
        // place of an exponential.
        const double l = -kTwoPiSeries * corner / rate;
        // For a 1000 Hz corner at 44.1 kHz, l is -0.1425, the series gives 0.8672 and g is 0.179.
        // The loop's factor 2/3 turns that into a coefficient of 0.12. A stage's pole is 1 minus
        // the coefficient, so the coefficient must stay between 0 and 2.
        g[ch] = 1.35 * (1.0 - (1.0 + l + l * l / 2.0 + l * l * l / 6.0));
        feedback[ch] = std::clamp(static_cast<double>(storedFraction(s.record, feedbackWords[ch])),
                                  -kPhaserFeedbackLimit, kPhaserFeedbackLimit);
    }
    const double w =
        switchOn(s.record, PhaserWord::bypass) ? 0.0 : storedFraction(s.record, PhaserWord::mix);
    // Clamped to 0 or 1: at 1 each output also gets the other channel's phased signal at full
    // level.
    const double k = std::clamp(static_cast<int>(storedWord(s.record, PhaserWord::cross)), 0, 1);
    const double a = gainOf(storedFraction(s.record, PhaserWord::output));
    const float* x[2] = {in.block(0), in.block(1)};
    const double v[2] = {in.rawAmount(0), in.rawAmount(1)};

    for (int i = 0; i < kBlockLength; ++i)
    {
        double dry[2], y[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            dry[ch] = x[ch] != nullptr ? v[ch] * static_cast<double>(x[ch][i]) : 0.0;
            // Constant for the whole block, since g changes only between blocks.
            const double coefficient = (2.0 / 3.0) * g[ch];
            double u = dry[ch];
            for (int j = 0; j < StereoPhaserDsp::kStages; ++j)
            {
                double& st = d.stage[ch][j];
                // With c the coefficient and p = 1 - c, adding this state to the input gives the
                // all-pass (p - z^-1) / (1 - p z^-1): level unchanged, phase shifted around the
                // corner. The sum needs the stage's previous input, so that is replaced only on
                // the next line.
                st = flush(st - coefficient * (u + d.previousInput[ch][j] + st));
                d.previousInput[ch][j] = u;
                u = u + st;
                // The previous sample's chain output is subtracted behind the first stage, so the
                // loop covers stages 1 to 5 and stage 0 stays outside it.
                if (j == 0)
                    u -= feedback[ch] * d.last[ch];
            }
            d.last[ch] = flush(u);
            y[ch] = u;
        }
        // Both channels are complete before either output is written, because with the cross
        // switch on each side needs the other's result.
        if (out[0] != nullptr)
            out[0][i] = static_cast<float>((w * (y[0] + y[1] * k) + dry[0] * (1.0 - w)) * a);
        if (out[1] != nullptr)
            out[1][i] = static_cast<float>(a * (w * (y[1] + y[0] * k) + (1.0 - w) * dry[1]));
    }
}

// Stores the word for the next block to read and reports its display value. The range test guards
// the array index.
bool setPhaserParameter(ModuleRecord& r, int p, int16_t v, float& display, int& unit) noexcept
{
    const float x = static_cast<float>(v) / kQ14One;
    if (p < PhaserWord::unused7 || p > PhaserWord::bypass)
        return true; // not a phaser parameter: ignored
    r.values[static_cast<size_t>(p)] = v;
    switch (p)
    {
    case PhaserWord::frequencyL:
        display = 1000.0f * x + 20.0f;
        unit = kUnitHz;
        break;
    case PhaserWord::frequencyR:
        display = 1000.0f * x + 20.0f;
        unit = kUnitFraction;
        break;
    case PhaserWord::waveL:
        display = static_cast<float>(v);
        unit = kUnitInteger;
        break;
    case PhaserWord::waveR:
        display = static_cast<float>(v);
        unit = kUnitFraction;
        break;
    case PhaserWord::rateL:
    case PhaserWord::rateR:
        // As with the delay's times, the sync switch at this moment decides between a ratio and a
        // rate in Hz.
        if (switchOn(&r, PhaserWord::sync))
        {
            display = static_cast<float>(syncRatio(x));
            unit = kUnitRatio;
        }
        else
        {
            display = stereoPhaserRateHz(x);
            unit = kUnitHz;
        }
        break;
    case PhaserWord::cross:
    case PhaserWord::cross2:
        // Both words carry the one cross-mix switch.
        r.values[static_cast<size_t>(PhaserWord::cross)] = v;
        r.values[static_cast<size_t>(PhaserWord::cross2)] = v;
        display = static_cast<float>(v);
        unit = kUnitSwitch;
        break;
    case PhaserWord::unused19:
    case PhaserWord::sync:
    case PhaserWord::unused26:
    case PhaserWord::unused27:
    case PhaserWord::bypass:
        display = static_cast<float>(v);
        unit = kUnitSwitch;
        break;
    case PhaserWord::output:
        display = faderToDecibels(x);
        unit = kUnitDecibels;
        break;
    default: // the fractions
        display = x;
        unit = kUnitFraction;
        break;
    }
    return true;
}
} // namespace

// Callers should use this test before initialising, because initStereoEffect treats any other kind
// as a phaser.
bool isStereoEffectKind(int kind) noexcept
{
    return kind == Kind::stereoDelay || kind == Kind::reverb || kind == Kind::stereoPhaser;
}

// Doubles the curve and scales it to the running rate. A curve value of 800 gives 1600 samples at
// 44.1 kHz, 36.3 ms, and the last point, 22050, gives exactly one second at any rate.
double stereoDelaySamples(float x, double sampleRate) noexcept
{
    return 2.0 * static_cast<double>(curveLookup(kDelayCurve, 8, x)) * sampleRate / kReferenceRate;
}

// Exponential from 10 Hz at 0 to about 9.7 kHz at 1; the base is close to one semitone, so equal
// steps of x sound alike.
double stereoDelayDampingHz(float x) noexcept
{
    return 10.0 * std::pow(1.059, 120.0 * static_cast<double>(x));
}

// Halved so that a full setting feeds at most half of one line's signal into the other.
double stereoDelayCross(float x) noexcept
{
    return 0.5 * static_cast<double>(x);
}

// With depth 1 and a wave value of 0.24 the shift is 12 semitones: a 520 Hz base becomes 1040 Hz
// for sign 1 and 260 Hz for sign -1. The result is held to 10..16000 Hz.
double stereoPhaserCornerHz(float frequencyHz, float depth, float lfoValue, float sign) noexcept
{
    const double f = static_cast<double>(semitonesToRatio(sign * depth * lfoValue * 50.0f)) *
                     static_cast<double>(frequencyHz);
    return std::clamp(f, 10.0, 16000.0);
}

float stereoPhaserRateHz(float x) noexcept
{
    return curveLookup(kPhaserRateCurve, 10, x);
}

float reverbPreDelayMs(float x) noexcept
{
    return curveLookup(kPreDelayCurve, 7, x);
}

float reverbLowCutHz(float x) noexcept
{
    return curveLookup(kLowCutCurve, 3, x);
}

// Runs from 40 Hz at 0 to about 3.9 kHz at 1; processReverb can raise it further through its
// control input.
float reverbHighDampingHz(float x) noexcept
{
    return static_cast<float>(40.0 * std::pow(1.059, 80.0 * static_cast<double>(x)));
}

// Second-order Butterworth high-pass by the bilinear transform, divided through by n so the
// leading denominator term is 1. The numerator sums to 0, so a constant signal is removed
// completely. The corner must lie below half the sample rate, where the tangent is still positive.
BiquadCoefficients reverbLowCut(double hz, double sampleRate) noexcept
{
    const double k = std::tan(kPi * hz / sampleRate);
    const double n = 1.0 + std::sqrt(2.0) * k + k * k;
    return {1.0 / n, -2.0 / n, 1.0 / n, 2.0 * (k * k - 1.0) / n,
            (1.0 - std::sqrt(2.0) * k + k * k) / n};
}

// Interpolates linearly between two wave entries: the top 8 bits choose the entry and the low 24
// the position between it and the next. Index 255 therefore asks for entry 256.
float stereoPhaserWave(int waveform, uint32_t phase) noexcept
{
    const int i = static_cast<int>(phase >> 24);
    const float f = static_cast<float>(phase & 0xFFFFFFu) * (1.0f / 16777216.0f);
    return (1.0f - f) * waveEntry(waveform, i) + f * waveEntry(waveform, i + 1);
}

// Prepares a slot for one of the three kinds. The context and record must be in place already,
// since the bank, the rate and the first smoothed values come from them.
void initStereoEffect(ModuleState& s, int kind) noexcept
{
    initPorts(s);
    switch (kind)
    {
    case Kind::stereoDelay:
        initDelay(s);
        break;
    case Kind::reverb:
        initReverb(s);
        break;
    default:
        initPhaser(s);
        break;
    }
}

// The three process functions are forced inline, so their loops are compiled as part of this
// function and take on the attributes it carries.
WAVORIUM_AVX2_CLONES void processStereoEffect(ModuleState& s, const ConnectionEntry* connections,
                                              const ModulePort* const* sources,
                                              const int* counts) noexcept
{
    // Only the two audio inputs are read through the view; the controls are gathered as they
    // stand in the counts the slot hands over.
    const ModuleInputView in{connections, sources, counts, kAudioInputs};
    switch (s.kind())
    {
    case Kind::stereoDelay:
        processDelay(s, in);
        break;
    case Kind::reverb:
        processReverb(s, in);
        break;
    case Kind::stereoPhaser:
        processPhaser(s, in);
        break;
    default:
        break;
    }
}

// Frees the two audio buffers and gives the bank back. The kind decides which member of the state
// is read, so it must not change beforehand.
void resetStereoEffect(ModuleState& s) noexcept
{
    for (int i = 0; i < 2; ++i)
        freeBuffer(s.ports[static_cast<size_t>(i)]);
    StereoEffectBank* bank = nullptr;
    if (s.kind() == Kind::stereoDelay)
        bank = s.dsp.stereoDelay.bank;
    else if (s.kind() == Kind::reverb)
        bank = s.dsp.reverb.bank;
    // The store finds the bank by the state's address, the same key used when it was taken.
    if (bank != nullptr && s.context != nullptr && s.context->effectMemory != nullptr)
        s.context->effectMemory->release(&s);
    // Clearing the pointer keeps the state from reaching a bank that may soon belong to another
    // effect.
    if (s.kind() == Kind::stereoDelay)
        s.dsp.stereoDelay.bank = nullptr;
    else if (s.kind() == Kind::reverb)
        s.dsp.reverb.bank = nullptr;
}

// Switches a loaded reverb to split outputs whatever its stored word says; a later parameter
// change can still set the word to 0.
void loadStereoEffectParameters(ModuleRecord& record) noexcept
{
    if (record.header.kind == Kind::reverb)
        record.values[ReverbWord::split] = 1;
}

// Returns false only for a kind that is not one of these effects. An unknown parameter of a known
// effect still returns true, with the preset display of 0 and the integer unit.
bool setStereoEffectParameter(ModuleRecord& record, int parameter, int16_t value, float& display,
                              int& unit) noexcept
{
    display = 0.0f;
    unit = kUnitInteger;
    switch (record.header.kind)
    {
    case Kind::stereoDelay:
        return setDelayParameter(record, parameter, value, display, unit);
    case Kind::reverb:
        return setReverbParameter(record, parameter, value, display, unit);
    case Kind::stereoPhaser:
        return setPhaserParameter(record, parameter, value, display, unit);
    default:
        return false;
    }
}
} // namespace meridan
