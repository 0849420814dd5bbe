/*
 * Computes one envelope block per voice from a gate state and four modulation inputs, writing it
 * into that voice's slice of a single allocation. prepare() has to succeed before an output can be
 * attached, and controlStep() renders only while an output has a user. Each step lets the gate
 * pick the stage, turns settings plus modulation into coefficients and hands the voice to
 * renderVoice(). An attack can pass into a decay inside a block, while a finished release waits
 * for a reset command or a new gate.
 */
#include "engines/solvane/synth/solvContour.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace solvane
{

namespace
{
constexpr float kAttackFloorMs = 0.3f;
constexpr float kDecayFloorMs = 3.5f;
constexpr float kShortReleaseMinMs = 3.5f;
constexpr float kShortReleaseMaxMs = 50.0f;
constexpr float kAttackPerUnitMs = 1000.0f; // attack input: ms per unit of modulation
constexpr float kDecayPerUnitMs = 5000.0f;  // decay input: ms per unit of modulation
constexpr double kRetriggerLift = 0.45;     // peak = 1 + 0.45 x the level at the retrigger
} // namespace

int solvContour::prepare(int count, int blockLength, int history, int unitIndex)
{
    release();
    index = unitIndex;
    voiceCount = std::clamp(count, 1, kVoices);
    block = blockLength;
    historyLength = history;
    overshoot = index == 1 ? 1.5f : 1.05f;
    rate = 44100.0f;
    const int length = historyLength + block;
    storage.reset(new (std::nothrow) float[static_cast<size_t>(length) * kVoices]);
    if (storage == nullptr)
        return 1;
    std::fill(storage.get(), storage.get() + static_cast<size_t>(length) * kVoices, 0.0f);
    for (int v = 0; v < kVoices; ++v)
    {
        voices[v] = Voice();
        SignalBuffer& out = voices[v].output;
        out.controlRate = 0;
        out.sharedByVoices = 0;
        // Each slice starts with its history, and data points just past it so that negative
        // indices reach earlier samples. With history 10 and block 44 a slice is 54 floats: voice
        // 2 starts at 108 and its data at 118.
        out.data =
            storage.get() + static_cast<size_t>(length) * static_cast<size_t>(v) + historyLength;
        out.history = historyLength;
        out.length = block;
        out.kind = SignalBuffer::kOrdinary;
    }
    decaySwitch = 1;
    hold = 0;
    users = 0;
    active = 0;
    wasActive = 0;
    return 0;
}

void solvContour::release() noexcept
{
    storage.reset();
    for (Voice& v : voices)
        v.output.data = nullptr;
}

float solvContour::coefficientFor(float ms) const noexcept
{
    return shared_synth::smoothingCoefficient(ms, rate, 1);
}

// Caches the coefficients controlStep() falls back on when a modulation sum is zero, so it must
// run again after attackMs, decayMs or the rate changes.
void solvContour::setTimes(Voice& v) noexcept
{
    v.attackBase = coefficientFor(std::max(v.attackMs, kAttackFloorMs));
    v.decayBase = coefficientFor(std::max(v.decayMs, kDecayFloorMs));
}

void solvContour::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    for (Voice& v : voices)
    {
        setTimes(v);
        v.shortRelease = coefficientFor(kShortReleaseMinMs);
    }
}

int solvContour::command(int code, const Record& record) noexcept
{
    switch (code)
    {
    case kVoiceCountCommand:
        voiceCount = std::clamp(record.count, 0, kVoices);
        break;
    case kResetCommand:
        voices[clampVoice(record.voice)].stage = kIdle;
        break;
    case kValuesCommand:
    {
        Voice& v = voices[clampVoice(record.voice)];
        v.attackMs = record.values[0];
        v.decayMs = record.values[1];
        v.holdFlag = record.values[2] < 0.0f ? 1 : 0;
        v.sustainBase = record.values[5];
        setTimes(v);
        // The short release is a tenth of the decay, clamped: 200 ms gives 20 ms, 20 ms gives 3.5
        // ms and 1000 ms gives 50 ms.
        v.shortRelease = v.decayMs < kDecayFloorMs
                             ? coefficientFor(kShortReleaseMinMs)
                             : coefficientFor(std::clamp(0.1f * v.decayMs, kShortReleaseMinMs,
                                                         kShortReleaseMaxMs));
        break;
    }
    default:
        break;
    }
    return 0;
}

void solvContour::setDecaySwitch(int value) noexcept
{
    // The core calls this every block, so only a real change may clear the hold flags; otherwise a
    // flag set by the values command would be lost in the next block.
    if (value != decaySwitch)
        for (Voice& v : voices)
            v.holdFlag = 0;
    decaySwitch = value;
}

int solvContour::stage(int voice) const noexcept
{
    return active != 0 ? voices[clampVoice(voice)].stage : kIdle;
}

// The result indexes Voice::inputs, and controlStep() reads those entries by fixed number, so both
// must change together.
int solvContour::groupOf(int input) noexcept
{
    switch (input)
    {
    case kSustainInput:
        return 0;
    case kAttackInput:
        return 1;
    case kDecayInput:
        return 2;
    case kLevelInput:
        return 3;
    default:
        return -1;
    }
}

int solvContour::connectInput(int voice, int input, const SignalBuffer* buffer,
                              int sourceId) noexcept
{
    const int g = groupOf(input);
    if (g < 0 || buffer == nullptr)
        return 1;
    return voices[clampVoice(voice)].inputs[g].add(buffer, sourceId);
}

void solvContour::disconnectInput(int voice, int input, int sourceId) noexcept
{
    const int g = groupOf(input);
    if (g < 0)
        return;
    voices[clampVoice(voice)].inputs[g].remove(sourceId);
}

int solvContour::connectGate(int voice, const SignalBuffer* gate) noexcept
{
    Voice& v = voices[clampVoice(voice)];
    // controlStep() dereferences gate->gate without a test, so a buffer that lacks a gate state is
    // refused here.
    if (v.gate != nullptr || gate == nullptr || gate->gate == nullptr)
        return 1;
    v.gate = gate;
    return 0;
}

void solvContour::disconnectGate(int voice) noexcept
{
    voices[clampVoice(voice)].gate = nullptr;
}

SignalBuffer* solvContour::attachOutput(int voice) noexcept
{
    if (storage == nullptr)
        return nullptr;
    ++users;
    active = 1;
    wasActive = 1;
    return &voices[clampVoice(voice)].output;
}

void solvContour::releaseOutput(int /*voice*/) noexcept
{
    if (users > 0)
        --users;
    if (users == 0)
        active = 0;
}

WAVORIUM_AVX2_CLONES void solvContour::controlStep() noexcept
{
    if (storage == nullptr)
        return;
    // After the last user has gone, the first step silences the whole storage and idles the
    // voices; later steps return at once.
    if (active == 0)
    {
        if (wasActive != 0)
        {
            wasActive = 0;
            std::fill(storage.get(),
                      storage.get() + static_cast<size_t>(historyLength + block) * kVoices, 0.0f);
            for (Voice& v : voices)
                v.stage = kIdle;
        }
        return;
    }
    // Voices still running above a lowered voiceCount keep being stepped, so their releases can
    // finish.
    int n = 0;
    for (int v = 0; v < kVoices; ++v)
        if (voices[v].stage != kEnded && voices[v].stage != kIdle)
            n = v + 1;
    n = std::max(n, voiceCount);
    for (int i = 0; i < n; ++i)
    {
        Voice& v = voices[i];
        if (v.gate != nullptr)
        {
            const GateState& g = *v.gate->gate;
            const int h = g.held;
            // A trigger restarts the attack even when held stays at 1, as when a voice gets a new
            // note without a release between.
            if (h != v.prevHeld || g.triggered == 1)
            {
                if (h == 1)
                {
                    // Only an idle voice gets the start stage. A retrigger continues from the
                    // current level and aims higher: a level of 0.8 gives a peak of 1.36.
                    v.stage = v.stage == kIdle ? kStart : kAttack;
                    v.peak = 1.0 + kRetriggerLift * v.level;
                }
                else
                {
                    v.stage = kReleased;
                }
            }
            v.prevHeld = h;
        }
        const float sustainMod = v.inputs[0].sum();
        v.sustain = sustainMod != 0.0f ? v.sustainBase * (1.0f + sustainMod) : v.sustainBase;
        const float attackMod = v.inputs[1].sum();
        v.attackCoef = attackMod != 0.0f
                           ? coefficientFor(std::max(v.attackMs + kAttackPerUnitMs * attackMod,
                                                     kAttackFloorMs))
                           : v.attackBase;
        const float decayMod = v.inputs[2].sum();
        if (decayMod != 0.0f)
        {
            // A sum of -0.05 takes a 200 ms decay to -50 ms, which is raised to 1 ms.
            const float t = v.decayMs + kDecayPerUnitMs * decayMod;
            v.decayCoef = coefficientFor(t < 1.0f ? 1.0f : t);
        }
        else
        {
            v.decayCoef = v.decayBase;
        }
        const float levelMod = v.inputs[3].sum();
        v.levelScale = 1.0f + levelMod;
        // With the switch on, the release shares the decay coefficient, modulation included.
        v.releaseCoef = decaySwitch == 1 ? v.decayCoef : v.shortRelease;
        renderVoice(v);
    }
}

// Falls toward a point below the sustain level and snaps to that level once within threshold of
// it. With sustain 0.5, peak 1 and no level modulation it aims at 0.3 and stops at the first
// sample under 0.501. A sustaining voice comes through here every block: with a nonzero
// coefficient a raised sustain is taken at once and a lowered one is approached gradually.
WAVORIUM_AVX2_CLONES void solvContour::runDecay(Voice& v, float* out, int from) noexcept
{
    const double c = static_cast<double>(v.levelScale) * v.sustain;
    const double target = c - v.peak * undershoot;
    // The end test's bound in a local: the output stores could alias the float member.
    const double limit = c + threshold;
    double level = shared_synth::flushTiny(v.level);
    const double k = v.decayCoef;
    int j = from;
    if (k != 0.0)
    {
        for (; j < block; ++j)
        {
            level += k * (target - level);
            if (level < limit)
            {
                if (v.stage != kReleased)
                    v.stage = (v.holdFlag == 1 || hold == 1) ? kReleased : kSustain;
                level = c;
                break;
            }
            out[j] = static_cast<float>(level);
        }
    }
    else if (j < block)
    {
        level += k * (target - level);
    }
    // With the rate at zero (or once the level has arrived) every further step adds an exact
    // zero: the level holds.
    if (j < block)
        std::fill(out + j, out + block, static_cast<float>(level));
    v.level = level;
}

// Works like runDecay() but ends at the rest level and marks the voice kEnded, after which
// renderVoice() leaves its buffer alone. From level 1 with peak 1 it aims at -0.2 and takes about
// 1.8/k samples for a small coefficient k.
void solvContour::runRelease(Voice& v, float* out, int from) noexcept
{
    const double c = static_cast<double>(v.restLevel) * v.levelScale;
    const double target = c - v.peak * undershoot;
    double level = shared_synth::flushTiny(v.level);
    const double k = v.releaseCoef;
    int j = from;
    for (; j < block; ++j)
    {
        level += k * (target - level);
        if (level < c + threshold)
        {
            v.stage = kEnded;
            level = c;
            break;
        }
        out[j] = static_cast<float>(level);
    }
    for (; j < block; ++j)
        out[j] = static_cast<float>(level);
    v.level = level;
}

void solvContour::renderVoice(Voice& v) noexcept
{
    float* out = v.output.data;
    const int h = historyLength;
    if (v.stage == kIdle)
    {
        // The running flag limits this fill, history included, to the first idle block after a
        // voice has sounded.
        if (v.running == 1)
        {
            v.level = static_cast<double>(v.restLevel) * v.levelScale;
            v.running = 0;
            std::fill(out - h, out + block, static_cast<float>(v.level));
        }
        return;
    }
    if (v.stage == kEnded)
        return;
    std::copy(out + block - h, out + block, out - h);
    v.running = 1;
    if (v.stage == kStart)
    {
        const double rest = static_cast<double>(v.restLevel) * v.levelScale;
        v.stage = kAttack;
        // An attack from rest first waits one block at the rest level; a voice at another level
        // begins its attack right away.
        if (v.level == rest)
        {
            std::fill(out, out + block, static_cast<float>(rest));
            return;
        }
    }
    switch (v.stage)
    {
    case kAttack:
    {
        for (int j = -h; j < 0; ++j)
            if (out[j] > -1e-20f && out[j] < 1e-20f)
                out[j] = 0.0f;
        // From 0 to a peak of 1 with a small coefficient k, the attack takes about 1.1/k samples
        // at overshoot 1.5 and 3/k at 1.05.
        const double top = v.peak * v.levelScale;
        const double aim = top * overshoot;
        const double k = v.attackCoef;
        double level = v.level;
        int j = 0;
        for (; j < block; ++j)
        {
            level += k * (aim - level);
            if (level > top - threshold)
            {
                v.stage = kDecay;
                level = top;
                out[j] = static_cast<float>(level);
                ++j;
                break;
            }
            out[j] = static_cast<float>(level);
        }
        v.level = level;
        // The peak sample is already written, so the decay continues from the next one instead of
        // leaving the block unfinished.
        if (v.stage == kDecay && j < block)
            runDecay(v, out, j);
        break;
    }
    case kDecay:
    case kSustain:
        runDecay(v, out, 0);
        break;
    case kReleased:
        if (v.holdFlag == 0 && hold == 0)
            runRelease(v, out, 0);
        else
            runDecay(v, out, 0);
        break;
    default:
        break;
    }
}

} // namespace solvane
