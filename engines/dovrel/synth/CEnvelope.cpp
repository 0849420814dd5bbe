/*
 * Renders an attack-decay-sustain-release curve block by block, stepping a one-pole filter toward
 * a target chosen by the current state. The setters turn times into coefficients; run scans the
 * gate block, which moves the state, then combines the coefficients with the route sums once per
 * block and lets the state machine fill the samples. State, level and latched hold carry over from
 * block to block, so a segment may span many blocks and a block may hold several segments. init
 * resets times, wiring constants, routes and output port alike, so all other set-up has to follow
 * it.
 */
#include "engines/dovrel/synth/CEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dovrel
{

namespace
{
constexpr double kAttackLevelFloor = 1e-20; // levels flushed at the start of attack and decay
constexpr double kTinyLevel = 1e-38;        // levels flushed at the start of other segments
constexpr float kMinAttackMs = 0.1f;
constexpr float kMinDecayMs = 0.1f;
constexpr float kMinReleaseMs = 0.45f;
constexpr float kMinModulatedAttackMs = 0.3f;
// The short release lasts a tenth of the decay time within these bounds: a 200 ms decay gives 20
// ms, one under 35 ms gives 3.5 ms and one over 500 ms gives 50 ms.
constexpr float kShortReleaseMinMs = 3.5f;
constexpr float kShortReleaseMaxMs = 50.0f;
constexpr float kFixedReleaseInitMs = 20.0f;
constexpr float kFixedReleaseRateMs = 10.0f;
constexpr float kSustainGlideMs = 2.0f;

// A one-pole nears zero without settling on it. Turning the residue into an exact zero keeps the
// arithmetic away from vanishing values and lets kAttackStart compare the level with the floor for
// equality.
void flushLevel(double& level, double limit) noexcept
{
    if (level < limit && level > -limit)
        level = 0.0;
}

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

CEnvelope::CEnvelope() noexcept
{
    output.kind = kOutputControl;
    output.subKind = 0;
    output.rangeLow = 0.0f;
    output.rangeHigh = 1.0f;
}

// The share of the remaining distance covered per sample when ms is the time constant. At 48
// samples per ms and 1 ms it is 1 - exp(-1/48), about 0.0206. The time must be above zero, which
// the minimum in each setter ensures.
float CEnvelope::coefficientFor(float ms) const noexcept
{
    return 1.0f - std::exp(-1.0f / (rates->samplesPerMs * ms));
}

void CEnvelope::init(BlockPool* newPool, const DovrelRate* engineRate) noexcept
{
    pool = newPool;
    // Set before the first coefficientFor call below, which reads the samples per millisecond
    // through this pointer.
    rates = engineRate;
    gate = 0;
    gateOffFlag = 1;
    resetRequest = 0;
    rendered = 0;
    level = 0.0;
    sustainSmooth = coefficientFor(kSustainGlideMs);
    sustainLevel = 0.0f;
    outputScale = 1.0f;
    floorLevel = 0.0f;
    overshootFactor = 1.0f;
    sustainSetting = 0.0f;
    attackMs = decayMs = releaseMs = 1.0f;
    // A coefficient of 1 covers the whole distance in one sample, so a segment completes at once
    // until a setter or updateRate puts in a real time.
    attackBase = decayBase = releaseCoef = 1.0f;
    attackCoef = decayCoef = releaseCoefNow = 1.0f;
    shortReleaseCoef =
        coefficientFor(std::clamp(decayMs * 0.1f, kShortReleaseMinMs, kShortReleaseMaxMs));
    fixedReleaseCoef = coefficientFor(kFixedReleaseInitMs);
    threshold = 0.001f;
    // The wiring constants go back to these values at every start, so the wiring has to set its
    // own after init, not before.
    attackMultiplier = 1.05f;
    overshootAmount = 0.2f;
    releaseSwitch = 1;
    footSwitch = 0;
    runFlag = 0;
    wasRunning = 0;
    analogMode = 0;
    hold = 0;
    latchedHold = 0;
    state = kOff;
    forgetPort(output);
    output.kind = kOutputControl;
    gateSource = nullptr;
    for (auto& list : lists)
        list.clear();
}

// The stored times already respect the setters' minimums, so none is applied again. The
// coefficients in use for attack, decay and release are left alone, because run picks them afresh
// for each sounding block.
void CEnvelope::updateRate() noexcept
{
    sustainSmooth = coefficientFor(kSustainGlideMs);
    attackBase = coefficientFor(attackMs);
    decayBase = coefficientFor(decayMs);
    releaseCoef = coefficientFor(releaseMs);
    shortReleaseCoef =
        coefficientFor(std::clamp(decayMs * 0.1f, kShortReleaseMinMs, kShortReleaseMaxMs));
    fixedReleaseCoef = coefficientFor(kFixedReleaseRateMs);
}

void CEnvelope::setAttack(float ms) noexcept
{
    attackMs = std::max(ms, kMinAttackMs);
    attackBase = coefficientFor(attackMs);
}

void CEnvelope::setDecay(float ms) noexcept
{
    decayMs = std::max(ms, kMinDecayMs);
    decayBase = coefficientFor(decayMs);
    shortReleaseCoef =
        coefficientFor(std::clamp(decayMs * 0.1f, kShortReleaseMinMs, kShortReleaseMaxMs));
}

void CEnvelope::setRelease(float ms) noexcept
{
    releaseMs = std::max(ms, kMinReleaseMs);
    releaseCoef = coefficientFor(releaseMs);
}

void CEnvelope::setHold(int on) noexcept
{
    hold = on;
    // A hold that comes while the key is still down holds that note too, as a sustain pedal
    // pressed after the keys does; one that ends while the key is down leaves the note at
    // its sustain rather than releasing a key still held.
    if (on != 0 && gate != 0 && state != kOff && state != kOffCleared)
        latchedHold = 1;
    if (on == 0)
    {
        // With the key up the note rests in kRelease at its sustain level, and dropping the latch
        // is enough: the next run takes the real release branch for the same state.
        latchedHold = 0;
        if (gate != 0 && state == kRelease)
            state = kSustain;
    }
}

ModuleOutput* CEnvelope::acquireOutput() noexcept
{
    output.acquire(pool, true); // an envelope that has not started reads as its floor
    runFlag = 1;
    wasRunning = 1;
    return &output;
}

void CEnvelope::releaseOutput() noexcept
{
    // The run flag falls only when release returns true. wasRunning stays set, so the next
    // runOrClear clears the block once and reports kOffCleared.
    if (output.release(pool))
        runFlag = 0;
}

int CEnvelope::addRoute(int list, int key, ModuleOutput* source, float amount) noexcept
{
    if (list < 0 || list >= kListCount)
        return 1;
    auto& l = lists[list];
    const int slot = l.count;
    const int full = l.add(key, source);
    l.routes[slot].amount = amount;
    return full;
}

void CEnvelope::removeRoute(int list, int key) noexcept
{
    if (list >= 0 && list < kListCount)
        lists[list].remove(key);
}

void CEnvelope::setRouteAmount(int list, int key, float amount) noexcept
{
    if (list >= 0 && list < kListCount)
        lists[list].setAmountAll(key, amount);
}

// Sums the first sample of each connected source times its amount. An empty list, or one without
// sources, gives 0, which run takes as no modulation.
float CEnvelope::routeSum(int list) const noexcept
{
    const auto& l = lists[list];
    float s = 0.0f;
    for (int i = 0; i < l.count; ++i)
    {
        const Route& r = l.routes[i];
        if (r.source != nullptr)
            s += r.source->first() * r.amount;
    }
    return s;
}

int CEnvelope::runOrClear() noexcept
{
    if (runFlag != 0)
    {
        run();
    }
    else if (wasRunning != 0)
    {
        wasRunning = 0;
        output.clear();
        state = kOffCleared;
    }
    return state;
}

void CEnvelope::startAttack() noexcept
{
    state = kAttackStart;
    // The latch is taken anew with each attack, so a note started with hold off does not inherit
    // the latch of the note before it.
    latchedHold = hold;
    // A retrigger while the envelope still sounds peaks higher: from a level of 0.8 the factor is
    // 1 + 0.45 x 0.8 = 1.36. From silence, or in analog mode, it is 1.
    overshootFactor = analogMode != 0 ? 1.0f : 1.0f + 0.45f * static_cast<float>(level);
}

void CEnvelope::run() noexcept
{
    alignas(16) float scratch[kBlockSize];
    float* out = output.writable(scratch);

    // Gate scan over the first four samples, with hysteresis.
    if (gateSource != nullptr)
    {
        const float* g = gateSource->read();
        // Between 0.1 and 0.4 the gate keeps its last value, so a wavering gate does not
        // retrigger. An edge after the fourth sample is noticed at the next run, if the gate still
        // stands there.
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
                // The first rise after a release only arms the envelope; the attack starts
                // when the next run sees the rise again.
                if (gateOffFlag != 0)
                {
                    gateOffFlag = 0;
                    return;
                }
                startAttack();
                gate = 1;
            }
            else
            {
                state = kRelease;
                gateOffFlag = 1;
                gate = 0;
            }
        }
    }

    if (resetRequest != 0)
    {
        // Uses the scale of the last rendered block, since this block's modulation is not yet
        // computed. The state stays as it is, so the running segment continues from the floor in
        // the next block.
        level = static_cast<double>(floorLevel) * outputScale;
        std::fill(out, out + kBlockSize, static_cast<float>(level));
        resetRequest = 0;
        rendered = 0;
        return;
    }

    if (state == kOff || state == kOffCleared)
        return;

    // Modulation, once per block.
    const float sustainSum = routeSum(kSustainList);
    // Modulation is relative to the setting: a setting of 0.6 and a sum of 0.5 give 0.9.
    sustainLevel = sustainSum != 0.0f ? sustainSetting * (1.0f + sustainSum) : sustainSetting;
    // Here the sum adds time: 0.02 on a 5 ms attack gives 25 ms. A negative sum can shorten it
    // only to 0.3 ms, whereas the unmodulated coefficient may go down to 0.1 ms.
    const float attackSum = routeSum(kAttackList);
    if (attackSum != 0.0f)
        attackCoef =
            coefficientFor(std::max(attackSum * 1000.0f + attackMs, kMinModulatedAttackMs));
    else
        attackCoef = attackBase;
    const float decaySum = routeSum(kDecayList);
    if (decaySum != 0.0f)
    {
        // A sum of 0.1 adds 500 ms to the decay; negative sums stop at 1 ms.
        const float t = decaySum * 5000.0f + decayMs;
        decayCoef = coefficientFor(t < 1.0f ? 1.0f : t);
    }
    else
    {
        decayCoef = decayBase;
    }
    const float scaleSum = routeSum(kScaleList);
    outputScale = scaleSum != 0.0f ? 1.0f + scaleSum : 1.0f;
    // In analog mode either switch selects the set release time, otherwise the fixed one. Outside
    // it the foot switch has no say, and the short release derived from the decay stands in when
    // the release switch is off.
    if (analogMode != 0)
        releaseCoefNow = (releaseSwitch != 0 || footSwitch != 0) ? releaseCoef : fixedReleaseCoef;
    else
        releaseCoefNow = releaseSwitch != 0 ? releaseCoef : shortReleaseCoef;

    const double scale = outputScale;
    const double over = overshootFactor;
    const double thr = threshold;
    const double sus = sustainLevel;
    const double overshoot = overshootAmount;
    const double floorScaled = static_cast<double>(floorLevel) * scale;

    int i = 0;
    bool decayFromAttack = false;
    // Each pass either writes samples or changes the state, and i is kept across states, so a new
    // segment starts at the very sample where the last one ended.
    while (i < kBlockSize)
    {
        switch (state)
        {
        case kAttackStart:
            flushLevel(level, kAttackLevelFloor);
            state = kAttack;
            if (floorScaled == level)
            {
                // From silence the attack begins with the next block.
                std::fill(out + i, out + kBlockSize, static_cast<float>(level));
                i = kBlockSize;
            }
            break;

        case kAttack:
        {
            flushLevel(level, kAttackLevelFloor);
            const double target = static_cast<double>(attackMultiplier) * scale * over;
            const double c = attackCoef;
            // With multiplier 1.05, scale 1 and factor 1 the curve aims at 1.05 and ends above
            // 0.999. From zero that takes ln(1.05 / 0.051), about 3 time constants, so a 10 ms
            // attack lasts about 30 ms.
            const double end = scale * over - thr;
            for (; i < kBlockSize; ++i)
            {
                level += c * (target - level);
                if (level > end)
                {
                    state = kDecay;
                    level = over;
                    out[i++] = static_cast<float>(level);
                    decayFromAttack = true;
                    break;
                }
                out[i] = static_cast<float>(level);
            }
            break;
        }

        case kDecay:
        case kRelease:
        {
            // The latch decides what kRelease means: without it the level falls to the floor, with
            // it the code below treats the state like a decay that rests at the sustain.
            if (state == kRelease && latchedHold == 0)
            {
                flushLevel(level, kTinyLevel);
                // With floor 0, overshoot 0.2 and factor 1 the curve aims at -0.2 and ends below
                // 0.001, about 1.8 time constants after leaving a level of 1.
                const double target = floorScaled - overshoot * over;
                const double c = releaseCoefNow;
                for (; i < kBlockSize; ++i)
                {
                    level += c * (target - level);
                    if (level < floorScaled + thr)
                    {
                        state = kOff;
                        break;
                    }
                    out[i] = static_cast<float>(level);
                }
                if (state == kOff)
                {
                    // The release has ended within the threshold of the floor: the block
                    // falls silent and stays so.
                    std::fill(out, out + kBlockSize, 0.0f);
                    level = 0.0;
                    i = kBlockSize;
                }
                break;
            }

            // Decay, or a release held by the keyboard hold, which stays at the sustain.
            flushLevel(level, kAttackLevelFloor);
            const double susEnd = sus * scale + thr;
            const double target =
                decayFromAttack ? sus - overshoot * over : sus * scale - overshoot * over * scale;
            const double c = decayCoef;
            // A latched note goes straight to kRelease, where the latch keeps it at the sustain.
            // The key can then come up without any change, and the note falls only once the latch
            // is gone.
            const int afterDecay = latchedHold != 0 ? kRelease : kSustain;
            // The sustain may have been raised above the level since the last block. The decay has
            // then nothing left to cover and ends at once.
            if (state == kDecay && i == 0 && level < susEnd)
            {
                state = afterDecay;
                level = sus * scale;
                break;
            }
            for (; i < kBlockSize; ++i)
            {
                level += c * (target - level);
                if (level < susEnd)
                {
                    // A held release gets here on every sample at the sustain: the step pulls the
                    // level below the end value and this puts it back, so the output stays
                    // constant.
                    level = sus * scale;
                    if (state == kDecay)
                    {
                        state = afterDecay;
                        out[i++] = static_cast<float>(level);
                        break;
                    }
                }
                out[i] = static_cast<float>(level);
            }
            decayFromAttack = false;
            break;
        }

        case kSustain:
        {
            flushLevel(level, kTinyLevel);
            const double c = sustainSmooth;
            // A step that leaves the level unchanged, to the bit, leaves every step so: the
            // settled sustain fills the block.
            double next = level + c * (sus - level);
            // Flushes the trial step just as the loop below does, so that the comparison judges
            // the step the loop would really take.
            if (sus == 0.0)
                flushLevel(next, kTinyLevel);
            if (std::memcmp(&next, &level, sizeof(double)) == 0)
            {
                std::fill(out + i, out + kBlockSize, static_cast<float>(level));
                i = kBlockSize;
                break;
            }
            for (; i < kBlockSize; ++i)
            {
                level += c * (sus - level);
                if (sus == 0.0)
                    flushLevel(level, kTinyLevel);
                out[i] = static_cast<float>(level);
            }
            break;
        }

        default: // off
            std::fill(out, out + kBlockSize, 0.0f);
            state = kOff;
            level = 0.0;
            i = kBlockSize;
            break;
        }
    }
    rendered = 1;
}
} // namespace dovrel
