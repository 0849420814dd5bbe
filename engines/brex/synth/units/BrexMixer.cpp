/*
 * Applies a gliding gain, optional amplitude modulation and an optional clipper to each channel
 * and voice, then sums linked channels into the port of the nearest unlinked channel below.
 * process must take the channels in rising order, because an unlinked one leaves its port in head_
 * for the linked ones after it. A channel whose output is used neither directly nor through its
 * chain is not rendered. Without a successful construct, commands and process do nothing.
 */
#include "engines/brex/synth/units/BrexMixer.h"
#include "engines/shared/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace brex
{

int BrexMixer::construct(int voiceCount, int blockLength, int historyLength)
{
    release();
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    const size_t total = static_cast<size_t>(kChannels * kVoices * length);
    pool_.allocate(total);
    channels_.reset(new (std::nothrow) Channel[kChannels]);
    if (!pool_ || !channels_)
    {
        release();
        return 1;
    }
    for (int c = 0; c < kChannels; ++c)
        if (at(c).clipper.construct() != 0)
        {
            release();
            return 1;
        }
    float* p = pool_.get();
    for (int c = 0; c < kChannels; ++c)
        for (int v = 0; v < kVoices; ++v)
        {
            base_[c][v] = p;
            p += length;
            ports_[c][v] = bxmPort{};
            ports_[c][v].constant = 1;
            ports_[c][v].data = base_[c][v] + historyLength;
            ports_[c][v].historyLength = historyLength;
            ports_[c][v].blockLength = blockLength;
            inputs_[0][c][v] = inputs_[1][c][v] = nullptr;
            current_[c][v] = 1.0f;
        }
    for (int v = 0; v < kVoices; ++v)
    {
        state_[v] = 18;
        head_[v] = nullptr;
    }
    mono_ = 0;
    setSampleRate(44100.0f);
    return 0;
}

void BrexMixer::release() noexcept
{
    pool_.release();
    channels_.reset();
    for (auto& channel : ports_)
        for (bxmPort& port : channel)
            port.data = nullptr;
}

void BrexMixer::setSampleRate(float rate) noexcept
{
    // Both follow a time constant of 0.3 ms, but gainK_ is applied per sample and amK_ per block:
    // at 44100 with blocks of 44 they are 0.073 and 0.964.
    gainK_ = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.0003)));
    amK_ = static_cast<float>(1.0 - std::exp(-blockLength_ / (rate * 0.0003)));
    if (channels_)
        for (int c = 0; c < kChannels; ++c)
            at(c).clipper.setSampleRate(rate);
}

int BrexMixer::command(int code, const Record& r) noexcept
{
    if (!channels_)
        return 0;
    switch (code)
    {
    case 116:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 118:
        state_[std::min(std::max(r.voice, 0), voiceCount_ - 1)] = r.state;
        break;
    case 119:
    {
        Channel& ch = at(clampChannel(r.channel));
        // value is in decibels: -20 gives 0.1. Inverting uses a negative gain, so the glide passes
        // through zero without a jump.
        const float g = static_cast<float>(std::pow(10.0, r.value * 0.05));
        ch.gain = r.invert ? -g : g;
        ch.clip = r.clip;
        break;
    }
    case 120:
        at(clampChannel(r.channel)).amTarget = 4.0f * r.value;
        break;
    case 121:
        // Channel 0 cannot link, since no channel lies below it to take the sum.
        if (r.channel >= 1)
            at(std::min(r.channel, kChannels - 1)).link = r.link;
        break;
    // In this mode processChannel ignores the voice states.
    case 129:
        mono_ = 1;
        break;
    case 130:
        mono_ = 0;
        break;
    default:
        break;
    }
    return 0;
}

void BrexMixer::setOutputUsed(int channel, bool used) noexcept
{
    if (!channels_)
        return;
    Channel& ch = at(clampChannel(channel));
    // The mark outlasts the time in use: process acts on it in the first block that no longer
    // needs the channel.
    if (used && !ch.used)
        ch.fresh = true;
    ch.used = used;
}

bxmPort* BrexMixer::outputPort(int channel, int voice) noexcept
{
    return &ports_[clampChannel(channel)][clampVoice(voice)];
}

void BrexMixer::connectInput(int channel, int kind, int voice, const bxmPort* port) noexcept
{
    inputs_[kind == kAm ? 1 : 0][clampChannel(channel)][clampVoice(voice)] = port;
}

// If 3 links to 2 and 2 to an unlinked 1, using 1 makes 3 needed; the walk ends at the first
// unlinked channel.
bool BrexMixer::needed(int c) const noexcept
{
    // The channel itself, or a lower channel of its chain (reached through linked channels).
    for (int k = c; k >= 0; --k)
    {
        if (at(k).used)
            return true;
        if (!at(k).link)
            break;
    }
    return false;
}

void BrexMixer::silenceVoice(int c, int v) noexcept
{
    Channel& ch = at(c);
    ports_[c][v].constant = 1;
    float* b = base_[c][v];
    // Two zero samples at the start of the block are taken as a voice already wiped, which spares
    // the fill in later blocks.
    if (b[historyLength_ + 1] != 0.0f || b[historyLength_] != 0.0f)
    {
        if (ch.clip)
            ch.clipper.reset(v);
        std::fill(b, b + blockLength_ + historyLength_, 0.0f);
        // When the voice sounds again it starts at the full gain instead of gliding from the old
        // one.
        current_[c][v] = ch.gain;
    }
}

WAVORIUM_AVX2_CLONES void BrexMixer::processChannel(int c) noexcept
{
    Channel& ch = at(c);
    ch.written = true;
    const int n = blockLength_;
    const bool linear = c >= kFirstLinear;
    ch.am += (ch.amTarget - ch.am) * amK_;
    const float a = ch.am;
    const auto factor = [&](float m)
    {
        // With a = 1 the linear form maps m from -1..1 to 0..1; the other is exponential, where a
        // * m = 0.5 gives 10 times and -0.5 a tenth.
        return linear ? (a * m + 1.0f) * 0.5f
                      : static_cast<float>(std::pow(10.0, 2.0 * static_cast<double>(a * m)));
    };
    for (int v = 0; v < voiceCount_; ++v)
    {
        if (!mono_ && state_[v] != 16)
        {
            silenceVoice(c, v);
            // Linked channels must not add into a silenced voice, so it gets no head.
            if (!ch.link)
                head_[v] = nullptr;
            continue;
        }
        float* b = base_[c][v];
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        float* y = b + historyLength_;
        bxmPort& port = ports_[c][v];
        const bxmPort* in = inputs_[0][c][v];
        if (in == nullptr || in->data == nullptr)
        {
            // Silence still becomes a head, since linked channels above may add into it.
            std::fill(y, y + n, 0.0f);
            port.constant = 1;
            if (!ch.link)
                head_[v] = &port;
            continue;
        }
        port.constant = in->constant;
        const float* x = in->data;
        float g = current_[c][v];
        const float target = ch.gain;
        const bxmPort* am = inputs_[1][c][v];
        if (am == nullptr || am->data == nullptr)
            for (int i = 0; i < n; ++i)
            {
                // Within 0.0001 the gain snaps to its target, so the glide ends exactly instead of
                // creeping on.
                if (std::fabs(g - target) > 0.0001f)
                    g -= (g - target) * gainK_;
                else
                    g = target;
                y[i] = g * x[i];
            }
        else if (am->constant)
        {
            // Constant modulation needs the factor, which may call pow, only once per block.
            const float t = target * factor(am->data[0]);
            for (int i = 0; i < n; ++i)
            {
                if (std::fabs(g - t) > 0.0001f)
                    g -= (g - t) * gainK_;
                else
                    g = t;
                y[i] = g * x[i];
            }
        }
        else
            for (int i = 0; i < n; ++i)
            {
                g -= (g - target * factor(am->data[i])) * gainK_;
                y[i] = g * x[i];
            }
        current_[c][v] = g;
        // Clipping comes before the sum, so linked channels are clipped one by one and the total
        // is not.
        if (ch.clip && !in->constant)
            ch.clipper.clip(y, n, v);
        if (!ch.link)
            head_[v] = &port;
        else if (bxmPort* head = head_[v]; head != nullptr && head->data != nullptr)
        {
            // Readers may take only data[0] of a constant port, so one varying part must clear the
            // mark.
            if (!in->constant)
                head->constant = 0;
            for (int i = 0; i < n; ++i)
                head->data[i] += y[i];
        }
    }
}

WAVORIUM_AVX2_CLONES void BrexMixer::process() noexcept
{
    if (!pool_)
        return;
    for (int c = 0; c < kChannels; ++c)
    {
        Channel& ch = at(c);
        if (needed(c))
        {
            processChannel(c);
            continue;
        }
        if (ch.fresh)
        {
            ch.fresh = false;
            for (int v = 0; v < kVoices; ++v)
            {
                if (ch.written)
                {
                    std::fill(base_[c][v], base_[c][v] + blockLength_ + historyLength_, 0.0f);
                    if (ch.clip)
                        ch.clipper.reset(v);
                }
                // On its return the channel starts at its gain without a glide.
                current_[c][v] = ch.gain;
            }
            ch.written = false;
        }
        for (int v = 0; v < kVoices; ++v)
        {
            ports_[c][v].constant = 1;
            // An unread head takes no sums: a linked channel above it adds into nothing.
            if (!ch.link)
                head_[v] = nullptr;
        }
    }
}

} // namespace brex
