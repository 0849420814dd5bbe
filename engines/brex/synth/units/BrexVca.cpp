#include "engines/brex/synth/units/BrexVca.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

int BrexVca::construct(int voiceCount, int blockLength, int historyLength)
{
    release();
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    pool_.reset(new (std::nothrow) float[static_cast<size_t>(length * kVoices)]);
    gain_.reset(new (std::nothrow) float[static_cast<size_t>(length)]);
    if (!pool_ || !gain_ || clipper_.construct() != 0)
    {
        release();
        return 1;
    }
    std::fill(pool_.get(), pool_.get() + length * kVoices, 0.0f);
    for (int v = 0; v < kVoices; ++v)
    {
        base_[v] = pool_.get() + v * length;
        ports_[v] = bxmPort{};
        ports_[v].data = base_[v] + historyLength;
        ports_[v].historyLength = historyLength;
        ports_[v].blockLength = blockLength;
        audio_[v] = envelope_[v] = am_[v] = nullptr;
        state_[v] = kFree;
        amGain_[v] = 0.0f;
        dc_[v] = 0.0f;
        active_[v] = 1;
    }
    amAmount_ = 0.0f;
    volumeTarget_ = volume_ = 0.0f;
    clip_ = allVoices_ = 0;
    audioConnections_ = 0;
    clearPending_ = false;
    setSampleRate(44100.0f);
    return 0;
}

void BrexVca::release() noexcept
{
    pool_.reset();
    gain_.reset();
    clipper_.release();
    for (int v = 0; v < kVoices; ++v)
    {
        base_[v] = nullptr;
        ports_[v].data = nullptr;
    }
}

void BrexVca::setSampleRate(float rate) noexcept
{
    const double r = rate;
    amSampleK_ = static_cast<float>(1.0 - std::exp(-1.0 / (r * 0.001)));
    amBlockK_ = static_cast<float>(1.0 - std::exp(-blockLength_ / (r * 0.001)));
    volumeK_ = static_cast<float>(1.0 - std::exp(-blockLength_ / (r * 0.01)));
    dcPole_ = static_cast<float>(std::pow(10.0, -16.0 / r));
    clipper_.setSampleRate(rate);
}

int BrexVca::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 100:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 101:
        state_[std::min(std::max(r.voice, 0), voiceCount_ - 1)] = r.state;
        break;
    case 102:
        amAmount_ = r.amAmount;
        break;
    case 103:
        clip_ = r.clip;
        break;
    case 104:
        allVoices_ = 1;
        break;
    case 105:
        allVoices_ = 0;
        break;
    case 112:
        volumeTarget_ = static_cast<float>(std::pow(10.0, static_cast<double>(r.volumeDb) * 0.05));
        break;
    default:
        break;
    }
    return 0;
}

void BrexVca::connectAudio(int voice, const bxmPort* port) noexcept
{
    const int v = clampVoice(voice);
    if (audio_[v] == nullptr)
    {
        if (audioConnections_ == 0)
            clearPending_ = true;
        ++audioConnections_;
    }
    audio_[v] = port;
}

void BrexVca::disconnectAudio(int voice) noexcept
{
    const int v = clampVoice(voice);
    if (audio_[v] != nullptr)
    {
        audio_[v] = nullptr;
        --audioConnections_;
    }
}

void BrexVca::settle(int v) noexcept
{
    if (clip_)
        clipper_.reset(v);
    dc_[v] = 0.0f;
}

void BrexVca::process() noexcept
{
    if (!pool_)
        return;
    const int n = blockLength_;
    if (!inUse())
    {
        if (clearPending_)
        {
            clearPending_ = false;
            std::fill(pool_.get(), pool_.get() + (n + historyLength_) * kVoices, 0.0f);
            for (int v = 0; v < kVoices; ++v)
                settle(v);
        }
        return;
    }
    volume_ += (volumeTarget_ - volume_) * volumeK_;
    float* gain = gain_.get();
    const float l = dcPole_;
    for (int v = 0; v < voiceCount_; ++v)
    {
        if (!allVoices_ && state_[v] != kSounding)
        {
            settle(v);
            continue;
        }
        const bxmPort* env = envelope_[v];
        const float* e = env != nullptr ? env->data : nullptr;
        if (e == nullptr)
            std::fill(gain, gain + n, 0.0f);
        else if (const bxmPort* am = am_[v]; am != nullptr && am->data != nullptr)
        {
            const float* m = am->data;
            float s = amGain_[v];
            const float twoA = 2.0f * amAmount_;
            if (am->constant)
            {
                s -= (s - static_cast<float>(std::pow(10.0, twoA * m[0]))) * amBlockK_;
                for (int j = 0; j < n; ++j)
                    gain[j] = s * e[j];
            }
            else
                for (int j = 0; j < n; ++j)
                {
                    s -= (s - static_cast<float>(std::pow(10.0, twoA * m[j]))) * amSampleK_;
                    gain[j] = s * e[j];
                }
            amGain_[v] = s;
        }
        else
            std::memcpy(gain, e, sizeof(float) * static_cast<size_t>(n));

        float* base = base_[v];
        std::memmove(base, base + n, sizeof(float) * static_cast<size_t>(historyLength_));
        float* out = base + historyLength_;
        if (const bxmPort* in = audio_[v]; in != nullptr && in->data != nullptr)
        {
            const float* x = in->data;
            float d = dc_[v];
            // Audio is read sample by sample whatever the port's constant flag says: the
            // filters flag their outputs constant, and the core's control sources fill their
            // whole blocks.
            for (int j = 0; j < n; ++j)
            {
                const float xi = x[j];
                d = xi * (1.0f - l) + d * l;
                out[j] = (xi - d) * gain[j] * volume_;
            }
            dc_[v] = (d > -1e-37f && d < 1e-37f) ? 0.0f : d;
        }
        if (clip_)
            clipper_.clip(out, n, v);
        if (gain[0] != 0.0f)
            active_[v] = 1;
        else if (active_[v])
        {
            active_[v] = 0;
            for (int j = 0; j < n; ++j)
                if (out[j] > -1e-37f && out[j] < 1e-37f)
                    out[j] = 0.0f;
        }
    }
}

} // namespace brex
