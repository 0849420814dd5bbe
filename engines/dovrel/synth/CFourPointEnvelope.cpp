#include "engines/dovrel/synth/CFourPointEnvelope.h"

#include <algorithm>
#include <cmath>

namespace dovrel
{

namespace
{
constexpr float kMinTimeMs = 1.0f;
constexpr float kReleaseSpeed = 6.464f; // the release covers its distance in about T4
constexpr float kJumpSmoothMs = 10.0f;  // per-sample smoothing of value jumps
constexpr float kJumpSettled = 0.01f;
constexpr float kAdditiveScale = 3.5f;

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

CFourPointEnvelope::CFourPointEnvelope() noexcept
{
    output.kind = kOutputControl;
    output.rangeLow = 0.0f;
    output.rangeHigh = 1.0f;
}

void CFourPointEnvelope::init(BlockPool* newPool, const DovrelRate* engineRate) noexcept
{
    pool = newPool;
    rates = engineRate;
    footSwitch = 0;
    gate = 0;
    refresh = 0;
    value = 0.0f;
    smoothed = 0.0f;
    amount = 1.0f;
    threshold = 0.001f;
    levels[0] = 0.0f;
    levels[1] = levels[2] = levels[3] = 1.0f;
    levels[4] = 0.0f;
    times[1] = 10.0f;
    times[2] = times[3] = 1.0f;
    times[4] = times[5] = 10.0f;
    loopMode = 0;
    repeatCount = 0;
    sampleCounter = 0;
    loopCounter = 0;
    smoothing = 0;
    releaseUp = 0;
    holdSwitch = 0;
    holdReleasePending = 0;
    updateRate();
    forgetPort(output);
    output.kind = kOutputControl;
    gateSource = nullptr;
    routes.clear();
    state = kIdle;
}

void CFourPointEnvelope::updateRate() noexcept
{
    smoothCoef = 1.0f - std::exp(-32.0f / (kJumpSmoothMs * rates->samplesPerMs));
    for (int k = 1; k <= 3; ++k)
    {
        const float samples = times[k] * rates->samplesPerMs;
        counts[k] = static_cast<int>(samples);
        slopes[k] = (levels[k] - levels[k - 1]) / samples;
    }
    releaseRate = (1.0f - std::exp(-1.0f / (times[4] * rates->samplesPerMs))) * kReleaseSpeed;
    altReleaseRate = (1.0f - std::exp(-1.0f / (times[5] * rates->samplesPerMs))) * kReleaseSpeed;
}

void CFourPointEnvelope::setTime(int k, float ms) noexcept
{
    if (k < 1 || k > 5)
        return;
    times[k] = ms < kMinTimeMs ? kMinTimeMs : ms;
    updateRate();
}

void CFourPointEnvelope::setLevel(int k, float newLevel) noexcept
{
    if (k < 0 || k > 4)
        return;
    levels[k] = newLevel;
    updateRate();
    if (k == 4)
        refresh = 1;
}

void CFourPointEnvelope::setLoopMode(int mode) noexcept
{
    loopMode = std::clamp(mode, 0, 6);
}

void CFourPointEnvelope::setRepeatCount(int count) noexcept
{
    repeatCount = std::clamp(count, 0, 7);
}

void CFourPointEnvelope::setHold(int on) noexcept
{
    holdSwitch = on;
    if (on == 0 && holdReleasePending != 0)
    {
        holdReleasePending = 0;
        startRelease();
    }
}

ModuleOutput* CFourPointEnvelope::acquireOutput() noexcept
{
    // A pool block holds whatever its last user left: start from silence, and let an idle
    // envelope write its release level at the next run.
    output.acquire(pool, true);
    refresh = 1;
    return &output;
}

void CFourPointEnvelope::releaseOutput() noexcept
{
    output.release(pool);
}

int CFourPointEnvelope::addRoute(int key, ModuleOutput* source, float routeAmount) noexcept
{
    const int slot = routes.count;
    const int full = routes.add(key, source);
    routes.routes[slot].amount = routeAmount;
    return full;
}

int CFourPointEnvelope::runOrClear() noexcept
{
    if (output.used)
    {
        run();
    }
    else if (output.dirty)
    {
        output.clearIfDirty();
        state = kIdleCleared;
    }
    return state;
}

void CFourPointEnvelope::forceIdle() noexcept
{
    state = kIdle;
    holdReleasePending = 0;
}

void CFourPointEnvelope::clear() noexcept
{
    output.clear();
    state = kIdle;
    sampleCounter = 0;
}

void CFourPointEnvelope::startRelease() noexcept
{
    state = kReleasing;
    releaseUp = levels[4] > value ? 1 : 0;
}

void CFourPointEnvelope::jumpTo(int newState, float newValue) noexcept
{
    state = newState;
    value = newValue;
    smoothing = 1;
}

// Loop rule at the end of the third forward segment (value L3).
void CFourPointEnvelope::endOfSegment3() noexcept
{
    static constexpr int kNext[7] = {kHoldL3, kSegment1, kSegment2, kSegment3,
                                     kBack3,  kBack3,    kBack3};
    const int endCount = repeatCount == 0 ? -1 : repeatCount;
    if (loopMode > 3 || loopCounter != endCount)
    {
        const int next = kNext[loopMode];
        if (next <= kSegment3)
            jumpTo(next, levels[next]);
        else
            state = next;
        ++loopCounter;
    }
    else
    {
        state = kHoldL3;
    }
}

void CFourPointEnvelope::run() noexcept
{
    alignas(16) float scratch[kBlockSize];
    float* out = output.writable(scratch);

    if (gateSource != nullptr)
    {
        const float* g = gateSource->read();
        for (int i = 0; i < 4; ++i)
        {
            int newGate = gate;
            if (g[i] > 0.4f)
                newGate = 1;
            else if (g[i] < 0.1f)
                newGate = 0;
            if (newGate == gate)
                continue;
            if (newGate == 1)
            {
                state = kSegment1;
                value = levels[0];
                smoothing = 1;
                loopCounter = 0;
                sampleCounter = 0;
            }
            else if (holdSwitch != 0)
            {
                holdReleasePending = 1;
            }
            else
            {
                startRelease();
            }
            gate = newGate;
        }
    }

    float product = 1.0f;
    float additive = 0.0f;
    for (int r = 0; r < routes.count; ++r)
    {
        const Route& route = routes.routes[r];
        const ModuleOutput* src = route.source;
        const float x = src != nullptr ? src->first() : 0.0f;
        if (src != nullptr && src->subKind == 1)
            additive += route.amount * (src->rangeHigh - src->rangeLow) * (x - src->rangeLow) *
                        kAdditiveScale;
        else
            product *= x * route.amount;
    }
    const float scale = product * (additive + amount);

    if (state == kIdle || state == kIdleCleared)
    {
        if (refresh != 0)
        {
            refresh = 0;
            value = 0.0f;
            std::fill(out, out + kBlockSize, scale * levels[4]);
        }
        return;
    }

    // Holding a point after the smoothing has settled: every sample of the block is the
    // point's level, as the loop below would write it.
    if (smoothing == 0 &&
        (state == kHoldL0 || state == kHoldL1 || state == kHoldL2 || state == kHoldL3))
    {
        const int point =
            state == kHoldL0 ? 0 : (state == kHoldL1 ? 1 : (state == kHoldL2 ? 2 : 3));
        value = levels[point];
        smoothed = value;
        std::fill(out, out + kBlockSize, scale * smoothed);
        smoothed = flushTiny(smoothed);
        value = flushTiny(value);
        refresh = 1;
        return;
    }

    for (int i = 0; i < kBlockSize; ++i)
    {
        switch (state)
        {
        case kSegment1:
        case kSegment2:
        case kSegment3:
        {
            const int k = state + 1;
            value += slopes[k];
            if (sampleCounter++ > counts[k])
            {
                sampleCounter = 0;
                value = levels[k];
                if (state == kSegment3)
                    endOfSegment3();
                else
                    state = state + 1;
            }
            break;
        }
        case kBack3:
        case kBack2:
        case kBack1:
        {
            const int k = kBack3 - state + 3; // kBack3, kBack2, kBack1 run segments 3, 2, 1
            value -= slopes[k];
            if (sampleCounter++ > counts[k])
            {
                sampleCounter = 0;
                const int endCount = repeatCount == 0 ? -1 : repeatCount;
                const bool lastPass = loopCounter == endCount + 1;
                value = levels[k - 1];
                if (state == kBack3)
                {
                    if (loopMode == 6)
                        state = lastPass ? kHoldL2 : kSegment3;
                    else
                        state = kBack2;
                }
                else if (state == kBack2)
                {
                    if (loopMode == 5)
                        state = lastPass ? kHoldL1 : kSegment2;
                    else
                        state = kBack1;
                }
                else
                {
                    state = lastPass ? kHoldL0 : kSegment1;
                }
            }
            break;
        }
        case kHoldL3:
            value = levels[3];
            break;
        case kHoldL0:
            value = levels[0];
            break;
        case kHoldL1:
            value = levels[1];
            break;
        case kHoldL2:
            value = levels[2];
            break;
        case kReleasing:
        {
            const float target = levels[4];
            value += (target - value) * (footSwitch != 0 ? altReleaseRate : releaseRate);
            if (releaseUp != 0 ? value > target - threshold : value < target + threshold)
                state = kIdle;
            break;
        }
        default: // idle
            value = levels[4];
            break;
        }

        if (smoothing != 0)
        {
            smoothed += (value - smoothed) * smoothCoef;
            if (std::fabs(value - smoothed) < kJumpSettled)
                smoothing = 0;
        }
        else
        {
            smoothed = value;
        }
        out[i] = scale * smoothed;
    }
    smoothed = flushTiny(smoothed);
    value = flushTiny(value);
    refresh = 1;
}
} // namespace dovrel
