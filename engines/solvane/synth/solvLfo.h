#pragma once

// Engine A's LFO, one for all voices: one value per 44-sample block in one of seven waveforms
// (64 sine, 65 unipolar square, 66 falling ramp, 67 rising ramp, 68 triangle, 69 random,
// 70 sample and hold), at a free rate in Hz or locked to the host tempo. Rate inputs scale the
// rate by 256^s (8 octaves per unit), amount inputs the amount by 10^(3 s); per-voice inputs are
// averaged over the sounding voices.
//
// Life: prepare() (message thread) is the only allocation; command(), the cord operations and
// process() are noexcept and run on the audio thread or between renders.

#include "engines/solvane/synth/SignalBuffer.h"

#include <memory>

namespace solvane
{

class solvLfo
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSine = 64;
    static constexpr int kSquare = 65;
    static constexpr int kFallingRamp = 66;
    static constexpr int kRisingRamp = 67;
    static constexpr int kTriangle = 68;
    static constexpr int kRandom = 69;
    static constexpr int kSampleHold = 70;
    static constexpr int kRateInput = 80;
    static constexpr int kAmountInput = 81;
    static constexpr int kSettingsCommand = 1;
    static constexpr int kGateCommand = 4;
    static constexpr int kVoiceCountCommand = 5;

    struct Record
    {
        int voice = 0;
        int gate = 18;
        int count = kVoices;
        int waveform = kSine;
        float rateHz = 0.1f;
        int tempoSync = 0;
        float tempo = 120.0f;
        float division = 1.0f;
    };

    solvLfo() = default;
    solvLfo(const solvLfo&) = delete;
    solvLfo& operator=(const solvLfo&) = delete;

    // A sine table handed in (8192 entries plus a guard) stays the core's; without one the
    // unit computes and owns its own.
    int prepare(int block, int history, int voiceCount, const float* sineTable);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int command(int code, const Record& record) noexcept;
    int connectInput(int voice, int kind, const SignalBuffer* buffer, int sourceId) noexcept;
    void disconnectInput(int voice, int kind, int sourceId) noexcept;
    SignalBuffer* attachOutput() noexcept;
    void releaseOutput() noexcept;
    void process() noexcept;

    float value() const noexcept { return out.data != nullptr ? out.data[0] : 0.0f; }
    float rateHz() const noexcept { return currentRate; }

private:
    std::unique_ptr<float[]> storage;
    SignalBuffer out;
    std::unique_ptr<float[]> ownSine;
    const float* sine = nullptr;
    CordInputs rateInputs[kVoices];
    CordInputs amountInputs[kVoices];
    int gateFlags[kVoices] = {};
    int soundingCount = 0;
    float voiceWeight = 1.0f;
    int voiceCount = kVoices;
    int block = 44;
    int history = 9;
    float rate = 44100.0f;
    float amountCoefficient = 0.0f;
    int waveform = kSine;
    float baseRate = 0.1f;
    float currentRate = 0.1f;
    float period = 10.0f;
    int tempoSync = 0;
    float tempo = 120.0f;
    float division = 1.0f;
    float symmetry = 0.5f;
    float tablePhase = 0.0f;
    double rampValue = 1.0;
    double triangleValue = 1.0;
    double firstSlope = 0.0;
    double secondSlope = 0.0;
    double halfThreshold = 0.0;
    double endThreshold = -1.0;
    int half = 0;
    double chaos = 0.1;
    double chaosParameter = 0.9999999;
    float holdPhase = 0.0f;
    double holdValue = 0.0;
    float smoothedAmount = 1.0f;
    int changed = 1;
    int active = 0;
    int clearPending = 0;
    int users = 0;
};

} // namespace solvane
