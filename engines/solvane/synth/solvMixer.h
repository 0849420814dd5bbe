#pragma once

// Engine A's seven-channel mixer, per voice: channel 0 oscillator 1, 1 oscillator 2,
// 2 oscillator 3, 3 noise, 4 the external input (clipped to +-4), 5 and 6 the modulation mix.
// Each channel has a smoothed gain, six level inputs (channels 0 to 4; factor 10^(2 s) for
// their sum s, limited to +-1.1) and an optional soft distortion; a chained channel adds into
// the nearest unchained channel below it, so channels 0..4 form the audio bus (source 9) and
// 5..6 the modulation bus (source 10).
//
// Life: prepare() (message thread) is the only allocation; command(), the cord operations and
// process() are noexcept and run on the audio thread or between renders.

#include "engines/shared/ZeroedArray.h"
#include "engines/solvane/synth/SignalBuffer.h"
#include "engines/solvane/synth/solvSoftDist.h"

#include <memory>

namespace solvane
{

class solvMixer
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kChannels = 7;
    static constexpr int kSounding = 16;
    static constexpr int kIdle = 18;
    static constexpr float kExternalLimit = 4.0f;
    // Command codes.
    static constexpr int kVoiceCountCommand = 116;
    static constexpr int kGateCommand = 118;
    static constexpr int kGainCommand = 119;
    static constexpr int kChainCommand = 121;
    static constexpr int kSoftDistCommand = 128;
    static constexpr int kAlwaysOnCommand = 129;
    static constexpr int kAlwaysOffCommand = 130;

    struct Record
    {
        int voice = 0;
        int count = kVoices;
        int gate = kIdle;
        int channel = 0;
        int flag = 0;
        float gain = 0.0f;
    };

    solvMixer() = default;
    solvMixer(const solvMixer&) = delete;
    solvMixer& operator=(const solvMixer&) = delete;

    int prepare(int voiceCount, int block, int history);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int command(int code, const Record& record) noexcept;
    int connectInput(int voice, int channel, const SignalBuffer* buffer) noexcept;
    void disconnectInput(int voice, int channel) noexcept;
    int connectLevel(int voice, int channel, const SignalBuffer* buffer, int sourceId) noexcept;
    void disconnectLevel(int voice, int channel, int sourceId) noexcept;
    SignalBuffer* attachOutput(int channel, int voice) noexcept;
    void releaseOutput(int channel, int voice) noexcept;

    void process() noexcept;

    float currentGain(int channel, int voice) const noexcept
    {
        return channels[clampChannel(channel)].currentGain[clampVoice(voice)];
    }
    const SignalBuffer& output(int channel, int voice) const noexcept
    {
        return channels[clampChannel(channel)].output[clampVoice(voice)];
    }

private:
    struct Channel
    {
        int chained = 0;
        int softDistOn = 0;
        int users = 0;
        int clearPending = 0;
        int gate[kVoices];
        float targetGain[kVoices];
        float currentGain[kVoices];
        const SignalBuffer* input[kVoices];
        CordInputs level[kVoices];
        SignalBuffer output[kVoices];
        solvSoftDist softDist;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    static int clampChannel(int c) noexcept
    {
        return c < 0 ? 0 : (c >= kChannels ? kChannels - 1 : c);
    }
    bool inUse(int channel) const noexcept;
    void clearBuffer(SignalBuffer& b) const noexcept;

    shared_synth::ZeroedArray<float> storage; // zero pages until a voice writes
    Channel channels[kChannels];
    int voiceCount = kVoices;
    int block = 44;
    int history = 9;
    float rate = 44100.0f;
    float sampleCoefficient = 0.0f;
    int alwaysProcess = 0;
};

} // namespace solvane
