#include "engines/dovrel/synth/CWaveOsc.h"

#include "engines/dovrel/synth/CNoise.h"
#include "engines/dovrel/synth/DovrelWaveTableData.h"

#include <algorithm>
#include <cmath>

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

void CWaveOsc::render() noexcept
{
    if (!output.used || blockState != kBlockRunning)
    {
        clearOutput();
        return;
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

    chaos = 4.0 * chaosGain * chaos * (1.0 - chaos);
    if (chaos < 1e-7)
        chaos = 1e-6;
    else if (chaos > 0.9999999)
        chaos = 0.999999;
    drift -= (drift - static_cast<float>(1.0 - 2.0 * chaos)) * driftSmooth;
    const float f = frequency * (1.0f + drift * driftDepth);

    alignas(16) float spare[kBlockSize];
    float* out = output.writable(spare);

    const int w = static_cast<int>(wavePosition * 95.0f);
    previousWavePosition = wavePosition;

    if (w >= kNoiseWave)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            seed = CNoise::nextSeed(seed, kNoiseAddend);
            out[i] = static_cast<float>(seed) * CNoise::kToUnit * kNoiseLevel;
        }
        return;
    }

    const float* W = wave(w);
    phaseIncrement = f * rates->invSampleRate * static_cast<float>(kLen);
    float p = phase;
    const auto wrapPhase = [](float x) noexcept
    {
        if (x < 0.0f)
        {
            x += static_cast<float>(kLen) * std::ceil(-x / static_cast<float>(kLen));
            if (x >= static_cast<float>(kLen))
                x -= static_cast<float>(kLen);
        }
        return x;
    };

    if (f < kSmoothBelowHz)
    {
        // In three passes, the same operations per sample: the phases and fractions, then
        // the cosines and sines alone in a loop (the library call keeps nothing else waiting),
        // then the blend.
        const bool keepEdges = f < kEdgeBelowHz;
        int index[kBlockSize];
        float angle[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            p = wrapPhase(p - phaseIncrement);
            const int i = static_cast<int>(p) & kMask;
            const int i1 = (i + 1) & kMask;
            float t = p - static_cast<float>(static_cast<int>(p));
            if (keepEdges && std::fabs(W[i] - W[i1]) > kEdgeJump && t > 0.1f && t < 0.9f)
                t = t <= 0.5f ? 0.1f : 0.9f;
            index[n] = i;
            angle[n] = t * kHalfPi;
        }
        float cosine[kBlockSize];
        float sine[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            cosine[n] = std::cos(angle[n]);
            sine[n] = std::sin(angle[n]);
        }
        for (int n = 0; n < kBlockSize; ++n)
        {
            const int i = index[n];
            const float c = cosine[n];
            const float s = sine[n];
            out[n] = W[i] * c * c + W[(i + 1) & kMask] * s * s;
        }
    }
    else
    {
        // The phases first (the only chain from sample to sample), then the blend, which the
        // compiler can run several samples at a time.
        const int r = f < kStep2FromHz ? 1 : (f < kStep4FromHz ? 2 : 4);
        const float invR = 1.0f / static_cast<float>(r);
        float phases[kBlockSize];
        for (int n = 0; n < kBlockSize; ++n)
        {
            p = wrapPhase(p - phaseIncrement);
            phases[n] = p;
        }
        for (int n = 0; n < kBlockSize; ++n)
        {
            const float x = phases[n] * invR;
            const int j = static_cast<int>(x);
            const float t = x - static_cast<float>(j);
            const float a = W[(j * r) & kMask];
            const float b = W[(j * r + r) & kMask];
            const float c = W[(j * r + 2 * r) & kMask];
            out[n] = 0.5f * (1.0f - t) * (1.0f - t) * a + (0.5f + t - t * t) * b + 0.5f * t * t * c;
        }
    }
    phase = p;
}
} // namespace dovrel
