/*
 * Takes a sample of the input on a gate or on a clock, holds it, and glides the output towards it.
 * command sets voices, clock and glide, and process renders a block per voice into a
 * history-plus-block buffer exposed through a port. held_ is the sample taken and value_ the
 * glided output; both carry over between blocks and return to zero when the voice is cleared.
 * construct sets 44100 Hz and drops the connections, so setSampleRate and connectInput come after
 * it.
 */
#include "engines/brex/synth/units/BrexSampleHold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

int BrexSampleHold::construct(int voiceCount, int blockLength, int historyLength,
                              const shared_synth::SampledTable* exp64)
{
    release();
    if (exp64 == nullptr)
        return 1;
    exp64_ = exp64;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    pool_.allocate(static_cast<size_t>(kVoices * length));
    if (!pool_)
        return 1;
    for (int v = 0; v < kVoices; ++v)
    {
        base_[v] = pool_.get() + v * length;
        ports_[v] = bxmPort{};
        ports_[v].data = base_[v] + historyLength;
        ports_[v].historyLength = historyLength;
        ports_[v].blockLength = blockLength;
        inputs_[0][v] = inputs_[1][v] = inputs_[2][v] = nullptr;
        state_[v] = 18;
        held_[v] = value_[v] = 0.0f;
        counter_[v] = 0.0;
        lastTrigger_[v] = 0;
        written_[v] = false;
    }
    clock_ = effective_ = 1.0f;
    glideMs_ = 0.01f;
    triggerMode_ = 0;
    fmAmount_ = 0.0f;
    inUse_ = clearPending_ = false;
    setSampleRate(44100.0f);
    return 0;
}

void BrexSampleHold::release() noexcept
{
    pool_.release();
    for (bxmPort& p : ports_)
        p.data = nullptr;
}

void BrexSampleHold::glideCoefficient() noexcept
{
    // A time of zero or less jumps straight to the held value and avoids a division by zero; 10 ms
    // at 44100 Hz is 441 samples, a coefficient of about 0.0023.
    glideK_ = glideMs_ <= 0.0f
                  ? 1.0f
                  : static_cast<float>(1.0 - std::exp(-1.0 / (glideMs_ * rate_ / 1000.0)));
}

void BrexSampleHold::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    glideCoefficient();
}

int BrexSampleHold::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 52:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 54:
        state_[std::min(std::max(r.voice, 0), voiceCount_ - 1)] = r.state;
        break;
    case 55:
        clock_ = r.clockHz;
        glideMs_ = r.glideMs;
        triggerMode_ = r.triggerMode;
        fmAmount_ = r.fmAmount;
        glideCoefficient();
        break;
    default:
        break;
    }
    return 0;
}

void BrexSampleHold::setInUse(bool inUse) noexcept
{
    if (inUse_ && !inUse)
        clearPending_ = true;
    inUse_ = inUse;
}

void BrexSampleHold::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input >= 0 && input < 3)
        inputs_[input][clampVoice(voice)] = port;
}

void BrexSampleHold::clearVoice(int v) noexcept
{
    if (written_[v])
        std::fill(base_[v], base_[v] + blockLength_ + historyLength_, 0.0f);
    written_[v] = false;
    // Zeroed even when no buffer was written, so a voice that starts again glides from zero and
    // not from its old level.
    held_[v] = value_[v] = 0.0f;
}

void BrexSampleHold::process() noexcept
{
    if (!pool_)
        return;
    const int n = blockLength_;
    if (!inUse_)
    {
        if (clearPending_)
        {
            clearPending_ = false;
            for (int v = 0; v < kVoices; ++v)
            {
                // Setting the flag first makes clearVoice wipe the buffer whatever the flag said.
                written_[v] = true;
                clearVoice(v);
            }
        }
        return;
    }
    // With a shared input, the state of voice 0 alone decides whether anything is rendered.
    const bool shared = inputs_[kInput][0] != nullptr && inputs_[kInput][0]->shared;
    const int count = shared ? 1 : voiceCount_;
    // A shared input gives one output that every voice reads.
    for (int v = 1; v < kVoices; ++v)
    {
        // Set again per block, so a voice gets its own buffer back once the input is no longer
        // shared.
        ports_[v].shared = shared ? 1 : 0;
        ports_[v].data = (shared ? base_[0] : base_[v]) + historyLength_;
    }
    for (int v = 0; v < count; ++v)
    {
        const bxmPort* in = inputs_[kInput][v];
        if (state_[v] != kSounding || in == nullptr || in->data == nullptr)
        {
            clearVoice(v);
            continue;
        }
        bxmPort& out = ports_[v];
        out.shared = shared ? 1 : 0;
        out.constant = in->constant;
        std::memmove(base_[v], base_[v] + n, sizeof(float) * static_cast<size_t>(historyLength_));
        float* y = base_[v] + historyLength_;
        float value = value_[v];
        written_[v] = true;
        if (triggerMode_ == 1)
        {
            // Restarting the count makes a return to clock mode begin a fresh period.
            counter_[v] = 0.0;
            const bxmPort* t = inputs_[kTrigger][v];
            if (t != nullptr && t->kind == bxmPort::kGate && t->gate != nullptr)
            {
                const bxmGateRecord& g = *t->gate;
                // Samples on a change to state 1, or on a retrigger while it stays at 1.
                // lastTrigger_ also records other states, so the next 1 counts as a change.
                if (g.state == 1 && (g.state != lastTrigger_[v] || g.retrigger != 0))
                    held_[v] = in->data[0];
                lastTrigger_[v] = g.state;
            }
            for (int i = 0; i < n; ++i)
            {
                value -= (value - held_[v]) * glideK_;
                y[i] = value;
            }
            out.constant = 1;
        }
        else
        {
            float rate = clock_;
            if (const bxmPort* fm = inputs_[kFm][v];
                fm != nullptr && fm->data != nullptr && fm->data[0] != 0.0f)
                rate = clock_ * exp64_->lookup(fmAmount_ * fm->data[0]);
            // The floor keeps the period finite when the clock is zero or negative.
            rate = std::max(rate, 1e-6f);
            effective_ = rate;
            out.constant = rate <= 250.0f ? 1 : 0;
            const double period = rate_ / rate;
            // True when this block cannot complete the period. A 100 Hz clock at 44100 Hz has a
            // period of 441: with n = 44 and the counter at 396, 397 > 396 moves it on to 440, and
            // the next block samples at its first input.
            if (period - n > counter_[v])
            {
                counter_[v] += n;
                for (int i = 0; i < n; ++i)
                {
                    value -= (value - held_[v]) * glideK_;
                    y[i] = value;
                }
            }
            else
                for (int i = 0; i < n; ++i)
                {
                    counter_[v] += 1.0;
                    if (counter_[v] >= period)
                    {
                        // Keeping the remainder preserves the average rate: a period of 100.5
                        // gives holds of 101 and 100 samples in turn.
                        counter_[v] -= period;
                        held_[v] = in->data[i];
                    }
                    value -= (value - held_[v]) * glideK_;
                    y[i] = value;
                }
        }
        // Stops a glide to zero from lingering in denormal floats, which many processors handle
        // slowly.
        value_[v] = std::fabs(value) < 1e-37f ? 0.0f : value;
    }
}

} // namespace brex
