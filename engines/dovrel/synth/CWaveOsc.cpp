#include "engines/dovrel/synth/CWaveOsc.h"

#include "engines/dovrel/synth/CNoise.h"
#include "engines/dovrel/synth/DovrelWaveTableData.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace dovrel
{

namespace
{
constexpr int kLen = CWaveOsc::kWaveLength;
constexpr int kMask = kLen - 1;
static_assert(kLen == kDovrelWaveLength && CWaveOsc::kWaveCount == kDovrelWaveCount,
              "the compiled-in waves are those the oscillator reads");
constexpr float kSmoothBelowHz = 258.0f;
constexpr float kEdgeBelowHz = 128.0f;
constexpr float kStep2FromHz = 344.0f;
constexpr float kStep4FromHz = 688.0f;
constexpr float kEdgeJump = 0.8f;
constexpr float kHalfPi = 1.5707963f;
// sin y / y as a polynomial in y^2 over |y| <= pi/2, fitted for the least largest error.
constexpr float kSine1 = 0.99999997658f;
constexpr float kSine3 = -0.16666647632f;
constexpr float kSine5 = 0.0083328997837f;
constexpr float kSine7 = -0.00019800895568f;
constexpr float kSine9 = 2.5904844865e-06f;
constexpr float kNoiseLevel = 0.6f;

// The pool is rebuilt at every start without asking who holds blocks: forget ours.
void forgetPort(ModuleOutput& port) noexcept
{
    port.clear();
    port.data = nullptr;
    port.useCount = 0;
    port.used = false;
    port.dirty = false;
}

} // namespace

const float* CWaveOsc::wave(int w) noexcept
{
    w = std::clamp(w, 0, kWaveCount - 1);
    return kDovrelWaveRows + static_cast<size_t>(w) * kLen;
}

void CWaveOsc::init(BlockPool* newPool, int number, const DovrelRate* engineRate) noexcept
{
    pool = newPool;
    rates = engineRate;
    oscNumber = number;
    updateRate();
    pitchMod = 0.0f;
    secondMod = 0.0f;
    dirty = 0;
    cleared = 0;
    frequency = 100.0f;
    baseFrequency = 100.0f;
    targetFrequency = 100.0f;
    wavePosition = 0.1f;
    previousWavePosition = 0.1f;
    blockState = kBlockResetPending;
    used = 0;
    active = 0;
    drift = 0.0f;
    driftClock = 0.0f;
    driftSmooth = 2e-6f;
    driftDepth = 0.1f;
    chaos = number * 0.1;
    chaosGain = 1.0;
    detuneFactor = 1.0f;
    seed = 10000000;
    phaseIncrement = 12800.0f / rates->sampleRate;
    pitchRoutes.clear();
    secondRoutes.clear();
    forgetPort(output);
    output.kind = kOutputAudio;
    phase = 0.0f;
}

void CWaveOsc::updateRate() noexcept
{
    blockSmooth = 1.0f - std::exp(-32.0f / rates->samplesPerMs);
}

int CWaveOsc::addRoute(int list, int id, ModuleOutput* source) noexcept
{
    if (list == kPitchList)
        return pitchRoutes.add(id, source);
    if (list == kSecondList)
        return secondRoutes.add(id, source);
    return 1;
}

void CWaveOsc::removeRoute(int list, int id) noexcept
{
    if (list == kPitchList)
        pitchRoutes.remove(id);
    else if (list == kSecondList)
        secondRoutes.remove(id);
}

void CWaveOsc::setRouteAmount(int list, int id, float amount) noexcept
{
    if (list == kPitchList)
        pitchRoutes.setAmountFirst(id, amount);
    else if (list == kSecondList)
        secondRoutes.setAmountAll(id, amount * 0.5f);
}

ModuleOutput* CWaveOsc::acquireOutput() noexcept
{
    output.acquire(pool);
    used = 1;
    active = 1;
    dirty = 1;
    return &output;
}

void CWaveOsc::releaseOutput() noexcept
{
    if (output.release(pool))
    {
        used = 0;
        active = 0;
    }
}

void CWaveOsc::activate() noexcept
{
    if (blockState == kBlockResetPending)
    {
        frequency = baseFrequency;
        targetFrequency = baseFrequency;
        previousWavePosition = wavePosition;
        output.clear();
    }
    blockState = kBlockRunning;
}

void CWaveOsc::clearOutput() noexcept
{
    if (dirty != 0)
    {
        output.clear();
        phase = 0.0f;
        dirty = 0;
        cleared = 1;
    }
}

namespace
{
float wrapPhase(float x) noexcept
{
    if (x < 0.0f)
    {
        x += static_cast<float>(kLen) * std::ceil(-x / static_cast<float>(kLen));
        if (x >= static_cast<float>(kLen))
            x -= static_cast<float>(kLen);
    }
    return x;
}
} // namespace

// Built into each caller (the group's builds for each processor among them) rather than
// called: calls and returns were nearly a tenth of an oscillator's block outside the sine calls.
inline __attribute__((always_inline)) bool CWaveOsc::beginRender(Reading& reading,
                                                                 float* spare) noexcept
{
    if (!output.used || blockState != kBlockRunning)
    {
        clearOutput();
        return false;
    }
    dirty = 1;
    cleared = 0;

    float pm = 0.0f;
    for (int r = 0; r < pitchRoutes.count; ++r)
    {
        const Route& route = pitchRoutes.routes[r];
        if (route.source != nullptr)
            pm += route.amount * route.source->first();
    }
    float sm = 0.0f;
    for (int r = 0; r < secondRoutes.count; ++r)
    {
        const Route& route = secondRoutes.routes[r];
        if (route.source != nullptr)
            sm += route.amount * route.source->first();
    }
    pitchMod = pm;
    secondMod = sm;

    if (pm == 0.0f)
        targetFrequency = baseFrequency;
    else if (pm <= 120.0f)
        targetFrequency = pitchToHzExact(pm) * baseFrequency;
    else
        targetFrequency = kPitchToHz[240] * baseFrequency;

    frequency -= (frequency - targetFrequency) * blockSmooth;

    // The drift wanders in steps of 44.1 kHz blocks: stepped once a block at every rate, the
    // oscillators of a pad drifted apart twice as far in a second at 96 kHz and beat against
    // each other, and the pads lost 2 to 3 dB.
    for (int n = blocksAt44k(driftClock, *rates); n > 0; --n)
    {
        chaos = 4.0 * chaosGain * chaos * (1.0 - chaos);
        if (chaos < 1e-7)
            chaos = 1e-6;
        else if (chaos > 0.9999999)
            chaos = 0.999999;
        drift -= (drift - static_cast<float>(1.0 - 2.0 * chaos)) * driftSmooth;
    }
    const float f = frequency * (1.0f + drift * driftDepth);

    float* out = output.writable(spare);

    const int w = static_cast<int>(wavePosition * 95.0f);
    previousWavePosition = wavePosition;

    if (w >= kNoiseWave)
    {
        const float level = kNoiseLevel * shared_synth::whiteNoiseGain(rates->sampleRate);
        for (int i = 0; i < kBlockSize; ++i)
        {
            seed = CNoise::nextSeed(seed, kNoiseAddend);
            out[i] = static_cast<float>(seed) * CNoise::kToUnit * level;
        }
        return false;
    }

    reading.out = out;
    reading.wave = wave(w);
    reading.frequency = f;
    phaseIncrement = f * rates->invSampleRate * static_cast<float>(kLen);
    return true;
}

void CWaveOsc::render() noexcept
{
    alignas(16) float spare[kBlockSize];
    Reading reading;
    if (!beginRender(reading, spare))
        return;
    float phases[kBlockSize];
    float p = phase;
    for (int n = 0; n < kBlockSize; ++n)
    {
        p = wrapPhase(p - phaseIncrement);
        phases[n] = p;
    }
    phase = p;
    finishRender(reading, phases);
}

WAVORIUM_AVX2_CLONES void CWaveOsc::renderGroup(CWaveOsc* oscs, int count) noexcept
{
    // An oscillator nobody listens to renders nothing (a model that plays none of them).
    bool anyUsed = false;
    for (int w = 0; w < count; ++w)
        anyUsed = anyUsed || oscs[w].isUsed();
    if (!anyUsed)
        return;

    // Together only when no oscillator's routes read the output of one rendered before it
    // in the group, which it would otherwise see before that one's block is written. The only
    // port inside an oscillator is its output, so a source that lies within the oscillators
    // before it is one of their outputs.
    bool apart = count > kMaxGroup;
    const auto first = reinterpret_cast<std::uintptr_t>(oscs);
    for (int w = 1; w < count && !apart; ++w)
    {
        const std::uintptr_t span = static_cast<std::uintptr_t>(w) * sizeof(CWaveOsc);
        const auto earlier = [first, span](const Route& route) noexcept
        { return reinterpret_cast<std::uintptr_t>(route.source) - first < span; };
        for (int r = 0; r < oscs[w].pitchRoutes.count; ++r)
            apart = apart || earlier(oscs[w].pitchRoutes.routes[r]);
        for (int r = 0; r < oscs[w].secondRoutes.count; ++r)
            apart = apart || earlier(oscs[w].secondRoutes.routes[r]);
    }
    if (apart)
    {
        for (int w = 0; w < count; ++w)
            if (oscs[w].isUsed())
                oscs[w].render();
        return;
    }

    alignas(16) float spare[kMaxGroup][kBlockSize];
    Reading readings[kMaxGroup];
    CWaveOsc* reading[kMaxGroup];
    int m = 0;
    for (int w = 0; w < count; ++w)
        if (oscs[w].isUsed() && oscs[w].beginRender(readings[m], spare[m]))
            reading[m++] = &oscs[w];

    // The oscillators' phase chains side by side, each waiting on its own last step only
    // (kept in registers: four at a time, fewer one by one).
    float phases[kMaxGroup][kBlockSize];
    if (m == kMaxGroup)
    {
        // The four chains as the lanes of one vector. A lane that steps below zero is
        // wrapped alone (about once a cycle); the others pass wrapPhase unchanged.
        static_assert(kMaxGroup == 4 && kBlockSize % 4 == 0, "four lanes, four rows at a time");
        __m128 p =
            _mm_setr_ps(reading[0]->phase, reading[1]->phase, reading[2]->phase, reading[3]->phase);
        const __m128 inc = _mm_setr_ps(reading[0]->phaseIncrement, reading[1]->phaseIncrement,
                                       reading[2]->phaseIncrement, reading[3]->phaseIncrement);
        alignas(16) float lanes[kMaxGroup];
        for (int n = 0; n < kBlockSize; n += 4)
        {
            __m128 rows[4];
            for (__m128& row : rows)
            {
                p = _mm_sub_ps(p, inc);
                if (_mm_movemask_ps(p) != 0)
                {
                    _mm_store_ps(lanes, p);
                    for (float& x : lanes)
                        x = wrapPhase(x);
                    p = _mm_load_ps(lanes);
                }
                row = p;
            }
            _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
            for (int k = 0; k < kMaxGroup; ++k)
                _mm_storeu_ps(&phases[k][n], rows[k]);
        }
        _mm_store_ps(lanes, p);
        for (int k = 0; k < kMaxGroup; ++k)
            reading[k]->phase = lanes[k];
    }
    else
    {
        for (int k = 0; k < m; ++k)
        {
            float p = reading[k]->phase;
            const float inc = reading[k]->phaseIncrement;
            for (int n = 0; n < kBlockSize; ++n)
            {
                p = wrapPhase(p - inc);
                phases[k][n] = p;
            }
            reading[k]->phase = p;
        }
    }
    for (int k = 0; k < m; ++k)
        reading[k]->finishRender(readings[k], phases[k]);
}

inline __attribute__((always_inline)) void CWaveOsc::finishRender(const Reading& reading,
                                                                  const float* phases) noexcept
{
    float* out = reading.out;
    const float* W = reading.wave;
    const float f = reading.frequency;
    if (f < kSmoothBelowHz)
    {
        int index[kBlockSize];
        float angle[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            const int whole = static_cast<int>(phases[n]);
            index[n] = whole & kMask;
            angle[n] = phases[n] - static_cast<float>(whole);
        }
        // The table reads first: the edge test and the blend then need only arithmetic.
        float here[kBlockSize];
        float after[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            here[n] = W[index[n]];
            after[n] = W[(index[n] + 1) & kMask];
        }
        if (f < kEdgeBelowHz)
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float t = angle[n];
                // Tests joined without branches, so the loop runs several samples at a time.
                const bool edge =
                    (std::fabs(here[n] - after[n]) > kEdgeJump) & (t > 0.1f) & (t < 0.9f);
                angle[n] = edge ? (t <= 0.5f ? 0.1f : 0.9f) : t;
            }
        // cos^2 a and sin^2 a are the halves of 1 + cos 2a and 1 - cos 2a, and cos 2a is
        // -sin(2a - pi/2), an odd polynomial over [-pi/2, pi/2] (3e-9 from the sine there).
        // The library's sincosf cost a call per sample and kept the loop scalar; this runs
        // several samples at a time and lands within 2e-7 of it.
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float y = 2.0f * (angle[n] * kHalfPi) - kHalfPi;
            const float u = y * y;
            const float sine =
                y * (kSine1 + u * (kSine3 + u * (kSine5 + u * (kSine7 + u * kSine9))));
            const float cosSquared = 0.5f - 0.5f * sine;
            const float sinSquared = 0.5f + 0.5f * sine;
            out[n] = here[n] * cosSquared + after[n] * sinSquared;
        }
    }
    else
    {
        const int r = f < kStep2FromHz ? 1 : (f < kStep4FromHz ? 2 : 4);
        const float invR = 1.0f / static_cast<float>(r);
        // Positions and fractions, the table reads, then the spline: the first and last
        // passes run several samples at a time.
        int first[kBlockSize];
        float frac[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float x = phases[n] * invR;
            const int j = static_cast<int>(x);
            frac[n] = x - static_cast<float>(j);
            first[n] = j * r;
        }
        float tap0[kBlockSize];
        float tap1[kBlockSize];
        float tap2[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            tap0[n] = W[first[n] & kMask];
            tap1[n] = W[(first[n] + r) & kMask];
            tap2[n] = W[(first[n] + 2 * r) & kMask];
        }
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float t = frac[n];
            out[n] = 0.5f * (1.0f - t) * (1.0f - t) * tap0[n] + (0.5f + t - t * t) * tap1[n] +
                     0.5f * t * t * tap2[n];
        }
    }
}
} // namespace dovrel
