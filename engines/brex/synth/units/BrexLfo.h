#pragma once

// One of engine B's two LFOs: one oscillator shared by every voice (one phase, one rate in Hz,
// or the host tempo times a ratio), five waveforms per voice (sine, saw, pulse, triangle,
// sample and hold), each scaled by the voice's own delayed fade-in, and a gate shared by all
// voices. Outputs change once per block. The width stays below 1 and the random map's factor
// below 1, so no setting or modulation can make the slopes divide by zero or the random value
// leave 0..1.
//
// Threads: construct/release on the message thread; commands between renders; step on the
// audio thread at the start of each block.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexLfo
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSine = 0;
    static constexpr int kSaw = 1;
    static constexpr int kSquare = 2;
    static constexpr int kTriangle = 3;
    static constexpr int kSampleHold = 4;
    static constexpr int kGate = 5;
    static constexpr int kOutputs = 6;
    static constexpr int kFmInput = 0;
    static constexpr int kPwmInput = 1;
    static constexpr double kMinRate = 0.00001;
    static constexpr double kMinWidth = 0.000001;
    static constexpr double kMaxWidth = 1.0 - 1e-6;
    static constexpr double kMaxRandomFactor = 0.999999;

    struct Record
    {
        float rateHz = 1.0f;    // 1, code 1
        float width = 0.5f;     // 2
        float fadeMs = 0.0f;    // 4
        float delayMs = 0.0f;   // 5
        float fmAmount = 0.0f;  // 6
        float pwmAmount = 0.0f; // 7
        int state = 18;         // 10, code 3
        int voiceCount = 0;     // 11, code 5
        int voice = 0;          // 12, codes 3 and 6
        int tempoSync = 0;      // 13
        float tempo = 120.0f;   // 14, beats per minute
        int tempoRatio = 1;     // 15
    };

    BrexLfo() = default;
    ~BrexLfo() { release(); }
    BrexLfo(const BrexLfo&) = delete;
    BrexLfo& operator=(const BrexLfo&) = delete;

    // The sine table is the core's (8192 points and a guard). 0, or 1 when memory runs out.
    int construct(int voiceCount, int blockLength, int historyLength, const float* sine);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setOutputUsed(int output, bool used) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int output, int voice) noexcept;
    void connectInput(int input, int voice, const bxmPort* port) noexcept;

    double rate() const noexcept { return f_; }
    double widthInUse() const noexcept { return w_; }
    float fadeLevel(int voice) const noexcept { return fade_[clampVoice(voice)]; }
    double randomFactor() const noexcept { return c_; }

    void step() noexcept;

private:
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void slopes() noexcept;
    void fadeTimes() noexcept;
    double randomFactorFor(double w) const noexcept;
    void fill(int output, float value) noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[5][kVoices] = {};
    bxmPort ports_[kOutputs][kVoices];
    bxmGateRecord gate_;
    const bxmPort* inputs_[2][kVoices] = {};
    const float* sine_ = nullptr;
    float fade_[kVoices] = {};
    int state_[kVoices] = {};
    int blocks_[kVoices] = {};
    bool used_[kOutputs] = {};
    bool inUse_ = false;
    bool clearOnce_ = false;

    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float rate_ = 44100.0f;
    double period_ = 1.0 / 44100.0;
    double baseRate_ = 1.0;
    double f_ = 1.0;
    double t_ = 1.0;
    double width_ = 0.5;
    double w_ = 0.5;
    double pendingWidth_ = 0.5;
    bool widthPending_ = false;
    double phase_ = 0.0;
    double s_ = 0.0;
    double tri_ = 0.0;
    int rising_ = 0;
    double fallRate_ = 0.0;
    double riseRate_ = 0.0;
    double riseEnd_ = 0.0;
    double g_ = 0.1;
    double c_ = 0.74;
    double randomClock_ = 0.0;
    double randomPeriod_ = 0.1;
    float fadeMs_ = 0.0f;
    float delayMs_ = 0.0f;
    float fadeK_ = 1.0f;
    int delay_ = 0;
    float fmAmount_ = 0.0f;
    float pwmAmount_ = 0.0f;
};

} // namespace brex
