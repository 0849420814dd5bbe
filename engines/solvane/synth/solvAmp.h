#pragma once

// Engine A's per-voice output amplifier: the filter's output inverted and DC-blocked (corner
// about 14.7 Hz), times the gain input (the loudness contour, limited to 1), times a smoothed
// level factor 10^(3 s) from the sum s of six level inputs (s limited to +-1.1), times the
// amplifier level; optionally through the soft distortion (a quarter of the signal in, four
// times the result out). A second output carries the same signal low-passed at about 127 Hz.
//
// Life: prepare() (message thread) is the only allocation; command(), the cord operations and
// process() are noexcept and run on the audio thread or between renders.

#include "engines/solvane/synth/SignalBuffer.h"
#include "engines/solvane/synth/solvSoftDist.h"

#include <memory>

namespace solvane
{

class solvAmp
{
public:
    static constexpr int kVoices = 32;
    // Connect codes.
    static constexpr int kAudioInput = 1;
    static constexpr int kLevelInput = 4;
    static constexpr int kGainInput = 5;
    // Command codes.
    static constexpr int kVoiceCountCommand = 100;
    static constexpr int kGateCommand = 101;
    static constexpr int kLevelCommand = 102;
    static constexpr int kValuesCommand = 103;
    static constexpr int kValueCommand = 104;
    static constexpr int kSoftDistCommand = 105;
    static constexpr int kSounding = 16;
    static constexpr int kIdle = 18;

    struct Record
    {
        int voice = 0;
        int count = 0;
        int gate = 0;
        int flag = 0;
        float value = 0.0f;
        float value2 = 0.0f;
    };

    solvAmp() = default;
    solvAmp(const solvAmp&) = delete;
    solvAmp& operator=(const solvAmp&) = delete;

    // Rate 44100 Hz. 0, or 1 when an allocation failed (nothing is then held).
    int prepare(int voiceCount, int block, int history);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int command(int code, const Record& record) noexcept;
    int connectInput(int voice, int input, const SignalBuffer* buffer, int sourceId) noexcept;
    void disconnectInput(int voice, int input, int sourceId) noexcept;
    // Output 1 (the voice output) or 2 (low-passed); null for another number or before prepare.
    SignalBuffer* attachOutput(int output, int voice) noexcept;
    void releaseOutput(int output, int voice) noexcept;

    void process() noexcept;

    bool isActive() const noexcept { return active != 0; }
    float currentLevel() const noexcept { return level; }
    const SignalBuffer& output(int voice) const noexcept { return out1[clampVoice(voice)]; }

private:
    struct Voice
    {
        int gate = kIdle;
        const SignalBuffer* audio = nullptr;
        const SignalBuffer* gain = nullptr;
        CordInputs levelInputs;
        float levelFactor = 0.0f;
        float dcState = 0.0f;
        float lowpassIn = 0.0f;
        float lowpassOut = 0.0f;
        float unused[3] = {};
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void updateActivity() noexcept;
    void clearVoice(int v) noexcept;
    void clearAll() noexcept;
    // The DC blocker with the gains, and the low-pass, over the listed voices (1..kLanes).
    void runDcLanes(const int* lanes, int count) noexcept;
    void runLowpassLanes(const int* lanes, int count) noexcept;

    static constexpr int kLanes = 8;

    std::unique_ptr<float[]> storage;
    std::unique_ptr<float[]> gainScratch; // per voice: the block's gain x level factor
    Voice voices[kVoices];
    SignalBuffer out1[kVoices];
    SignalBuffer out2[kVoices];
    solvSoftDist softDist;
    int voiceCount = kVoices;
    int block = 44;
    int historyLength = 0;
    float rate = 44100.0f;
    float level = 1.0f;
    float levelTarget = 1.0f;
    float levelCoefficient = 0.0f;
    float factorCoefficient = 0.0f;
    float dcFeedback = 0.0f;
    float dcInput = 0.0f;
    float lowpassG = 0.0f;
    float lowpassK = 0.0f;
    int softDistOn = 0;
    int active = 0;
    int clearPending = 0;
    int inputCount = 0;
    int users = 0;
};

} // namespace solvane
