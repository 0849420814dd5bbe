#pragma once

// Engine B's ring modulator, for 32 voices: the audio input times a carrier, its own sine
// (Hz, 0.01..5000, modulated by 64^x) or the multiplier input when one is patched, balanced
// against the dry input by a depth (0..1, modulated by 10^(2x)). With oversampling the product
// is formed at twice the rate through the shared 2x resampler, the carrier advancing half an
// increment per sub-sample so that its frequency stays the same.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/Resampler2x.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexRingModulator
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kAudio = 0;
    static constexpr int kMultiplier = 1;
    static constexpr int kFm = 2;
    static constexpr int kDepth = 3;

    struct Record
    {
        int voiceCount = 0;         // 3, code 35
        float frequencyHz = 100.0f; // 6, code 34
        float value = 1.0f;         // 7: depth (34), FM amount (37), depth amount (38)
        int voice = 0;              // 11, code 36
        int flagOrState = 0;        // 12: oversampling (34) or voice state (36)
    };

    BrexRingModulator() = default;
    ~BrexRingModulator() { release(); }
    BrexRingModulator(const BrexRingModulator&) = delete;
    BrexRingModulator& operator=(const BrexRingModulator&) = delete;

    int construct(int voiceCount, int blockLength, int historyLength, const float* sine);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setInUse(bool inUse) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int voice) noexcept { return &ports_[clampVoice(voice)]; }
    void connectInput(int input, int voice, const bxmPort* port) noexcept;
    float frequency() const noexcept { return frequency_; }

    void process() noexcept;

private:
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    float carrier(int v) noexcept;
    void clearVoice(int v) noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    // Two per voice (audio, multiplier), zero pages until a voice first renders.
    shared_synth::ZeroedArray<shared_synth::Resampler2x> resamplers_;
    float* base_[kVoices] = {};
    bxmPort ports_[kVoices];
    const bxmPort* inputs_[4][kVoices] = {};
    int state_[kVoices] = {};
    double phase_[kVoices] = {};
    float depthSmoothed_[kVoices] = {};
    bool written_[kVoices] = {};
    const float* sine_ = nullptr;
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float rate_ = 44100.0f;
    float k_ = 1.0f;
    float baseFrequency_ = 100.0f;
    float frequency_ = 100.0f;
    float depthTarget_ = 1.0f;
    float fmAmount_ = 1.0f;
    float depthAmount_ = 1.0f;
    int oversampling_ = 0;
    double increment_ = 0.0;
    bool inUse_ = false;
    bool clearPending_ = false;
};

} // namespace brex
