#pragma once

// Engine B's sixteen-input mixer, for 32 voices: channel i multiplies its input by a gain (dB,
// optionally inverted, gliding over 0.3 ms) and an amplitude modulation (10^(2 A m) on channels
// 1-12, (A m + 1) / 2 on channels 13-16, A = 4 x the amount), optionally soft-clips it, and
// writes its output. A linked channel also adds its result into the output of the nearest lower
// unlinked channel (its chain head), so linked channels form sums. Only channels whose output,
// or whose chain's output, is read are processed.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/SoftClipper.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexMixer
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kChannels = 16;
    static constexpr int kFirstLinear = 12; // channels 13-16 modulate linearly
    static constexpr int kInput = 0;
    static constexpr int kAm = 1;

    struct Record
    {
        int voiceCount = 0; // 0, code 116
        int voice = 0;      // 3, code 118
        int channel = 0;    // 4
        int state = 18;     // 5
        float value = 0.0f; // 6: gain in dB (119) or AM amount (120)
        int link = 0;       // 8, code 121
        int invert = 0;     // 9
        int clip = 0;       // 10
    };

    BrexMixer() = default;
    ~BrexMixer() { release(); }
    BrexMixer(const BrexMixer&) = delete;
    BrexMixer& operator=(const BrexMixer&) = delete;

    int construct(int voiceCount, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setOutputUsed(int channel, bool used) noexcept;
    bxmPort* outputPort(int channel, int voice) noexcept;
    void connectInput(int channel, int kind, int voice, const bxmPort* port) noexcept;
    float gainTarget(int channel) const noexcept
    {
        return channels_[static_cast<size_t>(clampChannel(channel))].gain;
    }

    void process() noexcept;

private:
    struct Channel
    {
        float gain = 1.0f;
        int clip = 0;
        int link = 0;
        float amTarget = 1.0f;
        float am = 1.0f;
        bool used = false;
        bool fresh = true;
        // Whether the channel's outputs or clipper rings may hold anything but zeros: a clear
        // of a channel never processed since its last clear writes nothing (its pages stay
        // untouched).
        bool written = false;
        shared_synth::SoftClipper clipper;
    };
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    static int clampChannel(int c) noexcept
    {
        return c < 0 ? 0 : (c >= kChannels ? kChannels - 1 : c);
    }
    Channel& at(int c) noexcept { return channels_[static_cast<size_t>(c)]; }
    const Channel& at(int c) const noexcept { return channels_[static_cast<size_t>(c)]; }
    bool needed(int channel) const noexcept;
    void processChannel(int c) noexcept;
    void silenceVoice(int c, int v) noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    std::unique_ptr<Channel[]> channels_;
    float* base_[kChannels][kVoices] = {};
    bxmPort ports_[kChannels][kVoices];
    const bxmPort* inputs_[2][kChannels][kVoices] = {};
    int state_[kVoices] = {};
    float current_[kChannels][kVoices] = {};
    bxmPort* head_[kVoices] = {};
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float gainK_ = 1.0f;
    float amK_ = 1.0f;
    int mono_ = 0;
};

} // namespace brex
