/*
 * Turns each voice's signal into a smoothed level and two gates, one block at a time. Commands
 * between renders set voice states, smoothing and thresholds, and process then walks the voices:
 * it extends the envelope first and judges the gates after, since they may read the level just
 * written. Readers keep pointers to the ports, whose level data lies in one shared pool with a
 * stretch of history ahead of each voice's block. Construct resets rate, connections and use
 * flags, so these must be set after it.
 */
#include "engines/brex/synth/units/BrexFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
// A ratio of about 1.122, applied both ways: a threshold of -6 dB (0.501) gives a lower limit of
// 0.447 and an upper one of 0.562.
const float kHysteresis = static_cast<float>(std::pow(10.0, 0.05)); // 1 dB
}

int BrexFollower::construct(int voiceCount, int blockLength, int historyLength)
{
    release();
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
        for (auto& p : ports_)
        {
            p[v] = bxmPort{};
            p[v].historyLength = historyLength;
            p[v].blockLength = blockLength;
        }
        ports_[kLevel][v].data = base_[v] + historyLength;
        for (int g = 0; g < 2; ++g)
        {
            gates_[g][v] = bxmGateRecord{};
            ports_[1 + g][v].kind = bxmPort::kGate;
            ports_[1 + g][v].constant = 1;
            ports_[1 + g][v].gate = &gates_[g][v];
        }
        inputs_[0][v] = inputs_[1][v] = nullptr;
        state_[v] = 18;
        envelope_[v] = 0.0f;
        written_[v] = false;
    }
    time_ = 20.0f;
    // A coefficient of 1 makes the envelope equal the rectified input until the first recompute.
    k_ = 1.0f;
    threshold_ = 0.5f;
    lower_ = threshold_ / kHysteresis;
    upper_ = threshold_ * kHysteresis;
    mode_ = 0;
    levelUsed_ = gatesUsed_ = clearPending_ = false;
    rate_ = 44100.0f;
    return 0;
}

void BrexFollower::release() noexcept
{
    pool_.release();
    // Pointers from outputPort outlive the pool, so the level ports must not keep addresses inside
    // it. The gate ports point at members and stay valid.
    for (bxmPort& p : ports_[kLevel])
        p.data = nullptr;
}

void BrexFollower::recompute() noexcept
{
    // The time constant in samples is time_ * rate_ / 100: 20 at 44.1 kHz is 8820 samples, so k_
    // is about 0.000113.
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (time_ * rate_ / 100.0)));
}

void BrexFollower::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    recompute();
}

int BrexFollower::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 36:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 38:
        state_[std::min(std::max(r.voice, 0), voiceCount_ - 1)] = r.state;
        break;
    case 39:
        mode_ = r.mode;
        // The floor keeps the division in recompute away from zero.
        time_ = std::max(r.time, 0.001f);
        recompute();
        threshold_ = static_cast<float>(std::pow(10.0, r.thresholdDb * 0.05));
        lower_ = threshold_ / kHysteresis;
        upper_ = threshold_ * kHysteresis;
        break;
    default:
        break;
    }
    return 0;
}

void BrexFollower::setUse(bool level, bool gates) noexcept
{
    // Only the change from used to unused asks for a clear; the next process that finds the unit
    // unused does it once.
    if (inUse() && !(level || gates))
        clearPending_ = true;
    levelUsed_ = level;
    gatesUsed_ = gates;
}

bxmPort* BrexFollower::outputPort(int output, int voice) noexcept
{
    return &ports_[std::min(std::max(output, 0), 2)][clampVoice(voice)];
}

void BrexFollower::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input == kSignalInput || input == kControlInput)
        inputs_[input][clampVoice(voice)] = port;
}

void BrexFollower::process() noexcept
{
    if (!pool_)
        return;
    const int n = blockLength_;
    const int length = n + historyLength_;
    if (!inUse())
    {
        if (clearPending_)
        {
            clearPending_ = false;
            std::fill(pool_.get(), pool_.get() + kVoices * length, 0.0f);
            for (int v = 0; v < kVoices; ++v)
            {
                envelope_[v] = 0.0f;
                gates_[0][v] = gates_[1][v] = bxmGateRecord{};
            }
        }
        return;
    }
    bool anyAbove = false;
    bool newAbove = false;
    for (int v = 0; v < voiceCount_; ++v)
    {
        if (state_[v] != kSounding)
        {
            // Only the voice's own fields are reset: voice 0's any-voice fields must survive for
            // the comparison with the previous block below.
            gates_[0][v].state = gates_[0][v].retrigger = 0;
            gates_[1][v].state = gates_[1][v].retrigger = 0;
            if (written_[v])
                std::fill(base_[v], base_[v] + length, 0.0f);
            written_[v] = false;
            envelope_[v] = 0.0f;
            continue;
        }
        const bxmPort* signal = inputs_[kSignalInput][v];
        float* out = base_[v] + historyLength_;
        if (signal != nullptr && signal->data != nullptr)
        {
            // The previous block's tail moves in front of data, so data[-1] is its last sample.
            // The ranges overlap when the history is longer than a block.
            std::memmove(base_[v], base_[v] + n,
                         sizeof(float) * static_cast<size_t>(historyLength_));
            ports_[kLevel][v].constant = mode_ == 0 ? 1 : signal->constant;
            float e = envelope_[v];
            for (int i = 0; i < n; ++i)
            {
                e += k_ * (std::fabs(signal->data[i]) - e);
                out[i] = e;
            }
            // A decaying envelope is cut to zero before it reaches subnormal floats, which can be
            // slow to compute.
            envelope_[v] = std::fabs(e) < 1e-37f ? 0.0f : e;
            written_[v] = true;
        }
        else if (written_[v])
        {
            std::fill(base_[v], base_[v] + length, 0.0f);
            written_[v] = false;
        }
        if (!gatesUsed_)
        {
            gates_[0][v] = gates_[1][v] = bxmGateRecord{};
            continue;
        }
        const bxmPort* control = inputs_[kControlInput][v];
        const float* level = control != nullptr && control->data != nullptr ? control->data : out;
        const bool constant = control != nullptr && control->data != nullptr
                                  ? control->constant != 0
                                  : ports_[kLevel][v].constant != 0;
        const int was = gates_[0][v].state;
        // A constant level is judged by its first sample alone. Values between the two limits
        // change neither gate.
        for (int i = 0; i < (constant ? 1 : n); ++i)
        {
            const float a = std::fabs(level[i]);
            if (a > upper_)
            {
                gates_[0][v].state = 1;
                gates_[1][v].state = 0;
            }
            else if (a < lower_)
            {
                gates_[0][v].state = 0;
                gates_[1][v].state = 1;
            }
        }
        if (gates_[0][v].state == 1)
        {
            anyAbove = true;
            newAbove = newAbove || was == 0;
        }
    }
    if (!gatesUsed_)
        return;
    bxmGateRecord& above = gates_[0][0];
    bxmGateRecord& below = gates_[1][0];
    if (anyAbove)
    {
        // This reads last block's any-voice state, so it must come before the next line. If voice
        // 0 is high and voice 3 crosses, the mark is 1 for that block and 0 in the next; a first
        // crossing from all low raises only the state.
        above.anyVoiceRetrigger = above.anyVoiceState == 1 && newAbove ? 1 : 0;
        above.anyVoiceState = 1;
        below.anyVoiceState = below.anyVoiceRetrigger = 0;
    }
    else
    {
        above.anyVoiceState = above.anyVoiceRetrigger = 0;
        below.anyVoiceRetrigger = 0;
        // With no voice above, this is high even when no voice sounds.
        below.anyVoiceState = 1;
    }
}

} // namespace brex
