/*
 * Renders one envelope curve per slot into a block buffer that other modules read as a modulation
 * source. For each block, process() turns gate changes into stages, updateTargets() works out
 * levels and coefficients from the settings plus modulation, and renderSlot() runs the stages
 * sample by sample. Settings, gates and releases only change slot fields, so they are heard from
 * the next process() call. prepare() must succeed before anything is rendered, and rendering runs
 * only while at least one retain() is outstanding.
 */
#include "engines/hl70/synth/hl70Envelope.h"
#include "engines/shared/VectorClones.h"

#include <cmath>
#include <new>

namespace hl70
{

namespace
{
// An absolute level distance, not scaled by the attack level, at which a moving stage counts as
// arrived.
constexpr float kStopThreshold = 0.001f;
// An exponential approach never quite reaches its aim, so each moving stage aims past its end
// level and is cut off there.
constexpr float kAttackOvershoot = 1.05f;
constexpr float kUndershoot = 0.2f;
constexpr float kQuickReleaseMs = 10.0f;
constexpr float kShortestRelease = 4.0f; // ms: shorter release times act as this
constexpr float kModulationMs = 500.0f;  // ms per unit of a time input
} // namespace

int hl70Envelope::prepare(int block, int envelopeKind, int history)
{
    freeBuffers();
    blockSize = block;
    historyLength = history;
    kind = envelopeKind;
    pool =
        own(poolStorage, new (std::nothrow) float[static_cast<size_t>(kSlots * (history + block))]);
    if (pool == nullptr)
        return 1;
    // Resetting the slots also drops their settings, gates and modulation connections, so these
    // must be made again after prepare().
    for (int i = 0; i < kSlots; ++i)
        slots[i] = Slot();
    SlotBuffer buffers[kSlots];
    layOutSlotBuffers(buffers, kSlots, pool, history, block, ModSource::kControlRate);
    for (int i = 0; i < kSlots; ++i)
        slots[i].out = buffers[i];
    samplesPerMs = 44.1f;
    rate = 44100.0f;
    inverseRate = 1.0f / rate;
    sustainFlag = false;
    active = false;
    clearPending = false;
    users = 0;
    sustainMs = 0.0f;
    // Must follow the samplesPerMs assignment, which coefficient() reads.
    quickCoefficient = coefficient(kQuickReleaseMs);
    return 0;
}

void hl70Envelope::freeBuffers() noexcept
{
    poolStorage.reset(), pool = nullptr;
    for (Slot& s : slots)
        s.out = SlotBuffer();
}

void hl70Envelope::setSampleRate(float newRate) noexcept
{
    const bool changed = newRate != rate;
    rate = newRate;
    samplesPerMs = newRate * 0.001f;
    inverseRate = 1.0f / newRate;
    quickCoefficient = coefficient(kQuickReleaseMs);
    // The base coefficients hold the times in samples of the rate they were set at: a slot
    // set before the change keeps its times in milliseconds only when they are made again.
    if (changed)
        for (Slot& s : slots)
            if (s.configured)
                computeBaseCoefficients(s);
}

float hl70Envelope::coefficient(float ms) const noexcept
{
    // The time is a time constant: after ms milliseconds about 63 percent of the distance is
    // covered. For 10 ms at 44100 Hz that is 441 samples and a coefficient of about 0.00227. A
    // time of 0 gives 1, a jump in one sample.
    return 1.0f - std::exp(-1.0f / (ms * samplesPerMs));
}

void hl70Envelope::computeReleaseCoefficients(Slot& s) noexcept
{
    const float t = s.releaseMs < kShortestRelease ? kShortestRelease : s.releaseMs;
    // Half the release time serves as the time constant. With 100 ms, a fall from 1 to 0 at attack
    // level 1 takes ln(1.2 / 0.201), about 1.79 constants of 50 ms, or 89 ms.
    s.baseReleaseCoefficient = coefficient(t * 0.5f);
    s.extendedReleaseCoefficient = coefficient((sustainMs + t) * 0.5f);
}

void hl70Envelope::setSlot(int slot, float attackMs, float decayMs, float releaseMs,
                           float initialLevel, float attackLevel, float sustainLevel) noexcept
{
    Slot& s = slots[clampSlot(slot)];
    s.sustainLevel = sustainLevel;
    s.baseInitial = initialLevel;
    s.baseAttack = attackLevel;
    s.attackMs = attackMs;
    s.decayMs = decayMs;
    s.releaseMs = releaseMs;
    s.configured = true;
    // Stage and level are left alone, so a sounding slot carries on from where it is with the new
    // values.
    computeBaseCoefficients(s);
}

void hl70Envelope::computeBaseCoefficients(Slot& s) noexcept
{
    // Below 1 ms a kVca envelope still ramps with a 1 ms constant, while other kinds get
    // coefficient 1 and reach the attack level in one sample.
    if (s.attackMs < 1.0f)
        s.baseAttackCoefficient = kind == kVca ? coefficient(1.0f) : 1.0f;
    else
        s.baseAttackCoefficient = coefficient(s.attackMs);
    s.baseDecayCoefficient = coefficient(s.decayMs < 1.0f ? 1.0f : s.decayMs);
    computeReleaseCoefficients(s);
}

void hl70Envelope::setSustainTime(float ms) noexcept
{
    sustainMs = ms;
    for (Slot& s : slots)
        computeReleaseCoefficients(s);
}

void hl70Envelope::setIdle(int slot) noexcept
{
    slots[clampSlot(slot)].stage = kIdle;
}

int hl70Envelope::release(int slot) noexcept
{
    // A negative slot releases slot 0 only; the return value is the slot that was actually
    // released.
    if (slot < 0)
    {
        slots[0].stage = kRelease;
        return 0;
    }
    const int s = clampSlot(slot);
    slots[s].stage = kRelease;
    return s;
}

void hl70Envelope::hurryRelease(int slot) noexcept
{
    Slot& s = slots[clampSlot(slot)];
    // Only a slot already in release is hurried; held notes keep their stage. The level continues
    // from its present value with the 10 ms constant.
    if (s.stage == kRelease)
        s.stage = kQuickRelease;
}

int hl70Envelope::getState(int slot) const noexcept
{
    return active ? slots[clampSlot(slot)].stage : kIdle;
}

void hl70Envelope::setSource(int slot, const ModSource* source) noexcept
{
    slots[clampSlot(slot)].gate = source;
}

int hl70Envelope::addModulation(int slot, const ModSource* source, int number,
                                int inputKind) noexcept
{
    if (inputKind < 2 || inputKind > 6)
        return 1;
    // Kinds 2 to 6 map to inputs 0 to 4: initial level, attack level, attack time, decay time and
    // release time.
    return slots[clampSlot(slot)].modulation[inputKind - 2].connect(source, number);
}

void hl70Envelope::removeModulation(int slot, int inputKind, int number) noexcept
{
    if (inputKind < 2 || inputKind > 6)
        return;
    slots[clampSlot(slot)].modulation[inputKind - 2].disconnect(number);
}

ModSource* hl70Envelope::retain(int slot) noexcept
{
    ++users;
    active = true;
    // Arms the single clearing pass that process() makes once the last user has gone.
    clearPending = true;
    return &slots[clampSlot(slot)].out.source;
}

void hl70Envelope::unretain() noexcept
{
    if (users > 0)
        --users;
    if (users == 0)
        active = false;
}

void hl70Envelope::updateTargets(Slot& s) noexcept
{
    const SummingInput* m = s.modulation;
    const float s2 = m[0].sum();
    // Level modulation is exponential, 1.2 decades per unit: a sum of 0.5 multiplies the level by
    // about 3.98. A base level of 0 stays 0 whatever the sum.
    s.initialInUse = s2 != 0.0f ? s.baseInitial * std::pow(10.0f, 1.2f * s2) : s.baseInitial;
    // A held or resting stage writes one level: the moving stages' targets and times are
    // worked out again before any of them runs, so these stages need none of them.
    if (s.stage == kSustain || s.stage == kFinished || s.stage == kIdle)
        return;
    const float s3 = m[1].sum();
    s.attackInUse = s3 != 0.0f ? s.baseAttack * std::pow(10.0f, 1.2f * s3) : s.baseAttack;

    // Here slowest is the smallest time in ms still converted, and lowest is a coefficient, not a
    // time. An attack of 20 ms with a sum of 0.1 becomes 70 ms; with -0.1 it would be -30 ms, so
    // the fixed value is used instead.
    const auto timeCoefficient =
        [this](float base, float sum, float fallback, float slowest, float lowest) noexcept
    {
        if (sum == 0.0f)
            return fallback;
        const float t = sum * kModulationMs + base;
        if (t >= slowest)
            return coefficient(t);
        return kind == kVca ? coefficient(1.0f) : lowest;
    };
    s.attackCoefficient =
        timeCoefficient(s.attackMs, m[2].sum(), s.baseAttackCoefficient, 0.01f, 0.01f);
    s.decayCoefficient =
        timeCoefficient(s.decayMs, m[3].sum(), s.baseDecayCoefficient, 0.01f, 0.01f);
    // The flag is read for every block, so changing it during a release alters the speed from the
    // next block on.
    const float releaseBase = s.releaseMs + (sustainFlag ? sustainMs : 0.0f);
    const float releaseFallback =
        sustainFlag ? s.extendedReleaseCoefficient : s.baseReleaseCoefficient;
    s.releaseCoefficient = timeCoefficient(releaseBase, m[4].sum(), releaseFallback, 1.0f, 1.0f);
}

WAVORIUM_AVX2_CLONES void hl70Envelope::renderSlot(Slot& s) noexcept
{
    float* out = s.out.block();
    if (s.stage == kIdle)
    {
        if (s.level != s.initialInUse)
        {
            s.level = s.initialInUse;
            s.out.fill(s.level);
        }
        return;
    }
    s.out.keepHistory();
    // The sample before the block exists only when history was allocated, hence the length test.
    if (historyLength > 0 && std::fabs(out[-1]) < 1e-20f)
        out[-1] = 0.0f;
    float level = s.level;
    // Clears values too small for a normal float, which can be slow to compute with. The
    // comparison relies on the numeric order of the stages.
    if ((s.stage >= kDecay) && std::fabs(level) < 1e-38f)
        level = 0.0f;
    const float attackLevel = s.attackInUse;
    const float initial = s.initialInUse;
    int k = 0;
    // Held stages write one level over the block.
    if (s.stage == kSustain || s.stage == kFinished)
    {
        level = s.stage == kSustain ? s.sustainLevel : initial;
        for (; k < blockSize; ++k)
            out[k] = level;
        s.level = level;
        return;
    }
    // The attack starts from the present level, so a retriggered note does not drop first. A slot
    // resting exactly at its initial level holds it for this whole block and begins to rise in the
    // next one.
    if (s.stage == kTriggered)
    {
        s.stage = kAttack;
        if (level == initial)
        {
            for (; k < blockSize; ++k)
                out[k] = level;
        }
    }
    // Each stage runs in its own loop on copies of its constants: the output is a float
    // array like the slot's fields, so the compiler would otherwise reload them every sample.
    const int n = blockSize;
    int stage = s.stage;
    const float sustainLevel = s.sustainLevel;
    // A moving stage: the approach toward `aim` until `ended`, then the next stage at its
    // level. Unrolled: the loop's own counting costs a quarter.
    const auto approach = [&](float c, float aim, auto ended, int next, float nextLevel) noexcept
    {
#pragma GCC unroll 4
        for (; k < n; ++k)
        {
            level += c * (aim - level);
            if (ended(level))
            {
                stage = next;
                level = nextLevel;
                // The sample that crosses the limit is replaced by the exact end level, and
                // advancing k lets the next stage continue within the same block.
                out[k++] = level;
                return;
            }
            out[k] = level;
        }
    };
    const auto hold = [&](float held) noexcept
    {
        level = held;
        for (; k < n; ++k)
            out[k] = level;
    };
    while (k < n)
    {
        switch (stage)
        {
        case kAttack:
        {
            // At attack level 1 the curve aims at 1.05 and stops above 0.999. From 0 that takes
            // ln(1.05 / 0.051), about 3.02 time constants, so an attackMs of 10 lasts about 30 ms.
            const float stop = attackLevel - kStopThreshold;
            approach(
                s.attackCoefficient, kAttackOvershoot * attackLevel,
                [stop](float x) { return x > stop; }, kDecay, attackLevel);
            break;
        }
        case kDecay:
        {
            // With sustain 0.5 and attack level 1 the aim is 0.3 and the stop 0.501. If sustain
            // lies above the attack level, the first sample already ends the stage and jumps to
            // sustain.
            const float stop = sustainLevel + kStopThreshold;
            approach(
                s.decayCoefficient, sustainLevel - kUndershoot * attackLevel,
                [stop](float x) { return x < stop; }, kSustain, sustainLevel);
            break;
        }
        case kSustain:
            hold(sustainLevel);
            break;
        case kQuickRelease:
        case kRelease:
        {
            // A level already at or below the initial level finishes on the first sample.
            const float stop = initial + kStopThreshold;
            approach(
                stage == kQuickRelease ? quickCoefficient : s.releaseCoefficient,
                initial - kUndershoot * attackLevel, [stop](float x) { return x < stop; },
                kFinished, initial);
            break;
        }
        default: // finished
            hold(initial);
            break;
        }
    }
    s.stage = stage;
    s.level = level;
}

void hl70Envelope::process() noexcept
{
    if (!active)
    {
        // Runs once after the last unretain(), so readers find silence instead of the last block.
        if (clearPending)
        {
            clearPending = false;
            for (Slot& s : slots)
            {
                if (s.out.storage != nullptr)
                    s.out.zero();
                s.stage = kIdle;
                s.level = 0.0f;
            }
        }
        return;
    }
    if (pool == nullptr)
        return;
    for (Slot& s : slots)
    {
        if (s.gate != nullptr && s.gate->kind == ModSource::kTrigger)
        {
            // A gate record takes precedence; without one the source's value counts as on from 0.5
            // upward.
            const int on =
                s.gate->gate != nullptr ? s.gate->gate->on : (s.gate->value() >= 0.5f ? 1 : 0);
            const int retrigger = s.gate->gate != nullptr ? s.gate->gate->retrigger : 0;
            // Only a change of gate or a retrigger of 1 sets the stage, so a steady gate does not
            // restart the attack or undo a quick release.
            if (on != s.lastGate || retrigger == 1)
                s.stage = on == 1 ? kTriggered : kRelease;
            s.lastGate = on;
        }
        // A resting slot without level modulation, already at its level, has nothing to do:
        // what the two calls would give it, in short.
        if (s.stage == kIdle && s.modulation[0].connected == 0 && s.level == s.baseInitial)
        {
            s.initialInUse = s.baseInitial;
            continue;
        }
        // Must come after the gate handling: updateTargets() skips the attack, decay and release
        // values for resting stages, and a slot triggered just now needs them in this block.
        updateTargets(s);
        renderSlot(s);
    }
}
} // namespace hl70
