#pragma once

// Engine B's noise source, for 32 voices: two white noises per voice from logistic maps
// seeded by the voice (reproducible and different in every voice), a pink noise made from each
// (Paul Kellet's filter), and two one-pole filters for whatever is patched into them, a
// low-pass and a high-pass whose cutoffs (Hz) glide over 5 ms once per block.
//
// Threads: construct/release on the message thread; commands between renders; renderBlock on
// the audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexNoise
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kFree = 18;
    // Outputs in source order.
    static constexpr int kWhite0 = 0;
    static constexpr int kWhite1 = 1;
    static constexpr int kPink0 = 2;
    static constexpr int kPink1 = 3;
    static constexpr int kLowPass = 4;
    static constexpr int kHighPass = 5;
    static constexpr int kOutputs = 6;
    // Inputs in destination order.
    static constexpr int kLowPassInput = 0;
    static constexpr int kHighPassInput = 1;

    struct Record
    {
        int voiceCount = 0; // code 36
        int voice = 0;      // code 38
        int state = kFree;
        float lowPassHz = 0.0f; // code 39
        float highPassHz = 0.0f;
    };

    BrexNoise() = default;
    ~BrexNoise() { release(); }
    BrexNoise(const BrexNoise&) = delete;
    BrexNoise& operator=(const BrexNoise&) = delete;

    int construct(int voiceCount, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setOutputUsed(int output, bool used) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int output, int voice) noexcept;
    void connectInput(int input, int voice, const bxmPort* port) noexcept;

    float lowPassPole() const noexcept { return lowPole_; }

    void renderBlock() noexcept;

private:
    float poleFor(float hz) const noexcept;

    struct Voice
    {
        int state = kFree;
        double x[2] = {};
        double r[2] = {};
        double pink[2][7] = {};
        double low = 0.0;
        double high = 0.0;
        double highInput = 0.0;
    };
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[kOutputs][kVoices] = {};
    bxmPort ports_[kOutputs][kVoices];
    const bxmPort* inputs_[2][kVoices] = {};
    Voice voices_[kVoices];
    bool used_[kOutputs] = {};
    bool inUse_ = false;
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float rate_ = 44100.0f;
    // The white noises' gain, sqrt(rate / 44100): a sample's level spread over a wider band at a
    // higher rate would leave less of it under any corner; this keeps their density per hertz.
    float whiteGain_ = 1.0f;
    float k_ = 1.0f;
    float lowSetting_ = -1.0f;
    float highSetting_ = -1.0f;
    float lowTarget_ = 1.0f;
    float highTarget_ = 1.0f;
    float lowPole_ = 1.0f;
    float highPole_ = 1.0f;
};

} // namespace brex
