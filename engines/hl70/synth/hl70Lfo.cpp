/*
 * Produces low-frequency modulation, one value per block, from a bank of per-voice oscillators and
 * a single vibrato oscillator that both drive hl70LfoState. Setters store parameters and mark the
 * state for recomputation; the next process() turns them into a rate and slopes, steps the
 * waveform and writes the result where connected readers hold a pointer. A second buffer carries a
 * gate derived from the ramp's half, which endBlock() drops to 0 once the block's readers are
 * done. Nothing runs until init() has succeeded, and a null pool or voice pointer marks a unit
 * that is not ready.
 */
#include "engines/hl70/synth/hl70Lfo.h"

#include "engines/shared/LogisticMap.h"
#include "engines/shared/SynthHelpers.h"

#include <cmath>
#include <new>

namespace hl70
{

namespace
{
constexpr int kCycleCounterWrap = 50;
constexpr float kMinimumVoiceRate = 0.00001f;
constexpr int kOwnSineLength = 8192;

// The table handed in, or one of the unit's own when none is; false when that fails.
bool adoptSine(std::unique_ptr<float[]>& owner, const float*& sine, int& sineLength,
               const float* handedIn, int length)
{
    if (handedIn != nullptr)
    {
        // A table handed in is borrowed, not copied, so it must outlive the unit's use of it; only
        // a table made here is owned and freed by release().
        sine = handedIn;
        sineLength = length;
        return true;
    }
    owner = shared_synth::makeSineTable(kOwnSineLength);
    sine = owner.get();
    sineLength = kOwnSineLength;
    return sine != nullptr;
}

// Out-of-range slots are redirected rather than rejected: -3 addresses voice 0 and 40 addresses
// voice 31.
int clampSlot(int slot) noexcept
{
    return slot < 0 ? 0 : (slot > 31 ? 31 : slot);
}
} // namespace

// Turns the rate into per-second slopes, so a new block length or sample rate needs no new slopes.
// Must run after a change of rate or waveform and before the next step(), which relies on period,
// both slopes and threshold agreeing.
void hl70LfoState::recomputeSlopes(float minimumRate) noexcept
{
    // The negated test also catches NaN, which compares false with everything; zero and negative
    // rates end up here too, so the division below is always by a positive number if the minimum
    // is positive.
    if (!(rate >= minimumRate))
        rate = minimumRate;
    period = 1.0f / rate;
    symmetry = (waveform == 66 || waveform == 67) ? 0.0f : 0.5f;
    fallingSlope = 2.0f * rate / (1.0f - symmetry);
    // A symmetry of 0 (the sawtooths) has no rising half: its slope is never used.
    risingSlope = symmetry > 0.0f ? 2.0f * rate / symmetry : 0.0f;
    // This is the ramp value that ends the rising half. With symmetry 0.5 at 2 Hz the falling
    // slope is 8 and the period 0.5, giving 1 - 8 * 0.5 * 0.5 = -1, a full sweep of the ramp. With
    // symmetry 0 it is 1, so the rising half ends at the next step.
    threshold = 1.0f - fallingSlope * period * symmetry;
    recompute = false;
}

// Advances the state by one block and returns the waveform's value before any amplitude is
// applied. cycleStarted describes this step only. An unknown waveform returns 0.
float hl70LfoState::step(float blockTime, const float* sine, int sineLength, float randomValue,
                         float holdInput, bool rampWanted) noexcept
{
    cycleStarted = false;
    float value = 0.0f;
    switch (waveform)
    {
    case 64:
    {
        tablePhase += blockTime * static_cast<float>(sineLength) * rate;
        tablePhase = shared_synth::foldRunawayPhase(tablePhase, static_cast<float>(sineLength));
        // The phase wraps once it is past the last index, not past the length: with 8192 points,
        // 8191.5 becomes -0.5 and is then raised to 0, so the index below cannot go negative.
        while (tablePhase > static_cast<float>(sineLength - 1))
        {
            tablePhase -= static_cast<float>(sineLength);
            cycleStarted = true;
        }
        if (tablePhase < 0.0f)
            tablePhase = 0.0f;
        const int i = static_cast<int>(tablePhase);
        const float f = tablePhase - static_cast<float>(i);
        value = sine[i] + f * (sine[i + 1] - sine[i]);
        break;
    }
    // A fresh random value at every step; this waveform has no cycle of its own.
    case 69:
        value = randomValue;
        break;
    case 70:
    case 71:
        holdTime += blockTime;
        // The timer restarts from 0 without carrying the excess, so a hold lasts a whole number of
        // blocks: with 1 ms blocks and a period of 2.5 ms, a new value is taken at every third
        // step. Waveform 70 samples the random value, 71 the hold input.
        if (holdTime > period)
        {
            holdTime = 0.0f;
            cycleStarted = true;
            held = waveform == 70 ? randomValue : holdInput;
        }
        value = held;
        break;
    default:
        break;
    }
    const bool rampWave = waveform >= 65 && waveform <= 68;
    // With rampWanted the ramp and its half also advance under the other waveforms; the switch
    // below then leaves their value alone.
    if (rampWave || rampWanted)
    {
        // The ramp falls in both halves and only risingHalf tells them apart. At symmetry 0.5 each
        // half sweeps 2 units at a slope of 4 * rate, which is half a period. For a long step,
        // -4.5 is brought to -2.5, still below -1, so the turn is not lost.
        ramp -= blockTime * fallingSlope;
        // A step longer than the whole fall (a fast rate) lands within one fall of its end,
        // where the turns below take it up again.
        if (ramp < -3.0)
            ramp = -1.0 - std::fmod(-1.0 - ramp, 2.0);
        if (risingHalf)
        {
            triangle += blockTime * risingSlope;
            // The overshoot is carried into the falling half: with a threshold of -1, a ramp of
            // -1.1 becomes 0.9. Setting the triangle from the ramp also discards the rounding
            // error gathered while it was climbing by additions.
            if (ramp < threshold)
            {
                risingHalf = false;
                ramp = 1.0 - threshold + ramp;
                triangle = ramp;
            }
        }
        else
        {
            triangle = ramp;
            // Passing the bottom begins a new cycle, keeping the overshoot: -1.02 becomes 0.98.
            // For the sawtooths the threshold is 1, so the next step leaves the rising half again
            // with the ramp's value unchanged, and the fall goes on without a jump.
            if (ramp < -1.0)
            {
                cycleStarted = true;
                risingHalf = true;
                ramp += 2.0;
            }
        }
        switch (waveform)
        {
        case 65:
            value = risingHalf ? 1.0f : 0.0f;
            break;
        case 66:
            value = static_cast<float>(-ramp);
            break;
        case 67:
            value = static_cast<float>(ramp);
            break;
        case 68:
            value = static_cast<float>(triangle);
            break;
        default:
            break;
        }
    }
    // The counter is 0 on a step that starts a cycle. Without one it runs up to 50 and returns to
    // 0 on the 51st step, so it stays within 0..50.
    if (cycleStarted)
        cycleCounter = 0;
    else if (++cycleCounter > kCycleCounterWrap)
        cycleCounter = 0;
    return value;
}

// Places all the phase counters at once, whichever waveform is active. At phase 0 the square
// starts its high half with the ramp at 1, while the others start at 0 in the falling half, so 67
// and 68 fall from 0 and 66 rises from 0.
void hl70LfoState::restart(float phase, int sineLength) noexcept
{
    tablePhase = phase * static_cast<float>(sineLength);
    if (waveform == 65 && phase < 0.5f)
    {
        risingHalf = true;
        ramp = (0.5 - phase) * 2.0;
    }
    else
    {
        risingHalf = false;
        ramp = waveform == 65 ? 2.0 * phase : phase;
    }
    triangle = ramp;
    // Uses the period of the last recomputeSlopes(). The held value itself is kept, so waveforms
    // 70 and 71 go on giving it until the timer passes the period.
    holdTime = phase * period;
}

// ---- per-voice LFO ----

struct hl70VoiceLfo::Voice
{
    hl70LfoState lfo;
    // Voice whose output replaces this one's; -1 means none.
    int follow = -1;
    int users = 0;
    // Set when the first user arrives, so that process() zeroes the buffers once after the last
    // one has gone.
    bool clearPending = false;
    float previousRestart = 0.0f;
    SummingInput rateInputs;
    SummingInput amplitudeInputs;
    const ModSource* holdInput = nullptr;
    const ModSource* restartInput = nullptr;
    SlotBuffer out;
    SlotBuffer cycle;
};

int hl70VoiceLfo::init(float newRate, int blockLength, int historyLength, const float* sineTable,
                       int length)
{
    release();
    if (!adoptSine(ownSine, sine, sineLength, sineTable, length))
        return 1;
    block = blockLength;
    history = historyLength;
    voices = own(voicesStorage, new (std::nothrow) Voice[kSlots]);
    // Per slot the pool holds the output buffer followed by the cycle buffer, each with its
    // history: a history of 1 and a block of 44 take 90 floats a slot.
    pool = own(poolStorage,
               new (std::nothrow) float[static_cast<size_t>(kSlots * 2 * (history + block))]);
    if (voices == nullptr || pool == nullptr)
    {
        release();
        return 1;
    }
    for (int s = 0; s < kSlots; ++s)
    {
        float* base = pool + static_cast<long>(s) * 2 * (history + block);
        layOutSlotBuffers(&voices[s].out, 1, base, history, block, ModSource::kControlRate);
        layOutSlotBuffers(&voices[s].cycle, 1, base + history + block, history, block,
                          ModSource::kControlRate);
        voices[s].cycle.source.kind = ModSource::kTrigger;
    }
    random = shared_synth::LogisticMap(0.1, 0.999999);
    setSampleRate(newRate);
    return 0;
}

void hl70VoiceLfo::release() noexcept
{
    voicesStorage.reset(), voices = nullptr;
    poolStorage.reset(), pool = nullptr;
    ownSine.reset(), sine = nullptr;
}

void hl70VoiceLfo::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    inverseRate = 1.0f / newRate;
}

// Takes effect at the next process() in which the voice has a user. A tempo of 0 is replaced by
// 120.
void hl70VoiceLfo::setParameters(int slot, int waveform, float newRate, int tempoSync, float tempo,
                                 int division) noexcept
{
    if (voices == nullptr)
        return;
    hl70LfoState& l = voices[clampSlot(slot)].lfo;
    l.waveform = waveform;
    l.baseRate = newRate;
    l.tempoSync = tempoSync;
    l.tempo = tempo == 0.0f ? 120.0f : tempo;
    l.division = division;
    l.recompute = true;
}

void hl70VoiceLfo::setFollow(int slot, int index) noexcept
{
    if (voices != nullptr)
        voices[clampSlot(slot)].follow = index < 0 ? -1 : clampSlot(index);
}

int hl70VoiceLfo::connectInput(int kind, int slot, const ModSource* source, int number) noexcept
{
    if (voices == nullptr)
        return 1;
    Voice& v = voices[clampSlot(slot)];
    switch (kind)
    {
    case 80:
        return v.rateInputs.connect(source, number);
    case 81:
        return v.amplitudeInputs.connect(source, number);
    case 82:
        v.holdInput = source;
        return 0;
    case 83:
        v.restartInput = source;
        return 0;
    default:
        return 1;
    }
}

void hl70VoiceLfo::disconnectInput(int kind, int slot, int number) noexcept
{
    if (voices == nullptr)
        return;
    const int s = clampSlot(slot);
    Voice& v = voices[s];
    switch (kind)
    {
    case 80:
        v.rateInputs.disconnect(number);
        // Connected inputs force a recomputation in every block; once the last is gone nothing
        // else would, and the voice would stay at its last modulated rate.
        v.lfo.recompute = true;
        break;
    case 81:
        v.amplitudeInputs.disconnect(number);
        break;
    case 82:
        v.holdInput = nullptr;
        break;
    case 83:
        v.restartInput = nullptr;
        // Without a restart input the voice runs freely again, from a random phase.
        restart(s, static_cast<float>(random.next()));
        break;
    default:
        break;
    }
}

// Only the first user restarts the voice, at a random phase; later ones join the running cycle
// undisturbed. Balance each successful call with releaseOutput(), or the voice keeps being
// stepped.
ModSource* hl70VoiceLfo::takeOutput(int slot) noexcept
{
    if (voices == nullptr)
        return nullptr;
    const int s = clampSlot(slot);
    Voice& v = voices[s];
    if (v.users == 0)
    {
        restart(s, static_cast<float>(random.next()));
        v.clearPending = true;
    }
    ++v.users;
    return &v.out.source;
}

void hl70VoiceLfo::releaseOutput(int slot) noexcept
{
    if (voices == nullptr)
        return;
    Voice& v = voices[clampSlot(slot)];
    if (v.users > 0)
        --v.users;
}

void hl70VoiceLfo::restart(int slot, float phase) noexcept
{
    if (voices != nullptr)
        voices[clampSlot(slot)].lfo.restart(phase, sineLength);
}

const ModSource& hl70VoiceLfo::output(int slot) const noexcept
{
    return voices[clampSlot(slot)].out.source;
}

float hl70VoiceLfo::currentRate(int slot) const noexcept
{
    return voices[clampSlot(slot)].lfo.rate;
}

void hl70VoiceLfo::process() noexcept
{
    if (voices == nullptr)
        return;
    // Drawn once per block, so all voices that sample the random value in the same block get the
    // same one.
    const float x = static_cast<float>(random.next());
    const float blockTime = static_cast<float>(block) * inverseRate;
    for (int s = 0; s < kSlots; ++s)
    {
        Voice& v = voices[s];
        if (v.users == 0)
        {
            if (v.clearPending)
            {
                v.clearPending = false;
                v.out.zero();
                v.cycle.zero();
            }
            continue;
        }
        hl70LfoState& l = v.lfo;
        if (v.restartInput != nullptr)
        {
            const float r = v.restartInput->triggerLevel();
            // Restarts on the change to exactly 1, or on a retrigger while the level stays at 1; a
            // level merely held does not restart the voice again.
            if (r == 1.0f && (v.previousRestart != 1.0f || v.restartInput->retriggered()))
                l.restart(0.0f, sineLength);
            v.previousRestart = r;
        }
        const bool rateConnected = v.rateInputs.anyConnected();
        const bool amplitudeConnected = v.amplitudeInputs.anyConnected();
        const float e = v.rateInputs.sum();
        // An unconnected amplitude means full level, whereas a connected input summing to 0
        // silences the voice.
        const float d = amplitudeConnected ? v.amplitudeInputs.sum() : 1.0f;
        if (rateConnected || amplitudeConnected || v.holdInput != nullptr ||
            v.restartInput != nullptr)
            l.recompute = true;
        if (l.recompute)
        {
            // A division of 4 at tempo 120 gives 4 * 120 / 60 = 8 Hz, and -4 gives 120 / 240 = 0.5
            // Hz. A division of 0 gives rate 0, which recomputeSlopes() raises to the minimum.
            // Rate modulation has no effect under tempo sync; otherwise a sum of 0.5 multiplies
            // the base rate by 64^0.5 = 8.
            if (l.tempoSync != 0)
                l.rate = l.division >= 0 ? static_cast<float>(l.division) * l.tempo / 60.0f
                                         : l.tempo / (60.0f * static_cast<float>(-l.division));
            else
                l.rate = e == 0.0f
                             ? l.baseRate
                             : shared_synth::limitRate(
                                   l.baseRate * std::pow(64.0f, e), 0.0f,
                                   static_cast<float>(shared_synth::kLfoRateCeilingPerSampleRate) /
                                       inverseRate);
            l.recomputeSlopes(kMinimumVoiceRate);
        }
        const float value = l.step(blockTime, sine, sineLength, x, valueOf(v.holdInput), false) * d;
        float* out = v.out.block();
        // The previous value must be saved before it is overwritten; without history there is no
        // element in front of the block.
        if (history > 0)
            out[-1] = out[0];
        out[0] = value;
        v.cycle.block()[0] = l.risingHalf ? 0.0f : 1.0f;
    }
    // A separate pass, so that slot 0 following slot 5 copies this block's value and not the last
    // one. Chains depend on slot order, since a leader may itself be overwritten later in this
    // loop. A leader without users of its own is not stepped, and the cycle gate is not copied.
    for (int s = 0; s < kSlots; ++s)
    {
        Voice& v = voices[s];
        if (v.follow >= 0 && v.users > 0)
        {
            const float* from = voices[v.follow].out.block();
            float* out = v.out.block();
            out[0] = from[0];
            if (history > 0)
                out[-1] = from[-1];
        }
    }
}

// Call after the block's readers have run; earlier, they would miss the gate.
void hl70VoiceLfo::endBlock() noexcept
{
    if (voices == nullptr)
        return;
    for (int s = 0; s < kSlots; ++s)
        voices[s].cycle.block()[0] = 0.0f;
}

// ---- vibrato LFO ----

int hl70VibLfo::init(float newRate, int blockLength, int historyLength, const float* sineTable,
                     int length)
{
    release();
    if (!adoptSine(ownSine, sine, sineLength, sineTable, length))
        return 1;
    block = blockLength;
    history = historyLength;
    pool = own(poolStorage, new (std::nothrow) float[static_cast<size_t>(2 * (history + block))]);
    if (pool == nullptr)
        return 1;
    layOutSlotBuffers(&out, 1, pool, history, block, ModSource::kControlRate);
    layOutSlotBuffers(&cycle, 1, pool + history + block, history, block, ModSource::kControlRate);
    cycle.source.kind = ModSource::kTrigger;
    // The state lives in the unit itself and would otherwise carry over from an earlier init().
    lfo = hl70LfoState();
    random = shared_synth::LogisticMap(0.1, 0.9999999);
    users = 0;
    setSampleRate(newRate);
    return 0;
}

void hl70VibLfo::release() noexcept
{
    poolStorage.reset(), pool = nullptr;
    ownSine.reset(), sine = nullptr;
    // Resets the buffer descriptions too, so that they no longer refer to the freed pool.
    out = SlotBuffer();
    cycle = SlotBuffer();
}

void hl70VibLfo::setSampleRate(float newRate) noexcept
{
    rate = newRate;
}

void hl70VibLfo::setParameters(int waveform, float newRate) noexcept
{
    lfo.waveform = waveform;
    lfo.baseRate = newRate;
    lfo.recompute = true;
}

ModSource* hl70VibLfo::takeOutput() noexcept
{
    if (pool == nullptr)
        return nullptr;
    // The count does not gate anything here: process() steps the vibrato whether or not it has
    // users, and the first user does not restart it.
    ++users;
    return &out.source;
}

void hl70VibLfo::releaseOutput() noexcept
{
    if (users > 0)
        --users;
}

void hl70VibLfo::process() noexcept
{
    if (pool == nullptr)
        return;
    const float x = static_cast<float>(random.next());
    // The input is scaled by the depth before the exponent: -0.5 runs the vibrato at an eighth of
    // its base rate.
    const float b = valueOf(rateInput) * rateDepth;
    const bool modulated = rateInput != nullptr && b != 0.0f;
    if (modulated)
        lfo.rate = lfo.baseRate * std::pow(64.0f, b);
    else if (lfo.recompute)
        lfo.rate = lfo.baseRate;
    if (modulated || lfo.recompute)
    {
        if (lfo.rate > kMaxRate)
            lfo.rate = kMaxRate;
        // Rebuilt from its current value, so the random sequence continues while its second
        // parameter follows the waveform. This block's value was drawn above, so the change shows
        // from the next block on.
        random = shared_synth::LogisticMap(
            random.value(), (lfo.waveform == 66 || lfo.waveform == 67) ? 0.749999 : 0.999999);
        lfo.recomputeSlopes(kMinimumVoiceRate);
    }
    const float blockTime = static_cast<float>(block) / rate;
    // The hold input is fixed at 0, so waveform 71 takes 0 whenever its hold time runs out.
    const float value = lfo.step(blockTime, sine, sineLength, x, 0.0f, false);
    float* o = out.block();
    if (history > 0)
        o[-1] = o[0];
    o[0] = value;
    cycle.block()[0] = lfo.risingHalf ? 0.0f : 1.0f;
}

void hl70VibLfo::endBlock() noexcept
{
    if (pool != nullptr)
        cycle.block()[0] = 0.0f;
}
// Defined here, where Voice is a complete type, as the array held by unique_ptr needs that to be
// destroyed.
hl70VoiceLfo::hl70VoiceLfo() = default;
hl70VoiceLfo::~hl70VoiceLfo() = default;
} // namespace hl70
