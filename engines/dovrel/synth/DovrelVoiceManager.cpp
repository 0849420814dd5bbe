/*
 * Turns key presses and releases into voice assignments and writes the control blocks that voices
 * read. A key event passes a range and channel filter to each matching group, which stamps the
 * key, picks list positions and calls back into its owner with a gate request and a pitch. The
 * pitch is written at once, whereas gate requests wait for updateBlock, which smooths the
 * controllers, runs the glides and then writes the gates. Groups judge a voice free by that gate
 * state. start must run before the first event, because it marks the keys as not held.
 */
#include "engines/dovrel/synth/DovrelVoiceManager.h"

#include "engines/dovrel/synth/DovrelVoicePool.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel
{

namespace
{
// At most 128 keys can be held, so the ranks 0 to 127 given by a renumbering bring the clock back
// to this value or below.
constexpr int kStampCeiling = 128;
constexpr float kGateFreeLevel = 0.1f;
constexpr float kVelocityScale = 1.0f / 127.0f;

void fillBlock(float* block, float value) noexcept
{
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = value;
}
} // namespace

// =============================================================================================
// DovrelVoiceGroup

void DovrelVoiceGroup::start(DovrelVoiceManager* manager) noexcept
{
    owner = manager;
    voiceCount = 0;
    rotation = 0;
    for (int i = 0; i < kDovrelVoices; ++i)
    {
        voiceList[i] = 0;
        glidePitch[i] = 0.0f;
        noteAtPosition[i] = 0;
    }
    // -1 means not held and 0 is a valid stamp. The zeros of the class initialiser would read as
    // held keys, and noteOn would refuse them.
    for (int& s : keyStamps)
        s = -1;
    glideRate = 1.0f;
    mode = kModePolyRotate;
    voicedCount = 0;
    clock = 0;
    heldCount = 0;
    glideActive = 0;
    glideMode = 0;
    legato = 0;
}

bool DovrelVoiceGroup::appendVoice(int voice) noexcept
{
    if (voiceCount >= kDovrelVoices)
    {
        std::printf("Couldn't affect voice. Not enough space\n");
        return false;
    }
    voiceList[voiceCount] = voice;
    noteAtPosition[voiceCount] = 0;
    ++voiceCount;
    return true;
}

// Closes the gap in both position arrays, so that a note stays with its voice, and keeps rotation
// on the same entry. With voices 4, 5, 6 and rotation 2, removing 4 leaves 5, 6 and rotation 1,
// which is still voice 6.
void DovrelVoiceGroup::removeVoice(int voice) noexcept
{
    for (int p = 0; p < voiceCount; ++p)
    {
        if (voiceList[p] != voice)
            continue;
        for (int q = p; q + 1 < voiceCount; ++q)
        {
            voiceList[q] = voiceList[q + 1];
            noteAtPosition[q] = noteAtPosition[q + 1];
        }
        --voiceCount;
        voiceList[voiceCount] = 0;
        noteAtPosition[voiceCount] = 0;
        if (p < rotation && rotation > 0)
            --rotation;
        return;
    }
}

// A voice whose gate is low is still busy while an opening request is pending. Without that test,
// two keys arriving before the same updateBlock would get the same voice. A voice in its release
// phase counts as free, as its gate is already down.
bool DovrelVoiceGroup::isVoiceFree(int voice) const noexcept
{
    if (owner->gateLevel(voice) > kGateFreeLevel)
        return false;
    return owner->getGateState(voice) < 1 || owner->getGateRequest(voice) == 0;
}

void DovrelVoiceGroup::retrigger(int voice, int key, int velocity) noexcept
{
    owner->requestGate(voice, true);
    owner->setLastTriggered(voice);
    owner->setVoicePitch(voice, static_cast<float>(key), velocity);
}

// Gives the key the newest stamp. The clock rises with each press and releases do not lower it, so
// a long passage reaches the ceiling even with few keys held. If 60 and 64 are held with stamps
// 100 and 128, the clock becomes 129, the stamps become 0 and 1, and the clock continues at 2.
void DovrelVoiceGroup::stampKey(int key) noexcept
{
    keyStamps[key] = clock;
    ++heldCount;
    ++clock;
    if (clock <= kStampCeiling)
        return;

    // Renumber the held keys by rank (0, 1, 2 ... in stamp order) so that their order is
    // kept and the clock continues above them: keys pressed afterwards stay the newest.
    int ranks[128];
    int held = 0;
    for (int k = 0; k < 128; ++k)
    {
        ranks[k] = -1;
        if (keyStamps[k] < 0)
            continue;
        ++held;
        int rank = 0;
        for (int j = 0; j < 128; ++j)
            if (keyStamps[j] >= 0 &&
                (keyStamps[j] < keyStamps[k] || (keyStamps[j] == keyStamps[k] && j < k)))
                ++rank;
        ranks[k] = rank;
    }
    // Written back only after the ranking is done, since the counting above compares the old
    // stamps.
    for (int k = 0; k < 128; ++k)
        keyStamps[k] = ranks[k];
    clock = held;
}

bool DovrelVoiceGroup::positionPlays(int key) const noexcept
{
    for (int p = 0; p < voiceCount; ++p)
        if (noteAtPosition[p] == key)
            return true;
    return false;
}

// Picks a held key that no position plays, or -1 when there is none. With 60, 64 and 67 waiting
// under stamps 5, 9 and 3, last-note and poly-first modes take 64, high-note takes 67, low-note
// and rotation take 60.
int DovrelVoiceGroup::chooseReplacementKey() const noexcept
{
    int chosen = -1;
    int bestStamp = -1;
    for (int k = 0; k < 128; ++k)
    {
        if (keyStamps[k] < 0 || positionPlays(k))
            continue;
        switch (mode)
        {
        case kModePolyFirst:
        case kModeLastNote:
            if (keyStamps[k] > bestStamp)
            {
                bestStamp = keyStamps[k];
                chosen = k;
            }
            break;
        case kModeHighNote:
            chosen = k; // ascending scan: the last one is the highest
            break;
        default: // modes 0 and 3: the lowest
            if (chosen < 0)
                chosen = k;
            break;
        }
    }
    return chosen;
}

// A key already held is ignored until its release. The stamp is set before a voice is sought, so a
// key that gets no sound now can still be chosen when another key is released.
void DovrelVoiceGroup::noteOn(int key, int velocity) noexcept
{
    if (key < 0 || key > 127 || keyStamps[key] >= 0)
        return;
    stampKey(key);

    if (voiceCount <= 0)
        return;

    if (mode == kModePolyRotate)
    {
        // The position advances before it is tested, so the search begins after the last one used.
        // With four free voices and rotation 0, successive notes take positions 1, 2, 3, 0.
        for (int n = 0; n < voiceCount; ++n)
        {
            rotation = (rotation + 1) % voiceCount;
            const int v = voiceList[rotation];
            if (isVoiceFree(v))
            {
                noteAtPosition[rotation] = key;
                ++voicedCount;
                retrigger(v, key, velocity);
                return;
            }
        }
        // After a full fruitless lap rotation is back where it began, so this step takes over the
        // position after the last one used. voicedCount stays as it is: heldCount above
        // voicedCount is how noteOff learns that a key is waiting.
        rotation = (rotation + 1) % voiceCount;
        noteAtPosition[rotation] = key;
        retrigger(voiceList[rotation], key, velocity);
        return;
    }

    if (mode == kModePolyFirst)
    {
        for (int p = 0; p < voiceCount; ++p)
        {
            rotation = p;
            const int v = voiceList[p];
            if (isVoiceFree(v))
            {
                noteAtPosition[p] = key;
                ++voicedCount;
                retrigger(v, key, velocity);
                return;
            }
        }
        // With no free voice the last position is taken over, so the earlier ones keep their
        // notes. As with rotation, voicedCount does not rise.
        rotation = voiceCount - 1;
        noteAtPosition[rotation] = key;
        retrigger(voiceList[rotation], key, velocity);
        return;
    }

    // Modes 3, 4, 5: every position of the list plays the one sounding key.
    bool firstNote = false;
    // In these modes voicedCount is 0 or 1 for the whole list, however many voices play in unison.
    bool sounds = false;
    if (voicedCount == 0)
    {
        voicedCount = 1;
        firstNote = true;
        sounds = true;
    }
    else
    {
        int highest = noteAtPosition[0];
        for (int p = 1; p < voiceCount; ++p)
            if (noteAtPosition[p] > highest)
                highest = noteAtPosition[p];
        if (mode == kModeLowNote)
            sounds = key < highest;
        else if (mode == kModeHighNote)
            sounds = key > highest;
        else
            sounds = true;
    }
    if (!sounds)
        return;

    for (int p = 0; p < voiceCount; ++p)
    {
        const int v = voiceList[p];
        noteAtPosition[p] = key;
        // With legato on, a later key changes only the pitch and the envelopes run on. The first
        // note must still open the gate.
        if (legato == 0 || firstNote)
        {
            owner->requestGate(v, true);
            owner->setLastTriggered(v);
        }
        owner->setVoicePitch(v, static_cast<float>(key), velocity);
        // Starts a new phrase at its own pitch. Later keys glide from wherever glidePitch stands.
        if (glideMode == 2 && firstNote)
            glidePitch[v] = static_cast<float>(key);
    }
}

void DovrelVoiceGroup::noteOff(int key) noexcept
{
    if (key == -1)
    {
        for (int p = 0; p < voiceCount; ++p)
            owner->requestGate(voiceList[p], false);
        for (int& s : keyStamps)
            s = -1;
        heldCount = 0;
        voicedCount = 0;
        clock = 0;
        return;
    }
    if (key < 0 || key > 127 || keyStamps[key] < 0)
        return;

    // Compared before heldCount drops, because the released key still counts here. With two
    // rotating voices and 60, 64, 67 pressed in turn, 67 takes over the position of 60, giving 3
    // held and 2 voiced. Releasing 67 then hands its position back to 60.
    const bool moreHeldThanVoiced = heldCount > voicedCount;
    keyStamps[key] = -1;
    if (--heldCount < 0)
        heldCount = 0;

    if (moreHeldThanVoiced)
    {
        const int replacement = chooseReplacementKey();
        if (replacement < 0)
            return;
        for (int p = 0; p < voiceCount; ++p)
        {
            if (noteAtPosition[p] != key)
                continue;
            // The waiting key takes over without a gate request, so the voice sounds on. Velocity
            // 0 leaves the stored velocity as it was.
            owner->setVoicePitch(voiceList[p], static_cast<float>(replacement), 0);
            noteAtPosition[p] = replacement;
        }
        return;
    }

    if (--voicedCount < 0)
        voicedCount = 0;
    for (int p = 0; p < voiceCount; ++p)
    {
        if (noteAtPosition[p] != key)
            continue;
        owner->requestGate(voiceList[p], false);
        // A negative note marks the position as released: updateGlide skips it, and the pitch
        // holds during the release.
        noteAtPosition[p] = -key;
    }
}

// Moves each sounding position towards its note, at most glideRate x step semitones a block. At
// rate 0.5 and 44.1 kHz, 60 to 62 takes four blocks; at 88.2 kHz the step is 0.25 and it takes
// eight blocks of half the length.
void DovrelVoiceGroup::updateGlide(float step) noexcept
{
    if (voiceCount <= 0)
        return;
    glideActive = glideMode != 0 ? 1 : 0;
    // A rate of exactly 1, which start sets, jumps to the note as if glide were off.
    const bool gliding = glideActive != 0 && std::fabs(glideRate - 1.0f) > 0.0f;
    const float glideStep = glideRate * step;
    for (int p = 0; p < voiceCount; ++p)
    {
        const int b = noteAtPosition[p];
        if (b <= 0)
            continue;
        // Notes are indexed by position but glide pitches by voice, so a glide pitch stays with
        // its voice when the list shifts.
        const int v = voiceList[p];
        const auto target = static_cast<float>(b);
        if (gliding)
        {
            float& g = glidePitch[v];
            if (g < target)
                g = std::fmin(g + glideStep, target);
            else if (g > target)
                g = std::fmax(g - glideStep, target);
            // Written even after arrival, replacing the target pitch that noteOn or noteOff wrote
            // directly. Velocity -1 leaves the velocity alone.
            owner->setVoicePitch(v, g, -1);
        }
        else if (std::fabs(glidePitch[v] - target) > 0.0f)
        {
            // glidePitch follows the note without glide too, so a glide switched on later starts
            // from the pitch now sounding.
            glidePitch[v] = target;
            owner->setVoicePitch(v, target, -1);
        }
    }
}

// =============================================================================================
// DovrelVoiceManager

void DovrelVoiceManager::start(DovrelVoicePool* ownerPool) noexcept
{
    pool = ownerPool;
    for (int g = 0; g < kGroups; ++g)
    {
        highestKey[g] = 127;
        lowestKey[g] = 0;
        channelOf[g] = kAnyChannel;
        groups[g].start(this);
    }

    // The pool was rebuilt with this start: slots forget the blocks they held.
    bend = ModuleOutput{};
    wheel = ModuleOutput{};
    bend.kind = kOutputControl;
    wheel.kind = kOutputControl;
    for (int v = 0; v < kDovrelVoices; ++v)
    {
        // A pending request to close, so the first updateBlock writes zeros into whichever gate
        // blocks exist.
        gateState[v] = 2;
        gateRequest[v] = 0;
        pressureTarget[v] = 0.0f;
        pressureCurrent[v] = 0.0f;
        pressure[v] = ModuleOutput{};
        pressure[v].kind = kOutputControl;
        gate[v] = ModuleOutput{};
        gate[v].kind = kOutputControl;
        velocity[v] = ModuleOutput{};
        // Scalar slots have only their first sample written, by setVoicePitch; control slots are
        // filled over the whole block.
        velocity[v].kind = kOutputScalar;
        for (auto& track : keyTracking)
        {
            track[v] = ModuleOutput{};
            track[v].kind = kOutputScalar;
        }
    }
    bendTarget = bendCurrent = 0.0f;
    wheelTarget = wheelCurrent = 0.0f;
    // Fixed for 44.1 samples per millisecond, whatever the rate.
    slowBendCoefficient = 1.0f - std::exp(-1.0f / (44.1f * 50.0f));
    // The divisor is a time constant in samples: 10 ms gives 441 and a coefficient of about
    // 0.00227, so about 63 % of the distance is covered after 441 samples.
    fastBendCoefficient = 1.0f - std::exp(-1.0f / (44.1f * 10.0f));
    wheelCoefficient = 1.0f - std::exp(-1.0f / (44.1f * 3.0f));
    pressureCoefficient = 1.0f - std::exp(-1.0f / (44.1f * 10.0f));
    for (int j = 0; j < 4; ++j)
    {
        trackingAmount[j] = 0.25f;
        trackingCentre[j] = 60;
    }
    lastTriggered = 0;
}

// Both key limits are inclusive. Note-offs pass the same filter as note-ons, so change it while
// none of the group's keys are held.
void DovrelVoiceManager::setGroupRange(int g, int lowest, int highest, int channel) noexcept
{
    lowestKey[g] = lowest;
    highestKey[g] = highest;
    channelOf[g] = channel;
}

// Sets only the target; updateBlock moves the block towards it. A negative voice means all voices,
// and an index of 32 or more is ignored.
void DovrelVoiceManager::setPressure(int voice, float value) noexcept
{
    if (voice < 0)
    {
        for (float& t : pressureTarget)
            t = value;
        return;
    }
    if (voice < kDovrelVoices)
        pressureTarget[voice] = value;
}

// Groups with overlapping ranges each play the key. Key -1 bypasses range and channel, and only
// its off form has an effect, since noteOn refuses negative keys.
void DovrelVoiceManager::noteEvent(int key, bool on, int velocityValue, int channel) noexcept
{
    if (key == -1)
    {
        for (auto& g : groups)
        {
            if (g.getVoiceCount() < 1)
                continue;
            if (on)
                g.noteOn(-1, velocityValue);
            else
                g.noteOff(-1);
        }
        return;
    }
    for (int g = 0; g < kGroups; ++g)
    {
        if (key < lowestKey[g] || key > highestKey[g])
            continue;
        if (channelOf[g] != kAnyChannel && channelOf[g] != channel)
            continue;
        if (groups[g].getVoiceCount() < 1)
            continue;
        if (on)
            groups[g].noteOn(key, velocityValue);
        else
            groups[g].noteOff(key);
    }
}

// Wheel and bend are one slot shared by the voices, yet the voice index must be valid for them
// too.
ModuleOutput* DovrelVoiceManager::getSignal(int code, int voice) noexcept
{
    if (voice < 0 || voice >= kDovrelVoices)
        return nullptr;
    switch (code)
    {
    case kSignalWheel:
        return &wheel;
    case kSignalBend:
        return &bend;
    case kSignalPressure:
        return &pressure[voice];
    case kSignalGate:
        return &gate[voice];
    case kSignalKeyTrackA:
    case kSignalKeyTrackA + 1:
    case kSignalKeyTrackA + 2:
    case kSignalKeyTrackA + 3:
        return &keyTracking[code - kSignalKeyTrackA][voice];
    case kSignalVelocity:
        return &velocity[voice];
    default:
        return nullptr;
    }
}

// The use count makes updateBlock compute bend, wheel and pressure. Gate, pitch and velocity
// depend on the block alone, so they are still written after the last release.
ModuleOutput* DovrelVoiceManager::acquireSignal(int code, int voice) noexcept
{
    ModuleOutput* slot = getSignal(code, voice);
    if (slot == nullptr)
        return nullptr;
    if (slot->data == nullptr && pool != nullptr)
    {
        slot->data = pool->takeBuffer();
        slot->clear();
    }
    ++slot->useCount;
    slot->used = true;
    slot->dirty = true;
    return slot;
}

void DovrelVoiceManager::releaseSignal(int code, int voice) noexcept
{
    ModuleOutput* slot = getSignal(code, voice);
    if (slot == nullptr)
        return;
    if (--slot->useCount <= 0)
    {
        slot->useCount = 0;
        slot->used = false;
    }
}

void DovrelVoiceManager::setVoicePitch(int voice, float key, int velocityValue) noexcept
{
    if (voice < 0 || voice >= kDovrelVoices)
        return;
    for (int j = 0; j < 4; ++j)
    {
        float* block = keyTracking[j][voice].data;
        // The result is in octaves scaled by the amount: with centre 60 and amount 0.25, key 72
        // gives 12 x 0.25 / 12 = 0.25.
        if (block != nullptr)
            block[0] = (key - static_cast<float>(trackingCentre[j])) * trackingAmount[j] / 12.0f;
    }
    if (velocityValue > 0 && velocity[voice].data != nullptr)
        velocity[voice].data[0] = static_cast<float>(velocityValue) * kVelocityScale;
}

// One-pole smoothing that carries its state in current from block to block, even without a block
// to write. From 0 to 1 with the wheel's 3 ms coefficient, the first sample is about 0.0075 and
// the last of the 32 about 0.215.
void DovrelVoiceManager::smoothBlock(ModuleOutput& slot, float& current, float target,
                                     float coefficient, float snapBelow) noexcept
{
    float* block = slot.data;
    // Ends the approach exactly on the target, which the recursion would otherwise only creep
    // towards.
    if (std::fabs(current - target) < snapBelow)
    {
        current = target;
        if (block != nullptr)
            fillBlock(block, current);
        return;
    }
    float c = current;
    for (int i = 0; i < kBlockSize; ++i)
    {
        c = flushTiny(c - (c - target) * coefficient);
        if (block != nullptr)
            block[i] = c;
    }
    current = c;
}

void DovrelVoiceManager::updateBlock() noexcept
{
    constexpr float kSnap = 0.0001f;

    if (bend.useCount > 0)
    {
        // Bend runs from -1 to 1. A move from 0 to 1 starts with the fast coefficient and changes
        // to the slow one at the first block that begins within 0.5 of the target.
        const float d = std::fabs(bendCurrent - bendTarget);
        smoothBlock(bend, bendCurrent, bendTarget,
                    d > 0.5f ? fastBendCoefficient : slowBendCoefficient, kSnap);
    }
    else
    {
        bend.clearIfDirty();
    }

    if (wheel.useCount > 0)
        smoothBlock(wheel, wheelCurrent, wheelTarget, wheelCoefficient, kSnap);
    else
        wheel.clearIfDirty();

    for (int v = 0; v < kDovrelVoices; ++v)
    {
        if (pressure[v].useCount > 0)
        {
            smoothBlock(pressure[v], pressureCurrent[v], pressureTarget[v], pressureCoefficient,
                        kSnap);
        }
        else
        {
            // Pressure set while nothing reads it is dropped, so a later route starts from 0. Bend
            // and wheel keep their values instead.
            pressureTarget[v] = 0.0f;
            pressureCurrent[v] = 0.0f;
        }
    }

    // A block is 32 samples at every rate, shorter in time at a higher rate: the glide steps
    // by its share of a 44.1 kHz block (exactly 1 at 44.1 kHz).
    const float blockShare = pool != nullptr ? 44100.0f / pool->rate().sampleRate : 1.0f;
    for (auto& g : groups)
        g.updateGlide(blockShare);

    for (int v = 0; v < kDovrelVoices; ++v)
    {
        float* block = gate[v].data;
        // State 2 is a request to apply, 1 the block after it, 0 settled. The last request before
        // this point wins: off then on finds the block still at 1 and becomes a retrigger.
        if (gateState[v] == 2)
        {
            gateState[v] = 1;
            if (block == nullptr)
                continue;
            if (gateRequest[v] == 1)
            {
                if (block[0] >= 1.0f)
                {
                    // A retrigger of a sounding voice: one sample down so that the envelopes
                    // see a new attack.
                    block[1] = 0.0f;
                    // Samples 0 and 31 are not written because they still hold 1 from the earlier
                    // block.
                    for (int i = 2; i <= 30; ++i)
                        block[i] = 1.0f;
                }
                else
                {
                    fillBlock(block, 1.0f);
                    if (pool != nullptr)
                        pool->voice(v).startNote();
                }
            }
            else
            {
                fillBlock(block, 0.0f);
            }
        }
        else if (gateState[v] == 1)
        {
            // Refills the block once with the steady level. Otherwise the one-sample dip of a
            // retrigger would stay in it and repeat each block.
            gateState[v] = 0;
            if (block != nullptr)
                fillBlock(block, static_cast<float>(gateRequest[v]));
        }
    }
}
} // namespace dovrel
