/*
 * Draws linear segments between stored levels by adding a slope per sample, and leaves them for a
 * held point, a loop or an exponential release. The setters refresh sample counts and slopes
 * through updateRate; run turns gate edges into state changes, reads the routes once per block for
 * a common output factor, then walks the states until the block is full. Two values travel
 * together: the raw value, which may jump, and the smoothed one, which is what gets written and
 * closes the gap after a jump. Between blocks both persist, with the state, the sample counter and
 * the loop counter.
 */
#include "engines/dovrel/synth/CFourPointEnvelope.h"
#include "engines/shared/VectorClones.h"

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
    // Has to come after the times, levels and rate pointer are set, because all counts, slopes and
    // rates are derived from them.
    updateRate();
    forgetPort(output);
    output.kind = kOutputControl;
    gateSource = nullptr;
    routes.clear();
    state = kIdle;
}

void CFourPointEnvelope::updateRate() noexcept
{
    // At 48 samples per ms this is 1 - exp(-32 / 480), about 0.0645, so a jump of 1 comes within
    // kJumpSettled after about 70 samples.
    smoothCoef = 1.0f - std::exp(-32.0f / (kJumpSmoothMs * rates->samplesPerMs));
    for (int k = 1; k <= 3; ++k)
    {
        // At 48 samples per ms, 10 ms from level 0 to 1 give a count of 480 and a slope of 1/480.
        // The count drops any fraction of a sample; the segment's end makes up for it by taking
        // the exact level. The 1 ms minimum in setTime keeps the divisor from zero.
        const float samples = times[k] * rates->samplesPerMs;
        counts[k] = static_cast<int>(samples);
        slopes[k] = (levels[k] - levels[k - 1]) / samples;
    }
    // For 10 ms at 48 samples per ms the rate is 0.00208 x 6.464, about 0.0135. A distance of 1
    // shrinks to the threshold of 0.001 in about 510 samples, or 10.6 ms.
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
    // A level can end one segment and begin the next, so every slope is derived again. A segment
    // under way goes on from its current value with the new slope and meets the new level at its
    // end.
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
    // Only a key that came up during the hold has a release waiting; without one, switching the
    // hold off changes nothing in the sound.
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
        // Reached when the output has no user but its block was written. The state tells the voice
        // that this envelope no longer sounds.
        output.clearIfDirty();
        state = kIdleCleared;
    }
    return state;
}

void CFourPointEnvelope::forceIdle() noexcept
{
    state = kIdle;
    // Without this, switching the hold off later would start a release from an envelope that has
    // already been silenced.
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
    // The direction is fixed once, at the start, because the release level may lie above the
    // current value and the end test has to know from which side the value arrives.
    releaseUp = levels[4] > value ? 1 : 0;
}

// Moves the raw value only. The smoothed value stays where it was, and run closes the distance
// sample by sample while smoothing is set.
void CFourPointEnvelope::jumpTo(int newState, float newValue) noexcept
{
    state = newState;
    value = newValue;
    smoothing = 1;
}

// Loop rule at the end of the third forward segment (value L3).
void CFourPointEnvelope::endOfSegment3() noexcept
{
    // Indexed by loop mode: 0 holds L3, 1 to 3 restart at that segment, and 4 to 6 turn round and
    // run segment 3 backwards.
    static constexpr int kNext[7] = {kHoldL3, kSegment1, kSegment2, kSegment3,
                                     kBack3,  kBack3,    kBack3};
    // The loop counter starts at 0 and counts up, so -1 is never met and the loop is endless. With
    // a repeat count of 2, modes 1 to 3 restart at counter 0 and 1 and hold at 2, which makes
    // three passes.
    const int endCount = repeatCount == 0 ? -1 : repeatCount;
    if (loopMode > 3 || loopCounter != endCount)
    {
        const int next = kNext[loopMode];
        // A forward segment's state number is also the index of the level it starts from, so
        // segment 2 (state 1) restarts at L1. Running backwards starts from L3, where the value
        // already is, and needs no jump.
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

WAVORIUM_AVX2_CLONES void CFourPointEnvelope::run() noexcept
{
    alignas(16) float scratch[kBlockSize];
    float* out = output.writable(scratch);

    if (gateSource != nullptr)
    {
        const float* g = gateSource->read();
        for (int i = 0; i < 4; ++i)
        {
            // A gate between 0.1 and 0.4 keeps its last value, so only a clear rise or fall counts
            // as an edge.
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
                // The value starts at L0 even if the last note still sounds; the smoothing lets
                // the output glide there from its current height.
                value = levels[0];
                smoothing = 1;
                loopCounter = 0;
                sampleCounter = 0;
            }
            else if (holdSwitch != 0)
            {
                // The gate is recorded as down, but the state runs on, loops included, until
                // setHold(0) starts the release.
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
        // Sources of subkind 1 add to the amount, measured from the bottom of their range; others
        // multiply. A route without a source counts as 0 in the product and so brings the output
        // to zero.
        if (src != nullptr && src->subKind == 1)
            additive += route.amount * (src->rangeHigh - src->rangeLow) * (x - src->rangeLow) *
                        kAdditiveScale;
        else
            product *= x * route.amount;
    }
    // With amount 1, a multiplying source at 0.8 with route amount 1, and an adding source at 0.5
    // in a range of 0 to 1 with route amount 0.1, this gives 0.8 x (0.175 + 1) = 0.94.
    const float scale = product * (additive + amount);

    if (state == kIdle || state == kIdleCleared)
    {
        // An idle envelope writes its release level once and then leaves the block alone, until
        // setLevel on L4 or acquireOutput asks for it again.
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

    // The running values in locals, which the output block cannot alias; the loop rule at
    // the end of the third segment reads and sets them through the members.
    int st = state;
    float v = value;
    float sm = smoothed;
    int smoothOn = smoothing;
    int counter = sampleCounter;
    const float coef = smoothCoef;
    const auto emit = [&](int i) noexcept
    {
        if (smoothOn != 0)
        {
            sm += (v - sm) * coef;
            if (std::fabs(v - sm) < kJumpSettled)
                smoothOn = 0;
        }
        else
        {
            sm = v;
        }
        out[i] = scale * sm;
    };
    int i = 0;
    while (i < kBlockSize)
    {
        if (st <= kSegment3 || (st >= kBack3 && st <= kBack1))
        {
            const bool forward = st <= kSegment3;
            // kSegment1..3 run segments 1..3; kBack3, kBack2, kBack1 run 3, 2, 1 backwards.
            const int k = forward ? st + 1 : kBack3 - st + 3;
            const float slope = slopes[k];
            const int count = counts[k];
            // The samples before the one that ends the segment, in a run of their own.
            const int plain = std::clamp(count - counter + 1, 0, kBlockSize - i);
            counter += plain;
            const int stop = i + plain;
            // While a jump is smoothed sample by sample; once it has settled, the smoothed
            // value is the value itself, and the run needs no test.
            if (forward)
            {
                for (; i < stop && smoothOn != 0; ++i)
                {
                    v += slope;
                    emit(i);
                }
                if (i < stop)
                {
#pragma GCC unroll 4
                    for (; i < stop; ++i)
                    {
                        v += slope;
                        out[i] = scale * v;
                    }
                    // The fast run bypasses the smoother. Bringing it up to date here lets a jump
                    // right after this run start from the last height written.
                    sm = v;
                }
            }
            else
            {
                for (; i < stop && smoothOn != 0; ++i)
                {
                    v -= slope;
                    emit(i);
                }
                if (i < stop)
                {
#pragma GCC unroll 4
                    for (; i < stop; ++i)
                    {
                        v -= slope;
                        out[i] = scale * v;
                    }
                    sm = v;
                }
            }
            if (i == kBlockSize)
                break;
            v = forward ? v + slope : v - slope;
            counter = 0;
            if (forward)
            {
                // Taking the level itself removes what rounding and the truncated count have added
                // up, so errors do not grow from loop to loop.
                v = levels[k];
                if (st == kSegment3)
                {
                    state = st;
                    value = v;
                    smoothing = smoothOn;
                    endOfSegment3();
                    st = state;
                    v = value;
                    smoothOn = smoothing;
                }
                else
                {
                    st = st + 1;
                }
            }
            else
            {
                const int endCount = repeatCount == 0 ? -1 : repeatCount;
                // The counter was raised at the end of segment 3, hence the + 1: with a repeat
                // count of 2 the envelope turns forward at 1 and 2 and holds at 3. In an endless
                // loop this compares with 0, which the counter has already left.
                const bool lastPass = loopCounter == endCount + 1;
                v = levels[k - 1];
                if (st == kBack3)
                {
                    // Mode 6 swings between L2 and L3, mode 5 between L1 and L3, and mode 4 goes
                    // all the way back to L0. The last pass holds the lower turning point.
                    if (loopMode == 6)
                        st = lastPass ? kHoldL2 : kSegment3;
                    else
                        st = kBack2;
                }
                else if (st == kBack2)
                {
                    if (loopMode == 5)
                        st = lastPass ? kHoldL1 : kSegment2;
                    else
                        st = kBack1;
                }
                else
                {
                    st = lastPass ? kHoldL0 : kSegment1;
                }
            }
            emit(i);
            ++i;
        }
        else if (st == kReleasing)
        {
            const float target = levels[4];
            // Chosen anew for each block, so the foot switch also changes the speed of a release
            // already under way.
            const float rate = footSwitch != 0 ? altReleaseRate : releaseRate;
            for (; i < kBlockSize && st == kReleasing; ++i)
            {
                v += (target - v) * rate;
                // Once within the threshold of L4 the state turns idle, the loop stops, and the
                // branch below fills the rest of the block with L4.
                if (releaseUp != 0 ? v > target - threshold : v < target + threshold)
                    st = kIdle;
                emit(i);
            }
        }
        else
        {
            // A held point or idle: its level for the rest of the block.
            const float level = st == kHoldL3   ? levels[3]
                                : st == kHoldL0 ? levels[0]
                                : st == kHoldL1 ? levels[1]
                                : st == kHoldL2 ? levels[2]
                                                : levels[4];
            // A jump may still be settling when the point is reached, so the smoother goes on
            // toward the level before the plain fill takes over.
            for (; i < kBlockSize && smoothOn != 0; ++i)
            {
                v = level;
                emit(i);
            }
            if (i < kBlockSize)
            {
                v = level;
                sm = v;
                std::fill(out + i, out + kBlockSize, scale * sm);
                i = kBlockSize;
            }
        }
    }
    state = st;
    value = v;
    smoothed = sm;
    smoothing = smoothOn;
    sampleCounter = counter;
    smoothed = flushTiny(smoothed);
    value = flushTiny(value);
    // Set after every sounding block, so that the first idle run after a release writes the steady
    // release level over the tail left in the block.
    refresh = 1;
}
} // namespace dovrel
