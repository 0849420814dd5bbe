/*
 * Amplifies each sounding voice's patched audio by its envelope, an optional exponential
 * modulation and a volume shared by all voices. process() first builds each voice's gain curve in
 * gain_ and moves the old output tail into the history, then blockDc() filters and multiplies the
 * voices in groups, then each result is clipped in place if asked. That order matters, because
 * blockDc() overwrites the block the history is taken from and reads the finished gains. Commands
 * only store settings and targets, which process() picks up at its next block. The count of
 * patched audio inputs decides whether any of this runs.
 */
#include "engines/brex/synth/units/BrexVca.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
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
    // The buffers cover all 32 voices whatever the voice count, so code 100 can raise the count
    // later without allocating. Each voice owns its history followed by its block: with 44 and 9
    // samples a voice takes 53 floats, so voice 2 starts at 106 and its data at 115.
    pool_.allocate(static_cast<size_t>(length * kVoices));
    gain_.reset(new (std::nothrow) float[static_cast<size_t>(length * kVoices)]);
    if (!pool_ || !gain_ || clipper_.construct() != 0)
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
        audio_[v] = envelope_[v] = am_[v] = nullptr;
        state_[v] = kFree;
        amGain_[v] = 0.0f;
        amExponent_[v] = std::numeric_limits<float>::quiet_NaN();
        dc_[v] = 0.0f;
        active_[v] = 1;
    }
    amAmount_ = 0.0f;
    volumeTarget_ = volume_ = 0.0f;
    clip_ = allVoices_ = 0;
    audioConnections_ = 0;
    clearPending_ = false;
    // This must follow the assignment of blockLength_, which the per-block coefficients depend on.
    // It also puts the rate back to 44100, so another rate has to be set again after each
    // construct().
    setSampleRate(44100.0f);
    return 0;
}

void BrexVca::release() noexcept
{
    pool_.release();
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
    // One step of this size equals a whole block of 1 ms smoothing: 44 samples at 44100 Hz give
    // about 0.63, against 0.022 for the per-sample coefficient.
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
        // The index is clamped to the voice count in force, so a larger count must be sent before
        // the states of its new voices: with a count of 3, voice 5 would land on voice 2.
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
        // Converts decibels to a linear factor, so 0 dB gives 1 and -6 dB about 0.5. Only the
        // target moves here; process() glides towards it.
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
    // Only an empty slot raises the count, so moving a voice from one port to another does not
    // count it twice.
    if (audio_[v] == nullptr)
    {
        // Arms one clear per period of use. It is carried out by the first process() after the
        // last audio input has gone, so the bus then reads zeros instead of a repeated old block.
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

WAVORIUM_AVX2_CLONES void BrexVca::process() noexcept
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
    // Moves once per block, before any voice, so all voices of a block share one volume. From 0
    // towards 1 with 44 samples at 44100 Hz it reaches about 0.095, then 0.18.
    volume_ += (volumeTarget_ - volume_) * volumeK_;
    const int length = n + historyLength_;
    // The DC blocker's recursion is one dependent chain per voice: the voices' chains run
    // interleaved, kLanes at a time, so that they overlap instead of waiting on each other.
    // Every lane does the operations of a lone voice in the same order: the output is the same.
    int played[kVoices];
    int playedCount = 0;
    int lanes[kVoices];
    int laneCount = 0;
    for (int v = 0; v < voiceCount_; ++v)
    {
        if (!allVoices_ && state_[v] != kSounding)
        {
            settle(v);
            continue;
        }
        float* gain = gain_.get() + v * length;
        const bxmPort* env = envelope_[v];
        const float* e = env != nullptr ? env->data : nullptr;
        // A voice without an envelope is silent, not fully open.
        if (e == nullptr)
            std::fill(gain, gain + n, 0.0f);
        else if (const bxmPort* am = am_[v]; am != nullptr && am->data != nullptr)
        {
            const float* m = am->data;
            float s = amGain_[v];
            // An amount of 0.5 with an input of 1 gives an exponent of 1 and a gain of 10; an
            // input of -1 gives 0.1.
            const float twoA = 2.0f * amAmount_;
            if (am->constant)
            {
                const float exponent = twoA * m[0];
                if (!(exponent == amExponent_[v]))
                {
                    amExponent_[v] = exponent;
                    amPower_[v] = static_cast<float>(std::pow(10.0, exponent));
                }
                // A constant port needs only its first value, so the smoother takes one
                // block-sized step and the envelope alone varies within the block.
                s -= (s - amPower_[v]) * amBlockK_;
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
        // The last samples of the previous block become the history before blockDc() overwrites
        // them: with 44 and 9, samples 44 to 52 move to 0 to 8. The ranges may overlap when the
        // history is longer than the block, hence memmove.
        std::memmove(base, base + n, sizeof(float) * static_cast<size_t>(historyLength_));
        // Audio is read sample by sample whatever the port's constant flag says: the filters
        // flag their outputs constant, and the core's control sources fill their whole blocks.
        if (const bxmPort* in = audio_[v]; in != nullptr && in->data != nullptr)
            lanes[laneCount++] = v;
        played[playedCount++] = v;
    }
    for (int first = 0; first < laneCount; first += kLanes)
        blockDc(lanes + first, std::min(kLanes, laneCount - first));
    for (int k = 0; k < playedCount; ++k)
    {
        const int v = played[k];
        float* out = base_[v] + historyLength_;
        if (clip_)
            clipper_.clip(out, n, v);
        // Looks at the first gain of the block only. The first block that starts at zero gain has
        // its tiny values swept to zero once; the sweep is armed again when a block starts with a
        // nonzero gain.
        if (gain_[static_cast<size_t>(v * length)] != 0.0f)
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

namespace
{
// W voices' DC blockers in lockstep. The width is fixed, so the states and pointers stay in
// registers; each voice takes the operations of a lone voice in the same order.
template <std::size_t W>
inline __attribute__((always_inline)) void dcGroup(const float* const* x, const float* const* gain,
                                                   float* const* out, float* state, int n, float l,
                                                   float volume) noexcept
{
    const float* xs[W];
    const float* gs[W];
    float* os[W];
    float d[W];
    for (std::size_t q = 0; q < W; ++q)
    {
        xs[q] = x[q];
        gs[q] = gain[q];
        os[q] = out[q];
        d[q] = state[q];
    }
    for (int j = 0; j < n; ++j)
        for (std::size_t q = 0; q < W; ++q)
        {
            const float xi = xs[q][j];
            // d tracks the slow average of the input and is subtracted from it, so a steady input
            // of 1 starts near 1 at the output and decays towards 0.
            d[q] = xi * (1.0f - l) + d[q] * l;
            os[q][j] = (xi - d[q]) * gs[q][j] * volume;
        }
    for (std::size_t q = 0; q < W; ++q)
        state[q] = d[q];
}
} // namespace

WAVORIUM_AVX2_CLONES void BrexVca::blockDc(const int* voices, int count) noexcept
{
    const int n = blockLength_;
    const int length = n + historyLength_;
    const float l = dcPole_;
    const float volume = volume_;
    const float* x[kLanes] = {};
    const float* gain[kLanes] = {};
    float* out[kLanes] = {};
    float d[kLanes] = {};
    for (int q = 0; q < count; ++q)
    {
        const int v = voices[q];
        // Dereferenced without a check: process() lists only voices whose audio port and data are
        // present.
        x[q] = audio_[v]->data;
        gain[q] = gain_.get() + v * length;
        out[q] = base_[v] + historyLength_;
        d[q] = dc_[v];
    }
    int q = 0;
    // Full groups of four first, then the rest singly: seven voices run as one group and three
    // singles.
    for (; q + 4 <= count; q += 4)
        dcGroup<4>(x + q, gain + q, out + q, d + q, n, l, volume);
    for (; q < count; ++q)
        dcGroup<1>(x + q, gain + q, out + q, d + q, n, l, volume);
    // In silence the state decays towards zero without reaching it; dropping it below 1e-37 keeps
    // it out of the subnormal range, where arithmetic can be very slow.
    for (q = 0; q < count; ++q)
        dc_[voices[q]] = (d[q] > -1e-37f && d[q] < 1e-37f) ? 0.0f : d[q];
}

} // namespace brex
