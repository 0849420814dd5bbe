/*
 * Renders one envelope per voice, a block at a time, into buffers that the voices' ports expose
 * with history in front. renderBlock() picks the voices to run. renderVoice() reads the voice's
 * gate once at the start of the block, changes state on an edge or retrigger, then glides the
 * level exponentially towards the current segment's target. The path is attack, slope if the peak
 * is not 1, decay, sustain, release and finished, with an optional fall before the attack. Times
 * and levels set through command() reach sounding voices at their next block. Nothing is rendered
 * until construct() has succeeded.
 */
#include "engines/brex/synth/units/BrexEnvelope.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

int BrexEnvelope::construct(int voiceCount, int blockLength, int historyLength, int kind)
{
    release();
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    kind_ = kind;
    const int length = blockLength + historyLength;
    // Room for kVoices voices whatever voiceCount asks, so command 52 can raise the count later
    // without allocating. With blocks of 64 and a history of 4, voice 2's buffer starts at 136 and
    // its data at 140.
    pool_.allocate(static_cast<size_t>(length * kVoices));
    if (!pool_)
        return 1;
    for (int v = 0; v < kVoices; ++v)
    {
        buffer_[v] = pool_.get() + v * length;
        ports_[v] = bxmPort{};
        ports_[v].data = buffer_[v] + historyLength;
        ports_[v].historyLength = historyLength;
        ports_[v].blockLength = blockLength;
        voices_[v] = Voice{};
        gate_[v] = nullptr;
    }
    samplesPerMs_ = 44.1f;
    rate_ = 44100.0f;
    peak_ = sustain_ = attackScale_ = 1.0f;
    loopSetting_ = restartSetting_ = holdMode_ = 0;
    // Until the first times arrive: the floors.
    attackMs_ = kMinAttackMs;
    slopeMs_ = decayMs_ = kMinDecayMs;
    releaseMs_ = kMinReleaseMs;
    makeCoefficients();
    inUse_ = clearPending_ = false;
    return 0;
}

void BrexEnvelope::release() noexcept
{
    pool_.release();
    for (int v = 0; v < kVoices; ++v)
    {
        buffer_[v] = nullptr;
        // The ports outlive the pool, so their pointers into it are cleared with it.
        ports_[v].data = nullptr;
    }
}

void BrexEnvelope::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    samplesPerMs_ = rate / 1000.0f;
    // The times hold in milliseconds at the new rate too: a rate change from the host comes
    // after the preset has set them.
    makeCoefficients();
}

void BrexEnvelope::makeCoefficients() noexcept
{
    attackK_ = coefficient(attackMs_);
    slopeK_ = coefficient(slopeMs_);
    decayK_ = coefficient(decayMs_);
    releaseK_ = coefficient(releaseMs_);
}

float BrexEnvelope::coefficient(float ms) const noexcept
{
    // The step of a one-pole glide: 10 ms at 44100 Hz is 441 samples and gives about 0.00227,
    // which covers some 63% of the distance to the target in those 10 ms.
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(samplesPerMs_) * ms)));
}

int BrexEnvelope::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 52:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 53:
    {
        Voice& v = voices_[std::min(std::max(r.voice, 0), voiceCount_ - 1)];
        v.loop = 0;
        // Cuts the voice without a release; the next render zeroes its buffer if the level was not
        // 0. lastGate stays as it was, so a gate still held does not start the voice again by
        // itself.
        v.state = kIdle;
        break;
    }
    case 54:
        peak_ = r.peak;
        sustain_ = r.sustain;
        attackMs_ = std::max(r.attackMs, kMinAttackMs);
        slopeMs_ = std::max(r.slopeMs, kMinDecayMs);
        decayMs_ = std::max(r.decayMs, kMinDecayMs);
        releaseMs_ = std::max(r.releaseMs, kMinReleaseMs);
        // The coefficients act on sounding voices from their next block, whereas the loop and
        // restart settings below are looked up when a gate starts a voice.
        makeCoefficients();
        loopSetting_ = r.loop;
        restartSetting_ = r.restart;
        break;
    case 55:
        holdMode_ = r.holdMode;
        break;
    default:
        break;
    }
    return 0;
}

void BrexEnvelope::setInUse(bool inUse) noexcept
{
    // Entering use arms a clearing that renderBlock() carries out in the first block after use
    // ends. Readers of the ports then find zeros, and further unused blocks cost nothing.
    if (inUse && !inUse_)
        clearPending_ = true;
    inUse_ = inUse;
}

void BrexEnvelope::renderBlock() noexcept
{
    if (!pool_)
        return;
    if (!inUse_)
    {
        if (clearPending_)
        {
            clearPending_ = false;
            std::fill(pool_.get(), pool_.get() + (blockLength_ + historyLength_) * kVoices, 0.0f);
            for (Voice& v : voices_)
            {
                v.state = kIdle;
                v.level = 0.0f;
            }
        }
        return;
    }
    // Voices above a reduced count finish what they play.
    int handled = voiceCount_;
    // With a count of 4 and voice 9 still in release, handled becomes 10, so voices 4 to 8 are
    // visited as well.
    for (int v = kVoices - 1; v >= handled; --v)
        if (voices_[v].state != kFinished && voices_[v].state != kIdle)
        {
            handled = v + 1;
            break;
        }
    for (int v = 0; v < handled; ++v)
        renderVoice(v);
}

WAVORIUM_AVX2_CLONES void BrexEnvelope::renderVoice(int v) noexcept
{
    Voice& voice = voices_[v];
    const bxmPort* gatePort = gate_[v];
    // The port keeps its gate pointer in a union with the sync positions, so the kind must be
    // checked before the pointer is read as a gate record.
    if (gatePort != nullptr && gatePort->kind == bxmPort::kGate)
    {
        // An auxiliary envelope fed by a shared gate reads voice 0's record, which the port
        // of voice 0 holds; the core's gates are per voice.
        const bxmGateRecord* g = gatePort->gate;
        if (g != nullptr)
        {
            const int value = g->state != 0 ? 1 : 0;
            // A retrigger acts without an edge, so a new note under a held gate starts the attack
            // again.
            if (value != voice.lastGate || g->retrigger != 0)
            {
                if (value == 1)
                {
                    if (restartSetting_ == 1)
                    {
                        voice.state = kRestart;
                        voice.target = 1.0f;
                    }
                    else
                    {
                        voice.state = kAttack;
                        // Level + 1 (0.3 aims at 1.3), but a retrigger from half level or
                        // more aims just above full level instead of overshooting far.
                        voice.target = voice.level + 1.0f;
                        if (voice.target >= kRetriggerLimit)
                            voice.target = kRetriggerCap;
                    }
                    voice.age = 0;
                    voice.releaseCount = 0;
                    // Copied at the trigger, so a changed loop setting waits for the next one.
                    // Gate-off clears the copy, and the release then ends in kFinished instead of
                    // a new attack.
                    voice.loop = loopSetting_;
                    voice.slopeStart = peak_ * voice.target;
                }
                else
                {
                    voice.state = kRelease;
                    voice.loop = 0;
                }
            }
            voice.lastGate = value;
        }
    }

    float* base = buffer_[v];
    if (voice.state == kIdle)
    {
        // Zeroed once, history included; the level is then 0 and later idle blocks leave the
        // buffer alone.
        if (voice.level != 0.0f)
        {
            voice.level = 0.0f;
            std::fill(base, base + blockLength_ + historyLength_, 0.0f);
        }
        return;
    }
    // The end of the previous block becomes the history before new samples overwrite it. The two
    // ranges overlap when the history is longer than the block, which memmove allows and memcpy
    // does not.
    std::memmove(base, base + blockLength_, sizeof(float) * static_cast<size_t>(historyLength_));
    float* out = base + historyLength_;
    // Keeps a fading level from sinking block by block into denormal floats, which many processors
    // handle slowly.
    float level = std::fabs(voice.level) < 1e-20f ? 0.0f : voice.level;
    ++voice.age;
    const int n = blockLength_;
    switch (voice.state)
    {
    // The fall towards 0 takes exactly one block, and the attack then starts from whatever level
    // is left.
    case kRestart:
        for (int i = 0; i < n; ++i)
        {
            level += fastK_ * (0.0f - level);
            out[i] = level;
        }
        voice.state = kAttack;
        break;
    case kAttack:
    case kSlope:
    case kDecay:
    {
        float k = voice.state == kAttack ? attackK_ : (voice.state == kSlope ? slopeK_ : decayK_);
        float target = voice.state == kAttack  ? attackScale_ * voice.target
                       : voice.state == kSlope ? peak_
                                               : sustain_;
        // Segments change at the exact sample: k and target are swapped while level runs on, so
        // the output has no jump at the joint.
        for (int i = 0; i < n; ++i)
        {
            level += k * (target - level);
            if (voice.state == kAttack)
            {
                // A glide like this closes in on its target without a definite arrival, so coming
                // within kSegmentEnd of it ends the segment.
                if (level > voice.target - kSegmentEnd)
                {
                    if (peak_ != 1.0f)
                    {
                        voice.state = kSlope;
                        k = slopeK_;
                        target = peak_;
                    }
                    else
                    {
                        voice.state = kDecay;
                        k = decayK_;
                        target = sustain_;
                    }
                }
            }
            else if (voice.state == kSlope)
            {
                if (level < peak_ + kSegmentEnd)
                {
                    voice.state = kDecay;
                    k = decayK_;
                    target = sustain_;
                }
            }
            else if (level < sustain_ + kSegmentEnd)
            {
                // k keeps the decay's value for the rest of this block, and sustainK_ takes over
                // in the next. If sustain lies above the level, the test passes at the first decay
                // sample and the level rises to sustain from there.
                voice.state = kSustain;
                target = sustain_;
            }
            out[i] = level;
        }
        break;
    }
    case kSustain:
        // sustain_ is read again for each block, so a change made under a held gate is glided to
        // instead of jumped to.
        if (!voice.loop)
        {
            // Coefficients in locals: the stores through out could otherwise alias them.
            const float k = sustainK_;
            const float target = sustain_;
            if (level + k * (target - level) == level)
                // The glide has settled where its step rounds away: every sample is the same.
                std::fill(out, out + n, level);
            else
                for (int i = 0; i < n; ++i)
                {
                    level += k * (target - level);
                    out[i] = level;
                }
            break;
        }
        // A looping envelope releases as soon as it reaches sustain.
        voice.state = kRelease;
        // The decay has already filled its own block, so a looped release starts on a block
        // boundary.
        [[fallthrough]];
    case kRelease:
        if (!voice.loop)
            ++voice.releaseCount;
        // In this mode the level returns to sustain at the decay's rate. The state remains
        // kRelease, so the voice does not reach kFinished while the mode lasts.
        if (holdMode_)
        {
            for (int i = 0; i < n; ++i)
            {
                level += decayK_ * (sustain_ - level);
                out[i] = level;
            }
            break;
        }
        for (int i = 0; i < n; ++i)
        {
            if (voice.state == kRelease)
            {
                level += releaseK_ * (0.0f - level);
                if (level < kReleaseEnd)
                {
                    // A loop goes on within the block: the next sample already climbs towards
                    // voice.target as the trigger set it. The end of that attack is tested from
                    // the next block on.
                    if (voice.loop)
                        voice.state = kAttack;
                    else
                    {
                        voice.state = kFinished;
                        if (level > -1e-37f && level < 1e-37f)
                            level = 0.0f;
                    }
                }
            }
            else if (voice.state == kAttack)
                level += attackK_ * (attackScale_ * voice.target - level);
            out[i] = level;
        }
        break;
    // Holds the level at which the release ended, which may lie just under kReleaseEnd instead of
    // at 0. A later attack starts from that level, without a step.
    case kFinished:
    default:
        for (int i = 0; i < n; ++i)
            out[i] = level;
        break;
    }
    voice.level = level;
}

} // namespace brex
