#pragma once

// One of engine B's two sample-and-hold units, for 32 voices: the input is sampled on the
// unit's own clock (Hz, modulated by 64^x from the FM input) or on a gate's rising edge, and
// the output glides towards the held value (glide time in ms; 0 jumps). Above 250 Hz the
// output changes within the block; below it is flagged constant per block.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/SampledTable.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexSampleHold
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kInput = 0;
    static constexpr int kTrigger = 1;
    static constexpr int kFm = 2;

    struct Record
    {
        int voiceCount = 0;    // 0, code 52
        int voice = 0;         // 3, code 54
        int state = 18;        // 4
        float fmAmount = 0.0f; // 5, code 55
        float glideMs = 0.01f; // 6
        float clockHz = 1.0f;  // 7
        int triggerMode = 0;   // 8
    };

    BrexSampleHold() = default;
    ~BrexSampleHold() { release(); }
    BrexSampleHold(const BrexSampleHold&) = delete;
    BrexSampleHold& operator=(const BrexSampleHold&) = delete;

    // The rate table is the core's 64^x over -3..3. 0, or 1 when memory runs out.
    int construct(int voiceCount, int blockLength, int historyLength,
                  const shared_synth::SampledTable* exp64);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setInUse(bool inUse) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int voice) noexcept { return &ports_[clampVoice(voice)]; }
    void connectInput(int input, int voice, const bxmPort* port) noexcept;
    float effectiveRate() const noexcept { return effective_; }

    void process() noexcept;

private:
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void clearVoice(int v) noexcept;
    void glideCoefficient() noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[kVoices] = {};
    bxmPort ports_[kVoices];
    const bxmPort* inputs_[3][kVoices] = {};
    int state_[kVoices] = {};
    float held_[kVoices] = {};
    float value_[kVoices] = {};
    double counter_[kVoices] = {};
    int lastTrigger_[kVoices] = {};
    bool written_[kVoices] = {};
    const shared_synth::SampledTable* exp64_ = nullptr;
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float rate_ = 44100.0f;
    float clock_ = 1.0f;
    float effective_ = 1.0f;
    float glideMs_ = 0.01f;
    float glideK_ = 1.0f;
    int triggerMode_ = 0;
    float fmAmount_ = 0.0f;
    bool inUse_ = false;
    bool clearPending_ = false;
};

} // namespace brex
