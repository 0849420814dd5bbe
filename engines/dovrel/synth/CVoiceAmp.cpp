/*
 * Applies a gain curve, built afresh each block from the modulation routes, to the voice's audio.
 * buildGainCurve writes the curve into the caller's work buffer, and render mixes the inputs,
 * takes out DC, applies curve and level, and feeds the low-passed copy from the result. Sound
 * needs three things together: a connected input, a holder of the main output and a block state of
 * running. The filter memories and the smoothed gain carry over from block to block, so render has
 * to run once per block and in order.
 */
#include "engines/dovrel/synth/CVoiceAmp.h"
#include "engines/shared/VectorClones.h"

#include <cmath>
#include <cstring>

namespace dovrel
{

CVoiceAmp::CVoiceAmp() noexcept
{
    mainPort.gain = 1.0f;
    lowPort.gain = 1.0f;
}

int CVoiceAmp::init(BlockPool* blockPool, const DovrelRate* engineRate) noexcept
{
    pool = blockPool;
    rates = engineRate;
    mode = 0;
    // The pool was rebuilt with this start: blocks held before are no longer ours.
    mainPort = ModuleOutput{};
    lowPort = ModuleOutput{};
    // Replacing the ports dropped the gains the constructor had set, so they are written again.
    mainPort.gain = lowPort.gain = 1.0f;
    consumerCount = 0;
    inputA = inputB = nullptr;
    gainA = gainB = 1.0f;
    active = 0;
    resetPending = 0;
    routes.clear();
    gainState = 0.0f;
    levelFromTarget = 0;
    // Written directly, not through setBlockState, so levelFromTarget stays 0 and the first note's
    // scalar gain glides up from a gainState of 0. render produces nothing until the state is set
    // to running.
    blockState = kBlockResetPending;
    inputCount = 0;
    updateRate();
    level = levelTarget = 1.0f;
    dcState = lowState = previousMain = 0.0f;
    return 0;
}

void CVoiceAmp::updateRate() noexcept
{
    // Both coefficients describe the same 5 ms glide, one per 32-sample block and one per sample.
    // At 44.1 samples per ms they are about 0.135 and 0.0045, and 32 of the small steps cover as
    // much of the gap as one large step.
    blockCoefficient = 1.0f - std::exp(-32.0f / (5.0f * rates->samplesPerMs));
    sampleCoefficient = 1.0f - std::exp(-1.0f / (5.0f * rates->samplesPerMs));
    // The exponent is divided by the rate so that the corner stays put: ln(10) * 61.2 / (2 * pi)
    // is about 22.4 Hz. At 44100 Hz the pole is about 0.9968.
    dcPole = std::pow(10.0f, -61.2f / rates->sampleRate);
    dcOneMinusPole = 1.0f - dcPole;
    // Bilinear one-pole low-pass with a time constant of 1.25 ms, hence the 127 Hz. At 44100 Hz k
    // is 110.25, lowA is -109.25 and lowB is 1 / 111.25. lowA and lowB have to be changed
    // together, or the gain at DC leaves 1.
    const float k = 0.0025f * rates->sampleRate;
    lowA = 1.0f - k;
    lowB = 1.0f / (1.0f + k);
}

ModuleOutput* CVoiceAmp::acquireMain() noexcept
{
    mainPort.acquire(pool, true);
    ++consumerCount;
    updateActivity();
    return &mainPort;
}

void CVoiceAmp::releaseMain() noexcept
{
    if (mainPort.useCount > 0)
        mainPort.release(pool);
    if (--consumerCount < 0)
        consumerCount = 0;
    updateActivity();
}

// Holders of this port are not in consumerCount, so it is filled only while someone holds the main
// output too.
ModuleOutput* CVoiceAmp::acquireLowPassed() noexcept
{
    return lowPort.acquire(pool, true);
}

void CVoiceAmp::releaseLowPassed() noexcept
{
    if (lowPort.useCount > 0)
        lowPort.release(pool);
}

void CVoiceAmp::setInputA(ModuleOutput* source) noexcept
{
    // The count moves only when the input goes from empty to connected or back; swapping one
    // source for another, or setting null twice, leaves it alone.
    if ((inputA == nullptr) != (source == nullptr))
        inputCount += source != nullptr ? 1 : -1;
    inputA = source;
    updateActivity();
}

void CVoiceAmp::setInputB(ModuleOutput* source) noexcept
{
    if ((inputB == nullptr) != (source == nullptr))
        inputCount += source != nullptr ? 1 : -1;
    inputB = source;
    updateActivity();
}

// Active while something feeds it and someone reads it; when that ends, the next render
// clears the outputs once (reset pending).
void CVoiceAmp::updateActivity() noexcept
{
    if (inputCount >= 1 && consumerCount >= 1)
    {
        active = 1;
        resetPending = 1;
    }
    else
    {
        active = 0;
    }
}

// Setting an amount also makes the route linear again, so setRouteExponential has to be called
// after it.
void CVoiceAmp::setRouteAmount(int id, float amount) noexcept
{
    for (int r = 0; r < routes.count; ++r)
        if (routes.routes[r].sourceId == id)
        {
            routes.routes[r].amount = amount;
            routes.routes[r].flag = 0;
        }
}

void CVoiceAmp::setRouteExponential(int id, bool exponential) noexcept
{
    for (int r = 0; r < routes.count; ++r)
        if (routes.routes[r].sourceId == id)
            routes.routes[r].flag = exponential ? 1 : 0;
}

// Block routes are combined straight into g, scalar routes into one number that is smoothed and
// then multiplied onto the curve. g arrives with undefined contents, so each path has to write the
// whole block before anything reads it.
WAVORIUM_AVX2_CLONES void CVoiceAmp::buildGainCurve(float* g) noexcept
{
    const bool multiply = mode == kModeMultiply;
    float sum = 0.0f;
    float scalar = 1.0f;
    bool scalarSeen = false;
    bool kindTwoSeen = false;
    bool blockSeen = false;

    for (int r = 0; r < routes.count; ++r)
    {
        const Route& route = routes.routes[r];
        const ModuleOutput* s = route.source;
        if (s == nullptr)
            continue;
        const float* data = s->read();
        const float x = route.amount;
        const bool exponential = route.flag != 0;
        if (s->subKind == 1)
        {
            // With a range of 0 to 1, a value of 0.5 and an amount of -0.4 this adds -0.2, which
            // lowers the base of 1 to 0.8.
            sum += (s->rangeHigh - s->rangeLow) * (data[0] - s->rangeLow) * x;
            scalarSeen = true;
        }
        else if (s->kind == kOutputScalar)
        {
            float v = x * data[0];
            // Maps 0..1 onto 160 dB: 1 gives 1, 0.75 gives 0.01 and 0 gives 1e-8, never a full
            // zero.
            if (exponential)
                v = std::pow(10.0f, 8.0f * v - 8.0f);
            // The first scalar replaces the starting 1 instead of joining it; in the adding modes
            // that 1 would otherwise be counted into the gain.
            if (!kindTwoSeen)
                scalar = v;
            else if (multiply)
                scalar *= v;
            else
                scalar += v;
            kindTwoSeen = true;
            scalarSeen = true;
        }
        else
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                float u = x * data[i];
                if (exponential)
                    u = std::pow(10.0f, 8.0f * u - 8.0f);
                if (!blockSeen)
                    g[i] = u;
                else if (multiply)
                    g[i] *= u;
                else
                    g[i] += u;
            }
            blockSeen = true;
        }
    }

    if (!scalarSeen && !blockSeen)
    {
        // No gain route: unity, a defined start instead of the work buffer's leftovers.
        for (int i = 0; i < kBlockSize; ++i)
            g[i] = 1.0f;
        return;
    }
    if (!scalarSeen)
        return;

    // For example, a sum of -0.2 and a scalar of 0.5 give a target of 0.8 * 0.5 = 0.4.
    float a = sum + 1.0f;
    if (kindTwoSeen)
        a *= scalar;
    float state = levelFromTarget != 0 ? a : gainState;
    const float c = sampleCoefficient;
    // Once the smoothing stands still (a step leaves it unchanged, to the bit) every step of
    // the block does, and the curve is the state times the block's.
    const float firstStep = state - (state - a) * c;
    if (std::memcmp(&firstStep, &state, sizeof(float)) == 0)
    {
        if (blockSeen)
            for (int i = 0; i < kBlockSize; ++i)
                g[i] = state * g[i];
        else
            for (int i = 0; i < kBlockSize; ++i)
                g[i] = state;
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            state -= (state - a) * c;
            g[i] = blockSeen ? state * g[i] : state;
        }
    }
    gainState = flushTiny(state);
}

WAVORIUM_AVX2_CLONES void CVoiceAmp::render(float* work) noexcept
{
    if (active == 0)
    {
        if (resetPending != 0)
        {
            resetPending = 0;
            mainPort.used = false;
            mainPort.clear();
            lowPort.clear();
            gainState = dcState = previousMain = 0.0f;
        }
        return;
    }
    if (blockState != kBlockRunning)
        return;

    // The idle path lowered this flag without touching the holders' count, so it is raised again
    // once the amplifier runs.
    mainPort.used = true;
    float* g = work;
    buildGainCurve(g);
    levelFromTarget = 0;

    level -= (level - levelTarget) * blockCoefficient;
    // Ends the fade at an exact 0, and holds the level there for a negative target too.
    if (level < 1e-8f)
        level = 0.0f;

    // An input with a gain of exactly 0 is treated as absent, which also decides which of the
    // three paths below runs.
    const bool hasA = inputA != nullptr && gainA != 0.0f;
    const bool hasB = inputB != nullptr && gainB != 0.0f;
    float* main = mainPort.data;
    if (main == nullptr)
        return; // no block (exhausted pool): this amplifier is silent

    if (hasA)
    {
        const float* a = inputA->read();
        const float* b = hasB ? inputB->read() : kSilentBlock;
        const float gb = hasB ? gainB : 0.0f;
        float* low = lowPort.used ? lowPort.data : nullptr;
        float dc = dcState;
        float lp = lowState;
        float prev = previousMain;
        // In locals: the stores into the blocks could otherwise alias them and force a reload
        // every sample.
        const float ga = gainA;
        const float gain = level;
        const float onePole = dcOneMinusPole;
        const float pole = dcPole;
        const float la = lowA;
        const float lb = lowB;
        if (low != nullptr)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                const float w = a[i] * ga + b[i] * gb;
                dc = w * onePole + dc * pole;
                const float y = (w - dc) * g[i] * gain;
                main[i] = y;
                // Needs the previous output and the new one, so prev may be updated only
                // afterwards. For a steady y it settles at lp = y.
                lp = (prev + y - lp * la) * lb;
                low[i] = lp;
                prev = y;
            }
        }
        else
        {
            // Only the DC tracker is a recursion: the mix before it and the gain after it run
            // several samples at a time, each sample with the same operations as one by one.
            alignas(32) float w[kBlockSize];
            alignas(32) float tracked[kBlockSize];
            alignas(32) float y[kBlockSize];
            for (int i = 0; i < kBlockSize; ++i)
                w[i] = a[i] * ga + b[i] * gb;
#pragma GCC unroll 4
            for (int i = 0; i < kBlockSize; ++i)
            {
                dc = w[i] * onePole + dc * pole;
                tracked[i] = dc;
            }
            for (int i = 0; i < kBlockSize; ++i)
                y[i] = (w[i] - tracked[i]) * g[i] * gain;
            std::memcpy(main, y, sizeof(y));
        }
        dcState = flushTiny(dc);
        lowState = flushTiny(lp);
        previousMain = flushTiny(prev);
    }
    else if (hasB)
    {
        // B alone gets just its gain and the curve: the DC tracker, the level and the low-pass run
        // only in the path with A, and their states wait unchanged.
        const float* b = inputB->read();
        const float gb = gainB;
        for (int i = 0; i < kBlockSize; ++i)
            main[i] = b[i] * gb * g[i];
    }
    else
    {
        std::memset(main, 0, sizeof(float) * kBlockSize);
    }

    const auto cleanUp = [](float* block) noexcept
    {
        // Only the first sample is tested, so the pass over the whole block is spent only on
        // blocks that begin close to zero.
        if (block[0] > -kDenormalLimit && block[0] < kDenormalLimit)
            flushTinyBlock(block);
    };
    cleanUp(main);
    if (lowPort.used && lowPort.data != nullptr)
        cleanUp(lowPort.data);
}
} // namespace dovrel
