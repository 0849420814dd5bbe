/*
 * Multiplies the audio of each sounding voice by a carrier and blends it with the dry signal into
 * a buffer exposed through the voice's port. command and connectInput set up what to render;
 * process derives frequency and depth once per block from the first sample of the modulation
 * inputs, then works sample by sample. A buffer holds history followed by the current block, and
 * written_ marks the ones to wipe when a voice stops. construct sets 44100 Hz and drops the
 * connections, so the real rate and the inputs are set after it.
 */
#include "engines/brex/synth/units/BrexRingModulator.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

namespace
{
constexpr int kTable = 8192;
}

int BrexRingModulator::construct(int voiceCount, int blockLength, int historyLength,
                                 const float* sine)
{
    release();
    if (sine == nullptr)
        return 1;
    sine_ = sine;
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    // Space is reserved for all 32 voices, whatever voiceCount says, so code 35 can raise the
    // count without allocating.
    pool_.allocate(static_cast<size_t>(kVoices * length));
    if (!pool_ || !resamplers_.allocate(2 * kVoices))
    {
        release();
        return 1;
    }
    for (int v = 0; v < kVoices; ++v)
    {
        base_[v] = pool_.get() + v * length;
        ports_[v] = bxmPort{};
        ports_[v].data = base_[v] + historyLength;
        ports_[v].historyLength = historyLength;
        ports_[v].blockLength = blockLength;
        for (auto& in : inputs_)
            in[v] = nullptr;
        // process renders state 16 alone, so a voice stays silent until code 36 starts it.
        state_[v] = 18;
        phase_[v] = 0.0;
        depthSmoothed_[v] = 1.0f;
        written_[v] = false;
    }
    baseFrequency_ = frequency_ = 100.0f;
    depthTarget_ = fmAmount_ = depthAmount_ = 1.0f;
    oversampling_ = 0;
    inUse_ = clearPending_ = false;
    setSampleRate(44100.0f);
    return 0;
}

void BrexRingModulator::release() noexcept
{
    pool_.release();
    resamplers_.release();
    // The ports outlive the pool, so a pointer obtained from outputPort finds null instead of
    // freed memory.
    for (bxmPort& p : ports_)
        p.data = nullptr;
}

void BrexRingModulator::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 3e-6)));
}

int BrexRingModulator::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 34:
        baseFrequency_ = r.frequencyHz;
        depthTarget_ = std::max(r.value, 0.0f);
        oversampling_ = r.flagOrState;
        break;
    case 35:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 36:
        // The index is limited by the current count: with 3 voices, voice 5 would set voice 2, so
        // a larger count has to be sent first.
        state_[std::min(std::max(r.voice, 0), voiceCount_ - 1)] = r.flagOrState;
        break;
    case 37:
        fmAmount_ = r.value;
        break;
    case 38:
        depthAmount_ = r.value;
        break;
    default:
        break;
    }
    return 0;
}

void BrexRingModulator::setInUse(bool inUse) noexcept
{
    if (inUse_ && !inUse)
        clearPending_ = true;
    inUse_ = inUse;
}

void BrexRingModulator::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input >= 0 && input < 4)
        inputs_[input][clampVoice(voice)] = port;
}

float BrexRingModulator::carrier(int v) noexcept
{
    double& p = phase_[v];
    p = shared_synth::foldRunawayPhase(p + increment_, static_cast<double>(kTable));
    // Wrapping above 8191 can leave p between -1 and 0: 8191.5 becomes -0.5, the cast gives index
    // 0, and f = -0.5 extends the first segment backwards.
    while (p > kTable - 1)
        p -= kTable;
    const int i = static_cast<int>(p);
    const float f = static_cast<float>(p - i);
    return (1.0f - f) * sine_[i] + f * sine_[i + 1];
}

void BrexRingModulator::clearVoice(int v) noexcept
{
    if (!written_[v])
        return;
    std::fill(base_[v], base_[v] + blockLength_ + historyLength_, 0.0f);
    resamplers_[static_cast<size_t>(2 * v)].reset();
    resamplers_[static_cast<size_t>(2 * v + 1)].reset();
    written_[v] = false;
}

void BrexRingModulator::process() noexcept
{
    if (!pool_)
        return;
    if (!inUse_)
    {
        if (clearPending_)
        {
            clearPending_ = false;
            // Covers all 32, as voices above a lowered count may still hold sound.
            for (int v = 0; v < kVoices; ++v)
                clearVoice(v);
        }
        return;
    }
    const int n = blockLength_;
    for (int v = 0; v < voiceCount_; ++v)
    {
        const bxmPort* audio = inputs_[kAudio][v];
        if (state_[v] != 16 || audio == nullptr || audio->data == nullptr)
        {
            clearVoice(v);
            continue;
        }
        float f = baseFrequency_;
        // A product m of 0.5 multiplies by 8, so 100 Hz becomes 800 Hz.
        if (const bxmPort* fm = inputs_[kFm][v]; fm != nullptr && fm->data != nullptr)
            if (const float m = fmAmount_ * fm->data[0]; m != 0.0f)
                f = baseFrequency_ * static_cast<float>(std::pow(64.0, m));
        float depth = depthTarget_;
        // The added 0.01 lets modulation open a depth of zero: m = 1 gives 100 x 0.01 = 1.
        if (const bxmPort* dp = inputs_[kDepth][v]; dp != nullptr && dp->data != nullptr)
            if (const float m = depthAmount_ * dp->data[0]; m != 0.0f)
                depth = static_cast<float>(std::pow(10.0, 2.0 * m)) * (depthTarget_ + 0.01f);
        depth = std::min(std::max(depth, 0.0f), 1.0f);
        frequency_ = std::min(std::max(f, 0.01f), 5000.0f);
        // carrier() reads this shared member, so it has to be set before the voice's sample loop;
        // 100 Hz at 44100 Hz gives about 18.6, or 9.3 when oversampling.
        increment_ = kTable * static_cast<double>(frequency_) / rate_ * (oversampling_ ? 0.5 : 1.0);
        float& d = depthSmoothed_[v];
        if (std::fabs(d - depth) <= 0.0001f)
            d = depth;
        else
            d -= (d - depth) * k_;

        float* b = base_[v];
        // The tail of the last block becomes the history before y is overwritten. memmove copes
        // with a history longer than the block, where the ranges overlap.
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        float* y = b + historyLength_;
        written_[v] = true;
        const float* x = audio->data;
        const bxmPort* mult = inputs_[kMultiplier][v];
        const float* m = mult != nullptr ? mult->data : nullptr;
        shared_synth::Resampler2x& ra = resamplers_[static_cast<size_t>(2 * v)];
        shared_synth::Resampler2x& rm = resamplers_[static_cast<size_t>(2 * v + 1)];
        for (int i = 0; i < n; ++i)
        {
            const float xi = x[i];
            if (m != nullptr && oversampling_)
            {
                float x1, x2, m1, m2;
                ra.interpolate(xi, x1, x2);
                rm.interpolate(m[i], m1, m2);
                y[i] = ra.decimate(x1 * m1 * d, x2 * m2 * d) + (1.0f - d) * xi;
            }
            else if (m != nullptr)
                y[i] = xi * d * m[i] + (1.0f - d) * xi;
            else if (oversampling_)
            {
                float x1, x2;
                ra.interpolate(xi, x1, x2);
                // Separate statements fix the order: as arguments of one call, the two phase
                // advances could be evaluated either way round.
                const float c1 = carrier(v);
                const float c2 = carrier(v);
                y[i] = ra.decimate(x1 * d * c1, x2 * d * c2) + (1.0f - d) * xi;
            }
            else
                y[i] = (1.0f - d) * xi + xi * d * carrier(v);
        }
    }
}

} // namespace brex
