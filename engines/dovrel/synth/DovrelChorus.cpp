/*
 * Sums the stereo input to mono into a ring and reads it back through one to three gliding
 * fractional delays per channel, mixed with the dry input in place. Parameter calls only write
 * targets; the block render glides towards them one sample at a time. Three table oscillators
 * scale the base delay of one tap each, and a fourth moves the left and right offsets in opposite
 * directions. Factors and offsets computed at the end of one sample are used by the next, so they
 * are state carried across blocks. A successful init must come before any render has an effect.
 */
#include "engines/dovrel/synth/DovrelChorus.h"

#include "engines/shared/RingSpan.h"
#include "engines/shared/VectorClones.h"

#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelSineTableData.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dovrel
{

namespace
{
constexpr float kSmoothingMs = 40.0f;
constexpr float kBaseDelayMs = 20.0f;
constexpr float kInitialBaseDelayMs = 5.0f;
constexpr float kInitialLfoHz = 0.015f;
constexpr float kOffsetLfoHz = 0.02f;
constexpr float kOffsetDepth = 0.05f;
constexpr float kInitialOffsetDepth = 0.1f;
constexpr float kOffsetScaleMs = 50.0f;
// The second and third taps sweep slower than the first: a 1 Hz rate gives about 1, 0.707 and
// 0.354 Hz, so the taps keep drifting against each other.
constexpr float kSecondTapRatio = 0.707106f;
constexpr float kThirdTapRatio = 0.353553f;
constexpr float kLowestLfoHz = 1e-6f;
// Far above anything the rate parameter can ask for (1 Hz); it keeps one phase wrap per
// sample enough at every rate.
constexpr float kHighestLfoHz = 100.0f;
// A one-pole glide only creeps up on its target; once within these distances the render snaps to
// it and skips the smoothing.
constexpr float kGainSettle = 0.0001f;
constexpr float kDelaySettleMs = 0.01f;
static_assert(ChorusLfo::kTableSize == kDovrelSinePoints && ChorusLfo::kExpHighest == 8190,
              "the compiled-in tables are the chorus LFOs'");

// Needed ahead of the range limits: every comparison with a NaN is false, so std::clamp would hand
// it through into the phase or gains.
float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}
} // namespace

// =============================================================================================
// ChorusLfo

int ChorusLfo::init(float rate)
{
    release();
    setRate(rate);

    sine = kDovrelChorusSine;
    expTable = kDovrelChorusExponential;

    frequency = 0.1f;
    phase = 0.0f;
    value = 0.0f;
    ready = 1;
    return 0;
}

void ChorusLfo::release() noexcept
{
    ready = 0;
    sine = nullptr;
    expTable = nullptr;
}

void ChorusLfo::setRate(float rate) noexcept
{
    // The negated comparison rejects NaN as well as zero and negative rates; the previous rate
    // then stays in force.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    sampleRate = rate;
    inverseRate = 1.0f / rate;
}

void ChorusLfo::setFrequency(float hz) noexcept
{
    frequency = std::clamp(finiteOr(hz, kLowestLfoHz), kLowestLfoHz, kHighestLfoHz);
}

void ChorusLfo::restart() noexcept
{
    phase = 0.0f;
    value = 0.0f;
}

// Advances by one sample and keeps the result in value, which exponential() reads; step first,
// then convert.
float ChorusLfo::step() noexcept
{
    if (ready == 0)
        return 0.0f;
    phase += static_cast<float>(kTableSize) * (frequency * inverseRate);
    // The wrap comes one point before the table's end, so the phase can land between -1 and 0. The
    // cast then truncates to 0 and t is negative, extending the first segment backwards: -0.5
    // gives 1.5 * sine[0] - 0.5 * sine[1].
    while (phase > static_cast<float>(kTableSize - 1))
        phase -= static_cast<float>(kTableSize);
    const auto i = static_cast<int>(phase);
    const float t = phase - static_cast<float>(i);
    value = (1.0f - t) * sine[i] + t * sine[i + 1];
    return value;
}

float ChorusLfo::exponential(float d) const noexcept
{
    if (ready == 0)
        return 1.0f;
    // A zero oscillator value or zero depth lands on the middle of the table, so depth sets how
    // far the factor swings around that point.
    const float x = value * d * kExpHalfRange + kExpHalfRange;
    // The limit leaves room for the j + 1 read of the interpolation.
    const int j = std::clamp(static_cast<int>(x), 0, kExpHighest);
    const float t = x - static_cast<float>(j);
    return (1.0f - t) * expTable[j] + t * expTable[j + 1];
}

// =============================================================================================
// DovrelChorus

void DovrelChorus::updateRate() noexcept
{
    samplesPerMs = sampleRate * 0.001f;
    // One-pole coefficient for a 40 ms time constant, about 0.00057 per sample at 44.1 kHz.
    smoothing = 1.0f - std::exp(-1.0f / (kSmoothingMs * samplesPerMs));
    longestDelayMs = static_cast<float>(kLineLength) / samplesPerMs;
}

int DovrelChorus::init(float rate)
{
    release();
    sampleRate = rate;
    updateRate();

    wetTarget = 0.5f;
    dryTarget = 0.5f;
    wetGain = 0.5f;
    dryGain = 0.5f;

    // Untouched zero pages: a ring that never sounds costs no start-up time and stays out of
    // resident memory.
    if (!storage.allocate(kLineLength))
        return 1;
    line = storage.get();
    lastWritten = 0;
    nextWrite = 0;
    zeroedAt = 0;
    writtenSinceZeroed = 0;

    for (auto& l : lfos)
    {
        if (l.init(sampleRate) != 0)
        {
            // Drops the ring too, so a failed set-up leaves line null and process() passes its
            // input through untouched.
            release();
            return 1;
        }
        l.setFrequency(kInitialLfoHz);
    }

    depthTarget = 0.5f;
    depth = 0.5f;
    // Every parameter call writes 20 ms; starting from the same target lets the base delay
    // glide there even before the first call.
    baseDelayTarget = kBaseDelayMs;
    baseDelay = kInitialBaseDelayMs;
    std::fill(std::begin(tapFactors), std::end(tapFactors), 0.0f);
    voiceCount = 0;
    offsetDepth = kInitialOffsetDepth;
    leftOffset = 0.0f;
    rightOffset = 0.0f;
    return 0;
}

void DovrelChorus::release() noexcept
{
    for (auto& l : lfos)
        l.release();
    line = nullptr;
    storage.release();
}

// Delays are held in milliseconds and oscillator speeds in Hz, so both carry over to the new rate;
// the ring's contents are kept.
void DovrelChorus::setSampleRate(float rate) noexcept
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    sampleRate = rate;
    updateRate();
    for (auto& l : lfos)
        l.setRate(sampleRate);
}

void DovrelChorus::setParameters(int voices, float dryWet, float d, float rateHz) noexcept
{
    // Counts the taps beyond the first: 0 still sounds one tap, 2 sounds three.
    voiceCount = std::clamp(voices, 0, 2);
    const float mix = finiteOr(dryWet, 0.0f);
    wetTarget = mix;
    dryTarget = 1.0f - mix;
    baseDelayTarget = kBaseDelayMs;
    // Below 0 or above 1 the exponential read would leave its table.
    depthTarget = std::clamp(finiteOr(d, 0.0f), 0.0f, 1.0f);
    const float rate = finiteOr(rateHz, 0.0f);
    lfos[0].setFrequency(std::max(rate, kLowestLfoHz));
    lfos[1].setFrequency(std::max(kSecondTapRatio * rate, kLowestLfoHz));
    lfos[2].setFrequency(std::max(kThirdTapRatio * rate, kLowestLfoHz));
    offsetDepth = kOffsetDepth;
    lfos[3].setFrequency(kOffsetLfoHz);
}

float DovrelChorus::getTapDelayMs(int tap) const noexcept
{
    return (tap >= 0 && tap < 3) ? tapFactors[tap] * baseDelay : 0.0f;
}

// Built into the render (up to six taps a sample) rather than called.
inline __attribute__((always_inline)) float DovrelChorus::readTap(float ms) const noexcept
{
    // Quadratic B-spline over three neighbouring samples. The weights sum to -1, so the wet signal
    // comes out inverted: t = 0 gives -0.5, -0.5, 0 and t = 0.5 gives -0.125, -0.75, -0.125. The
    // spline itself adds half a sample of delay.
    const float d = ms * samplesPerMs;
    const auto c = static_cast<int>(d);
    const float t = d - static_cast<float>(c);
    const int n0 = (lastWritten - c) & kLineMask;
    const int n1 = (n0 - 1) & kLineMask;
    const int n2 = (n0 - 2) & kLineMask;
    const float u = 1.0f - t;
    const float w0 = -0.5f * u * u;
    const float w1 = 1.5f * t * t - 0.5f * (1.0f + t) * (1.0f + t);
    const float w2 = -0.5f * t * t;
    return w0 * line[n0] + w1 * line[n1] + w2 * line[n2];
}

WAVORIUM_AVX2_CLONES void DovrelChorus::process(float* left, float* right) noexcept
{
    if (line == nullptr || !lfos[0].isReady())
        return;

    const float wetT = wetTarget;
    const float dryT = dryTarget;
    const float depthT = depthTarget;
    const float baseT = baseDelayTarget;
    // The dry gain needs no test of its own: it starts level with the wet gain, its target is one
    // minus the wet target, and both glide with the same coefficient.
    const bool moving = std::abs(wetGain - wetT) > kGainSettle ||
                        std::abs(depth - depthT) > kGainSettle ||
                        std::abs(baseDelay - baseT) > kDelaySettleMs;
    if (!moving)
    {
        wetGain = wetT;
        dryGain = dryT;
        depth = depthT;
        baseDelay = baseT;
    }
    const int voices = voiceCount;
    const float k = smoothing;
    writtenSinceZeroed = std::min(writtenSinceZeroed + kBlockSize, kLineLength);

    for (int i = 0; i < kBlockSize; ++i)
    {
        if (moving)
        {
            wetGain -= (wetGain - wetT) * k;
            dryGain -= (dryGain - dryT) * k;
            depth -= (depth - depthT) * k;
            baseDelay -= (baseDelay - baseT) * k;
        }

        // Written before the taps are read, since they count back from lastWritten, and before
        // left[i] and right[i] are overwritten with the mix.
        line[nextWrite] = flushTiny(0.5f * (left[i] + right[i]));
        lastWritten = nextWrite;
        nextWrite = (nextWrite + 1) & kLineMask;

        float v = tapFactors[0] * baseDelay;
        float wetL = readTap(v + leftOffset);
        float wetR = readTap(v + rightOffset);
        if (voices >= 1)
        {
            v = tapFactors[1] * baseDelay;
            wetL += readTap(v + leftOffset);
            wetR += readTap(v + rightOffset);
        }
        if (voices == 2)
        {
            v = tapFactors[2] * baseDelay;
            wetL += readTap(v + leftOffset);
            wetR += readTap(v + rightOffset);
        }

        // Oscillators of unused taps are not stepped; they hold their phase and resume there when
        // the voice count rises.
        if (voices == 2)
        {
            lfos[2].step();
            tapFactors[2] = lfos[2].exponential(depth);
        }
        if (voices >= 1)
        {
            lfos[1].step();
            tapFactors[1] = lfos[1].exponential(depth);
        }
        lfos[0].step();
        tapFactors[0] = lfos[0].exponential(depth);

        left[i] = dryGain * left[i] + wetGain * wetL;
        right[i] = dryGain * right[i] + wetGain * wetR;

        const float w = lfos[3].step();
        const float g = offsetDepth * kOffsetScaleMs;
        // With the 0.05 depth g is 2.5 ms, so w = 0.5 gives 3.75 ms left and 1.25 ms right; the
        // two always add up to about 5 ms.
        leftOffset = g * (1.0f + w);
        rightOffset = g * (1.0f - w);
    }
}

void DovrelChorus::clear() noexcept
{
    // Only what the blocks wrote since the last zeroing: the rest of the line is zero still,
    // and writing it would fault its pages in on the audio thread.
    shared_synth::zeroRingSpan(line, kLineLength, zeroedAt, writtenSinceZeroed);
    // The next span to zero begins where the next block will write.
    zeroedAt = nextWrite;
    writtenSinceZeroed = 0;
}

void DovrelChorus::restart() noexcept
{
    clear();
    // Nothing that sounded before is left in the ring: the values jump unheard.
    wetGain = wetTarget;
    dryGain = dryTarget;
    depth = depthTarget;
    baseDelay = baseDelayTarget;
    for (auto& l : lfos)
        l.restart();
    // The oscillators were just reset to value 0, so every factor starts from the table's middle;
    // the equal offsets below likewise match a fourth oscillator at 0.
    for (int i = 0; i < 3; ++i)
        tapFactors[i] = lfos[i].exponential(depth);
    const float g = offsetDepth * kOffsetScaleMs;
    leftOffset = g;
    rightOffset = g;
}
} // namespace dovrel
