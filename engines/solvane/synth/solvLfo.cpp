/*
 * Computes one control value per block and writes it over the whole output buffer. process() sums
 * the rate and amount cords, turns them into a rate and a smoothed amount, steps the chosen
 * waveform by one block's time and scales the result. Settings and cord changes raise a shared
 * changed flag, which makes the next process() work out the slopes and thresholds again. prepare()
 * has to succeed first, and process() computes only while the output has a user; otherwise it
 * clears the buffer once and returns.
 */
#include "engines/solvane/synth/solvLfo.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace solvane
{

namespace
{
constexpr float kTableSize = 8192.0f;
constexpr float kAmountMs = 8.0f;
constexpr float kRateBase = 256.0f;
constexpr float kAmountDecades = 3.0f;
constexpr float kAmountFloor = 1e-20f;
} // namespace

int solvLfo::prepare(int blockLength, int historyLength, int count, const float* sineTable)
{
    release();
    block = blockLength;
    history = historyLength;
    voiceCount = std::clamp(count, 1, kVoices);
    if (sineTable == nullptr)
        ownSine = shared_synth::makeSineTable(static_cast<int>(kTableSize));
    sine = sineTable != nullptr ? sineTable : ownSine.get();
    storage.reset(new (std::nothrow) float[static_cast<size_t>(block + history)]);
    if (storage == nullptr || sine == nullptr)
    {
        release();
        return 1;
    }
    std::fill(storage.get(), storage.get() + block + history, 0.0f);
    out = SignalBuffer();
    out.controlRate = 1;
    out.sharedByVoices = 1;
    // Skips the history, so process() can write data[-1] inside the allocation.
    out.data = storage.get() + history;
    out.history = history;
    out.length = block;
    for (int v = 0; v < kVoices; ++v)
    {
        rateInputs[v] = CordInputs();
        amountInputs[v] = CordInputs();
        gateFlags[v] = 0;
    }
    soundingCount = 0;
    voiceWeight = 1.0f;
    baseRate = 0.1f;
    currentRate = 0.1f;
    period = 0.1f;
    symmetry = 0.5f;
    waveform = kSine;
    chaos = 0.1;
    chaosParameter = 0.9999999;
    smoothedAmount = 1.0f;
    changed = 1;
    active = 0;
    clearPending = 0;
    users = 0;
    // Needs block, so it comes after that is set. It also puts the rate back to 44100, so another
    // rate has to be set after prepare().
    setSampleRate(44100.0f);
    return 0;
}

void solvLfo::release() noexcept
{
    storage.reset();
    ownSine.reset();
    sine = nullptr;
    out.data = nullptr;
}

void solvLfo::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    amountCoefficient = shared_synth::smoothingCoefficient(kAmountMs, rate, block);
}

int solvLfo::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case kSettingsCommand:
        waveform = r.waveform;
        baseRate = r.rateHz;
        tempoSync = r.tempoSync;
        tempo = r.tempo;
        division = r.division;
        changed = 1;
        break;
    case kGateCommand:
    {
        const int v = std::clamp(r.voice, 0, kVoices - 1);
        if (r.gate == 16)
        {
            // The flag per voice keeps a repeated gate from counting the same voice twice.
            if (gateFlags[v] == 0)
            {
                gateFlags[v] = 1;
                soundingCount = std::min(soundingCount + 1, voiceCount);
            }
        }
        else if (gateFlags[v] != 0)
        {
            gateFlags[v] = 0;
            soundingCount = std::max(soundingCount - 1, 0);
        }
        // Four sounding voices weigh 0.25 each; with none the weight is 1, which avoids a division
        // by zero.
        voiceWeight = soundingCount > 0 ? 1.0f / static_cast<float>(soundingCount) : 1.0f;
        break;
    }
    case kVoiceCountCommand:
        voiceCount = std::clamp(r.count, 1, kVoices);
        break;
    default:
        break;
    }
    return 0;
}

int solvLfo::connectInput(int voice, int kind, const SignalBuffer* buffer, int sourceId) noexcept
{
    if (buffer == nullptr || (kind != kRateInput && kind != kAmountInput))
        return 1;
    CordInputs& in =
        (kind == kRateInput ? rateInputs : amountInputs)[std::clamp(voice, 0, kVoices - 1)];
    if (in.add(buffer, sourceId) != 0)
        return 1;
    changed = 1;
    return 0;
}

void solvLfo::disconnectInput(int voice, int kind, int sourceId) noexcept
{
    if (kind != kRateInput && kind != kAmountInput)
        return;
    (kind == kRateInput ? rateInputs : amountInputs)[std::clamp(voice, 0, kVoices - 1)].remove(
        sourceId);
    // Without a rate cord the rate sum is 0, and process() then returns to the base rate only if
    // changed is set.
    changed = 1;
}

SignalBuffer* solvLfo::attachOutput() noexcept
{
    if (storage == nullptr)
        return nullptr;
    ++users;
    active = 1;
    clearPending = 1;
    return &out;
}

void solvLfo::releaseOutput() noexcept
{
    // The buffer keeps its last values until the next process(), which clears it because
    // attachOutput() left clearPending set.
    if (users > 0 && --users == 0)
        active = 0;
}

void solvLfo::process() noexcept
{
    if (storage == nullptr)
        return;
    if (active == 0)
    {
        if (clearPending != 0)
        {
            clearPending = 0;
            std::fill(out.data - history, out.data + block, 0.0f);
        }
        return;
    }
    // Logistic map, stepped on every active block whatever the waveform: 0.1 goes to about 4 x 0.1
    // x 0.9 = 0.36. The value 0 would stay 0 for good and 1 would lead straight to it, so both are
    // nudged inward.
    chaos = chaosParameter * 4.0 * chaos * (1.0 - chaos);
    if (chaos == 0.0)
        chaos = 1e-6;
    else if (chaos == 1.0)
        chaos = 0.999999;

    float rateSum = 0.0f;
    float amountSum = 0.0f;
    for (int v = 0; v < voiceCount; ++v)
    {
        rateSum = rateInputs[v].sum(rateSum);
        amountSum = amountInputs[v].sum(amountSum);
    }
    const float rateMod = voiceWeight * rateSum;
    const float amountMod = voiceWeight * amountSum;
    // An averaged input of 1 gives x 1000, -1 gives x 0.001. The smoothing takes one step per
    // block, which is why its coefficient is computed from the block length.
    const float amount = amountMod == 0.0f ? 1.0f : std::pow(10.0f, kAmountDecades * amountMod);
    smoothedAmount += (amount - smoothedAmount) * amountCoefficient;
    if (smoothedAmount < kAmountFloor)
        smoothedAmount = 0.0f;

    float base = baseRate;
    // A negative division is a length in beats, a positive one a count of cycles per beat: at
    // tempo 120, -4 gives 120 / 240 = 0.5 Hz and 2 gives 4 Hz.
    if (tempoSync != 0)
        base = division < 0.0f ? tempo / (-division * 60.0f) : division * tempo / 60.0f;
    if (rateMod == 0.0f)
    {
        if (changed != 0)
            currentRate = base;
    }
    else
    {
        // An input of 0.125 doubles the rate, since 256^0.125 = 2.
        currentRate = shared_synth::limitRate(
            base * std::pow(kRateBase, rateMod), 0.0f,
            static_cast<float>(shared_synth::kLfoRateCeilingPerSampleRate) * rate);
        changed = 1;
    }
    period = currentRate > 0.0f ? 1.0f / currentRate : 0.0f;
    if (changed != 0)
    {
        // rampValue falls from 1 to -1 in each part of the cycle. With symmetry 0.5 at 1 Hz both
        // slopes are 4 per second and halfThreshold is 1 - 0.5 x 4 x 1 = -1, so fall and rise take
        // half a second each. With symmetry 0 the slope is 2 per second, one fall fills the
        // period, and halfThreshold is 1.
        symmetry = (waveform == kFallingRamp || waveform == kRisingRamp) ? 0.0f : 0.5f;
        firstSlope = currentRate * 2.0 / (1.0 - symmetry);
        // The ramps (symmetry 0) have no second part: their second slope is never used.
        secondSlope = symmetry > 0.0f ? currentRate * 2.0 / symmetry : 0.0;
        endThreshold = -1.0;
        halfThreshold = 1.0 - symmetry * firstSlope * period;
        chaosParameter = symmetry * 0.5 + 0.749999;
        changed = 0;
    }

    const float dt = static_cast<float>(block) / rate;
    // Must run before the fill below: the old block is constant, so data[0] is also its last
    // sample.
    out.data[-1] = out.data[0];
    float value = 0.0f;
    switch (waveform)
    {
    case kSine:
    {
        // The phase counts table entries: 44 samples at 44100 Hz and 1 Hz advance it by about
        // 8.17.
        tablePhase += dt * kTableSize * currentRate;
        tablePhase = shared_synth::foldRunawayPhase(tablePhase, kTableSize);
        while (tablePhase >= kTableSize)
            tablePhase -= kTableSize;
        // Written as a negation so that a NaN also becomes 0 before it is used as an index.
        if (!(tablePhase >= 0.0f))
            tablePhase = 0.0f;
        const int i = static_cast<int>(tablePhase);
        const float f = tablePhase - static_cast<float>(i);
        value = ((1.0f - f) * sine[i] + f * sine[i + 1]) * smoothedAmount;
        break;
    }
    case kRandom:
        value = static_cast<float>(chaos) * smoothedAmount;
        break;
    case kSampleHold:
        holdPhase += dt;
        // A rate of 0 has an endless period: the held value stays.
        if (currentRate > 0.0f && holdPhase > period)
        {
            // Restarting at 0 drops the remainder, so a value is held for a whole number of
            // blocks.
            holdPhase = 0.0f;
            holdValue = chaos;
        }
        value = static_cast<float>(holdValue) * smoothedAmount;
        break;
    default:
        // With the threshold at -1, a ramp that lands on -3.5 is folded to -1 - fmod(2.5, 2) =
        // -1.5.
        rampValue -= dt * firstSlope;
        // A step longer than the ramp's whole fall (a fast rate) lands within one fall of its
        // end, where the turns below take it up again.
        if (rampValue < endThreshold - 2.0)
            rampValue = endThreshold - std::fmod(endThreshold - rampValue, 2.0);
        // In the second part triangleValue climbs on its own while rampValue only times the turn.
        // Adding the overshoot back instead of restarting at 1 keeps the period exact on average.
        // For the ramps this part ends on the next block, as rampValue is already below 1.
        if (half == 1)
        {
            triangleValue += dt * secondSlope;
            if (rampValue < halfThreshold)
            {
                half = 0;
                rampValue += 1.0 - halfThreshold;
                triangleValue = rampValue;
            }
        }
        else
        {
            triangleValue = rampValue;
            if (rampValue < endThreshold)
            {
                half = 1;
                rampValue += 2.0;
            }
        }
        if (waveform == kSquare)
            value = static_cast<float>(half) * smoothedAmount;
        else if (waveform == kFallingRamp)
            value = static_cast<float>(-rampValue) * smoothedAmount;
        else if (waveform == kRisingRamp)
            value = static_cast<float>(rampValue) * smoothedAmount;
        else
            value = static_cast<float>(triangleValue) * smoothedAmount;
        break;
    }
    std::fill(out.data, out.data + block, value);
}

} // namespace solvane
