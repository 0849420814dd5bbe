/*
 * Renders white noise, pink noise and two filters block by block into buffers that other units
 * read through ports. construct cuts one pool into a buffer per output and voice, each holding the
 * last samples of the previous block followed by the current block. Commands and setSampleRate
 * only set states and target poles; renderBlock glides the poles, then works through each sounding
 * voice, noises before filters. Connections and output flags must be set after construct, which
 * clears them.
 */
#include "engines/brex/synth/units/BrexNoise.h"

#include "engines/shared/PinkFilter.h"
#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace brex
{

int BrexNoise::construct(int voiceCount, int blockLength, int historyLength)
{
    release();
    voiceCount_ = std::min(std::max(voiceCount, 1), kVoices);
    blockLength_ = blockLength;
    historyLength_ = historyLength;
    const int length = blockLength + historyLength;
    // Room is taken for all kVoices whatever voiceCount is, so code 36 can raise the count later
    // without allocating.
    const size_t total = static_cast<size_t>(kOutputs * kVoices * length);
    pool_.allocate(total);
    // release has already nulled the ports' data, so after a failed allocation readers find null
    // and renderBlock returns at once.
    if (!pool_)
        return 1;
    float* p = pool_.get();
    for (int o = 0; o < kOutputs; ++o)
        for (int v = 0; v < kVoices; ++v)
        {
            base_[o][v] = p;
            p += length;
            ports_[o][v] = bxmPort{};
            ports_[o][v].data = base_[o][v] + historyLength;
            ports_[o][v].historyLength = historyLength;
            ports_[o][v].blockLength = blockLength;
        }
    for (int v = 0; v < kVoices; ++v)
    {
        Voice& s = voices_[v];
        s = Voice{};
        // The seeds lie strictly between 0 and 1 (voice 31 gets 0.41 and 0.91) and r stays just
        // below 1, so the map can never leave that interval.
        s.x[0] = 0.1 + 0.01 * v;
        s.x[1] = 0.6 + 0.01 * v;
        s.r[0] = 0.9999999 + 1e-10 * v;
        s.r[1] = 0.9999998 + 1e-10 * v;
        inputs_[0][v] = inputs_[1][v] = nullptr;
    }
    for (bool& u : used_)
        u = false;
    inUse_ = false;
    // Negative settings mean that no cutoff has arrived, so setSampleRate leaves the poles at 1:
    // the low-pass then holds its zero state and the high-pass passes its input.
    lowSetting_ = highSetting_ = -1.0f;
    lowTarget_ = highTarget_ = lowPole_ = highPole_ = 1.0f;
    setSampleRate(44100.0f);
    return 0;
}

void BrexNoise::release() noexcept
{
    pool_.release();
    for (auto& output : ports_)
        for (bxmPort& p : output)
            p.data = nullptr;
}

float BrexNoise::poleFor(float hz) const noexcept
{
    // The pole falls from 1 at 0 Hz to 0 at half the rate; 441 Hz at 44100 gives (0.02 - 1)^2 =
    // 0.9604.
    const double a = 2.0 * hz / rate_ - 1.0;
    return static_cast<float>(a * a);
}

void BrexNoise::setSampleRate(float rate) noexcept
{
    rate_ = rate;
    // The glide advances once per block, so its coefficient spans a whole block: 44 samples at
    // 44100 Hz give about 0.18. blockLength_ must be set first.
    k_ = static_cast<float>(1.0 - std::exp(-blockLength_ / (0.005 * rate)));
    whiteGain_ = shared_synth::whiteNoiseGain(rate);
    // The filters' corners are set in hertz: their poles are remade for the new rate (the
    // current poles glide to them as after a new setting).
    if (lowSetting_ >= 0.0f)
        lowTarget_ = poleFor(lowSetting_);
    if (highSetting_ >= 0.0f)
        highTarget_ = poleFor(highSetting_);
}

int BrexNoise::command(int code, const Record& r) noexcept
{
    switch (code)
    {
    case 36:
        voiceCount_ = std::min(std::max(r.voiceCount, 1), kVoices);
        break;
    case 38:
        // The clamp uses the current voice count: with three voices, a record for voice 5 changes
        // voice 2.
        voices_[std::min(std::max(r.voice, 0), voiceCount_ - 1)].state = r.state;
        break;
    case 39:
        if (r.lowPassHz != lowSetting_)
        {
            lowSetting_ = r.lowPassHz;
            lowTarget_ = poleFor(r.lowPassHz);
        }
        if (r.highPassHz != highSetting_)
        {
            highSetting_ = r.highPassHz;
            highTarget_ = poleFor(r.highPassHz);
        }
        break;
    default:
        break;
    }
    return 0;
}

void BrexNoise::setOutputUsed(int output, bool used) noexcept
{
    if (output < 0 || output >= kOutputs)
        return;
    used_[output] = used;
    inUse_ = std::any_of(std::begin(used_), std::end(used_), [](bool u) { return u; });
}

bxmPort* BrexNoise::outputPort(int output, int voice) noexcept
{
    // Out-of-range numbers are clamped, so the result is never null, though the port's data is
    // null while there is no pool.
    return &ports_[std::min(std::max(output, 0), kOutputs - 1)][clampVoice(voice)];
}

void BrexNoise::connectInput(int input, int voice, const bxmPort* port) noexcept
{
    if (input == kLowPassInput || input == kHighPassInput)
        inputs_[input][clampVoice(voice)] = port;
}

void BrexNoise::renderBlock() noexcept
{
    if (!pool_ || !inUse_)
        return;
    lowPole_ += (lowTarget_ - lowPole_) * k_;
    highPole_ += (highTarget_ - highPole_) * k_;
    const int n = blockLength_;
    const auto open = [&](int o, int v)
    {
        float* b = base_[o][v];
        // The buffer's last historyLength_ samples move to its front, so readers can look back
        // across the block boundary. This must precede writing the new block.
        std::memmove(b, b + n, sizeof(float) * static_cast<size_t>(historyLength_));
        return b + historyLength_;
    };
    for (int v = 0; v < voiceCount_; ++v)
    {
        Voice& s = voices_[v];
        if (s.state != kSounding)
            continue;
        for (int c = 0; c < 2; ++c)
        {
            const int white = c == 0 ? kWhite0 : kWhite1;
            const int pinkOut = c == 0 ? kPink0 : kPink1;
            if (!used_[white] && !used_[pinkOut])
                continue;
            // The white buffer is filled even when only the pink output is used, because the pink
            // is made from it.
            float* w = open(white, v);
            double x = s.x[c];
            const double r4 = 4.0 * s.r[c];
            for (int i = 0; i < n; ++i)
            {
                x = r4 * x * (1.0 - x);
                w[i] = static_cast<float>(2.0 * x - 1.0);
            }
            s.x[c] = x;
            if (used_[pinkOut])
            {
                float* out = open(pinkOut, v);
                for (int i = 0; i < n; ++i)
                    out[i] = static_cast<float>(shared_synth::pinkStep(s.pink[c], w[i]));
            }
            // A 1/f slope whose corners move with the rate keeps its density per hertz: only the
            // white is scaled, after the pink has been made from it.
            if (whiteGain_ != 1.0f)
                for (int i = 0; i < n; ++i)
                    w[i] *= whiteGain_;
        }
        // Filters run after the noises, so one patched to this voice's own noise reads the current
        // block.
        if (const bxmPort* in = inputs_[kLowPassInput][v];
            used_[kLowPass] && in != nullptr && in->data != nullptr)
        {
            float* out = open(kLowPass, v);
            double y = s.low;
            for (int i = 0; i < n; ++i)
            {
                const double x = in->data[i];
                // Equals (1 - pole) * x + pole * y: with pole 0.96, a step from 0 to 1 first gives
                // 0.04.
                y = x - (x - y) * lowPole_;
                out[i] = static_cast<float>(y);
            }
            // Clearing a tiny remainder keeps a decaying state from lingering in very small
            // numbers.
            s.low = std::fabs(y) < 1e-38 ? 0.0 : y;
        }
        if (const bxmPort* in = inputs_[kHighPassInput][v];
            used_[kHighPass] && in != nullptr && in->data != nullptr)
        {
            float* out = open(kHighPass, v);
            double y = s.high;
            double xp = s.highInput;
            for (int i = 0; i < n; ++i)
            {
                const double x = in->data[i];
                // Only changes of the input enter, so a constant input decays by the pole at each
                // sample.
                y = (y + x - xp) * highPole_;
                xp = x;
                out[i] = static_cast<float>(y);
            }
            s.high = std::fabs(y) < 1e-38 ? 0.0 : y;
            // The last input is kept so that the next block's first difference has no jump.
            s.highInput = xp;
        }
    }
}

} // namespace brex
