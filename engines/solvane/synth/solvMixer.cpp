/*
 * Scales each voice's input on each channel by a smoothed gain, which level cords can modulate,
 * and writes it to that voice's output buffer. A chained channel also adds its result to the
 * output of the last unchained channel processed before it for the same voice. This makes the
 * ascending channel order in process() essential: the receiving buffer has to be written before
 * anything is added to it. Commands only set targets and flags, apart from a gate going idle,
 * which silences buffers at once. User counts decide which channels are computed at all.
 */
#include "engines/solvane/synth/solvMixer.h"
#include "engines/shared/VectorClones.h"

#include "engines/shared/SynthHelpers.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace solvane
{

namespace
{
// Smoothing time in force after prepare() alone; the first setSampleRate() replaces it with
// kRatedMs, even at the same rate.
constexpr float kPreparedMs = 2.0f;
constexpr float kRatedMs = 5.0f;
// Bounds the level factor to 10^-2.2 .. 10^2.2, about 0.006 to 158.
constexpr float kLevelLimit = 1.1f;
constexpr float kLevelDecades = 2.0f; // a level sum of 1 is x 100
constexpr float kGainSnap = 0.0001f;
constexpr float kGainFloor = 1e-12f;
constexpr int kExternalChannel = 4;
} // namespace

int solvMixer::prepare(int count, int blockLength, int historyLength)
{
    release();
    voiceCount = std::clamp(count, 1, kVoices);
    block = blockLength;
    history = historyLength;
    const size_t length = static_cast<size_t>(block + history);
    if (!storage.allocate(length * kVoices * kChannels))
        return 1;
    for (int c = 0; c < kChannels; ++c)
    {
        Channel& ch = channels[c];
        if (ch.softDist.prepare() != 0)
        {
            release();
            return 1;
        }
        ch.chained = 0;
        ch.softDistOn = 0;
        ch.users = 0;
        ch.clearPending = 0;
        for (int v = 0; v < kVoices; ++v)
        {
            ch.gate[v] = kIdle;
            ch.targetGain[v] = 0.0f;
            ch.currentGain[v] = 0.0f;
            ch.input[v] = nullptr;
            ch.level[v] = CordInputs();
            SignalBuffer& b = ch.output[v];
            b = SignalBuffer();
            b.controlRate = 1;
            // One allocation is cut into a slice per channel and voice. With block 44 and history
            // 9 a slice is 53 floats, so slice 2 starts at 106 and its data at 115, leaving the
            // history in front.
            b.data = storage.get() + length * static_cast<size_t>(c * kVoices + v) +
                     static_cast<size_t>(history);
            b.history = history;
            b.length = block;
        }
    }
    alwaysProcess = 0;
    rate = 44100.0f;
    sampleCoefficient = shared_synth::smoothingCoefficient(kPreparedMs, rate, 1);
    return 0;
}

void solvMixer::release() noexcept
{
    storage.release();
    for (Channel& ch : channels)
    {
        ch.softDist.release();
        // The buffers point into the storage just freed; process() and attachOutput() test the
        // storage before they use them.
        for (SignalBuffer& b : ch.output)
            b.data = nullptr;
    }
}

void solvMixer::setSampleRate(float newRate) noexcept
{
    rate = newRate;
    sampleCoefficient = shared_synth::smoothingCoefficient(kRatedMs, rate, 1);
}

void solvMixer::clearBuffer(SignalBuffer& b) const noexcept
{
    std::fill(b.data - history, b.data + block, 0.0f);
}

int solvMixer::command(int code, const Record& r) noexcept
{
    const int v = clampVoice(r.voice);
    switch (code)
    {
    case kVoiceCountCommand:
        // Unlike in prepare(), 0 is accepted here, and process() then computes no voice.
        voiceCount = std::clamp(r.count, 0, kVoices);
        break;
    case kGateCommand:
        for (Channel& ch : channels)
        {
            // Storage is tested because a command may arrive before prepare(), when the data
            // pointers are not set.
            if (ch.gate[v] == kSounding && r.gate == kIdle && storage)
                clearBuffer(ch.output[v]);
            ch.gate[v] = r.gate;
        }
        break;
    case kGainCommand:
        channels[clampChannel(r.channel)].targetGain[v] = r.gain;
        break;
    case kChainCommand:
        // Channel 0 has no channel below it to add to, so the request is ignored.
        if (r.channel != 0)
            channels[clampChannel(r.channel)].chained = r.flag;
        break;
    case kSoftDistCommand:
        channels[clampChannel(r.channel)].softDistOn = r.flag;
        break;
    case kAlwaysOnCommand:
        alwaysProcess = 1;
        break;
    case kAlwaysOffCommand:
        alwaysProcess = 0;
        break;
    default:
        break;
    }
    return 0;
}

int solvMixer::connectInput(int voice, int channel, const SignalBuffer* buffer) noexcept
{
    Channel& ch = channels[clampChannel(channel)];
    const int v = clampVoice(voice);
    // One input per voice and channel: a second one is refused until the first is disconnected.
    // Level cords, by contrast, are summed.
    if (buffer == nullptr || ch.input[v] != nullptr)
        return 1;
    ch.input[v] = buffer;
    return 0;
}

void solvMixer::disconnectInput(int voice, int channel) noexcept
{
    channels[clampChannel(channel)].input[clampVoice(voice)] = nullptr;
}

int solvMixer::connectLevel(int voice, int channel, const SignalBuffer* buffer,
                            int sourceId) noexcept
{
    if (buffer == nullptr)
        return 1;
    return channels[clampChannel(channel)].level[clampVoice(voice)].add(buffer, sourceId);
}

void solvMixer::disconnectLevel(int voice, int channel, int sourceId) noexcept
{
    channels[clampChannel(channel)].level[clampVoice(voice)].remove(sourceId);
}

SignalBuffer* solvMixer::attachOutput(int channel, int voice) noexcept
{
    if (!storage)
        return nullptr;
    Channel& ch = channels[clampChannel(channel)];
    // Users are counted per channel, not per voice, so one user keeps the channel running for all
    // voices.
    ++ch.users;
    ch.clearPending = 1;
    return &ch.output[clampVoice(voice)];
}

void solvMixer::releaseOutput(int channel, int /*voice*/) noexcept
{
    Channel& ch = channels[clampChannel(channel)];
    if (ch.users > 0 && --ch.users == 0)
        ch.clearPending = 1;
}

bool solvMixer::inUse(int c) const noexcept
{
    if (channels[c].users > 0)
        return true;
    if (channels[c].chained == 0)
        return false;
    // A chained channel without users of its own still has to run if a channel further down its
    // chain is heard. With 2 and 3 chained onto 1, a user on 1 keeps 3 in use. The walk tests the
    // first unchained channel too, then stops, as the chain ends there.
    for (int below = c - 1; below >= 0; --below)
    {
        if (channels[below].users > 0)
            return true;
        if (channels[below].chained == 0)
            break;
    }
    return false;
}

WAVORIUM_AVX2_CLONES void solvMixer::process() noexcept
{
    if (!storage)
        return;
    SignalBuffer* head[kVoices] = {};
    for (int c = 0; c < kChannels; ++c)
    {
        Channel& ch = channels[c];
        if (!inUse(c))
        {
            // Done once when the channel falls out of use. Taking over the target gain means it
            // later resumes without a ramp from an outdated value.
            if (ch.clearPending != 0)
            {
                ch.clearPending = 0;
                for (int v = 0; v < kVoices; ++v)
                {
                    clearBuffer(ch.output[v]);
                    ch.softDist.reset(v);
                    ch.currentGain[v] = ch.targetGain[v];
                }
            }
            continue;
        }
        ch.clearPending = 0;
        for (int v = 0; v < voiceCount; ++v)
        {
            SignalBuffer& out = ch.output[v];
            if (alwaysProcess == 0 && ch.gate[v] != kSounding)
            {
                if (out.data[1] != 0.0f)
                {
                    ch.softDist.reset(v);
                    clearBuffer(out);
                    ch.currentGain[v] = ch.targetGain[v];
                }
                if (ch.chained == 0)
                    head[v] = &out;
                continue;
            }
            float* o = out.data;
            // Moves the end of the previous block in front of data before the new block overwrites
            // it.
            std::copy(o + block - history, o + block, o - history);
            const SignalBuffer* in = ch.input[v];
            // A target gain of 0 takes the silent branch at once, without a fade, and leaves
            // currentGain where it was.
            if (in != nullptr && in->data != nullptr && ch.targetGain[v] != 0.0f)
            {
                out.controlRate = in->controlRate;
                float factor = 1.0f;
                // A level sum of 0.5 gives x 10 and -1 gives x 0.01. Channels above
                // kExternalChannel ignore their level cords.
                if (c <= kExternalChannel && ch.level[v].count > 0)
                    factor = std::pow(10.0f, kLevelDecades * std::clamp(ch.level[v].sum(),
                                                                        -kLevelLimit, kLevelLimit));
                const float target = std::max(0.0f, ch.targetGain[v] * factor);
                float gain = ch.currentGain[v];
                const float* x = in->data;
                const bool constant = in->controlRate != 0;
                // A nonzero gain below the floor takes the loop even when it equals the target,
                // because only the loop turns it into 0.
                if (gain == target && !(gain < kGainFloor && gain > -kGainFloor && gain != 0.0f))
                {
                    // Settled: the smoothing would leave the gain as it is.
                    if (constant)
                        std::fill(o, o + block, x[0] * gain);
                    else
                        for (int j = 0; j < block; ++j)
                            o[j] = x[j] * gain;
                }
                else
                {
                    for (int j = 0; j < block; ++j)
                    {
                        gain += (target - gain) * sampleCoefficient;
                        // The approach is exponential and slows down near the target; the snap
                        // makes both equal, so later blocks can take the settled path.
                        if (std::fabs(target - gain) < kGainSnap)
                            gain = target;
                        if (gain < kGainFloor && gain > -kGainFloor)
                            gain = 0.0f;
                        o[j] = (constant ? x[0] : x[j]) * gain;
                    }
                }
                ch.currentGain[v] = gain;
                if (c == kExternalChannel)
                    for (int j = 0; j < block; ++j)
                        o[j] = std::clamp(o[j], -kExternalLimit, kExternalLimit);
                // Runs after the gain, so the gain sets how hard softDist is driven, and before
                // the chain sum, so each channel is treated separately.
                if (ch.softDistOn != 0 && !constant)
                    ch.softDist.process(v, o, block);
                if (ch.chained != 0 && head[v] != nullptr)
                {
                    float* h = head[v]->data;
                    for (int j = 0; j < block; ++j)
                        h[j] += o[j];
                    // Readers take only the first sample of a buffer marked control rate. Once an
                    // audio-rate channel has been added, the mark must go; a head already at audio
                    // rate keeps its state.
                    if (head[v]->controlRate == 1)
                        head[v]->controlRate = in->controlRate;
                }
                else if (ch.chained == 0)
                {
                    head[v] = &out;
                }
            }
            else
            {
                std::fill(o, o + block, 0.0f);
                if (ch.chained == 0)
                {
                    // Silence is constant, so it is marked control rate; a chained channel added
                    // later can still change that.
                    out.controlRate = 1;
                    head[v] = &out;
                }
            }
        }
    }
}

} // namespace solvane
