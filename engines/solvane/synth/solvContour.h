#pragma once

// Engine A's contour generator, for 32 voices: attack, decay and sustain while the gate is
// held, then a release whose time follows the decay switch (on: the decay time; off: a short
// release of 10 % of the decay time within 3.5..50 ms). The core holds two: the filter contour
// (index 1, overshoot 1.5) and the loudness contour (index 2, overshoot 1.05), whose stage
// tells the core when a voice slot is free again.
//
// Each stage approaches its target exponentially and aims past it (the attack at overshoot
// times the peak, decay and release 0.2 peak below their end levels), so every stage ends in
// finite time at the first sample that crosses the end level.
//
// Life: prepare() (message thread) is the only allocation. command(), the setters and
// controlStep() are noexcept and run on the audio thread or between renders. Times in ms,
// levels linear (1 = the peak of an attack from rest).

#include "engines/solvane/synth/SignalBuffer.h"

#include <memory>

namespace solvane
{

class solvContour
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kStart = 65;
    static constexpr int kAttack = 66;
    static constexpr int kDecay = 67;
    static constexpr int kSustain = 68;
    static constexpr int kReleased = 70;
    static constexpr int kEnded = 72;
    static constexpr int kIdle = 73;
    // Connect codes of the modulation inputs.
    static constexpr int kSustainInput = 3;
    static constexpr int kAttackInput = 4;
    static constexpr int kDecayInput = 5;
    static constexpr int kLevelInput = 7;
    // Command codes.
    static constexpr int kVoiceCountCommand = 52;
    static constexpr int kResetCommand = 53;
    static constexpr int kValuesCommand = 54;

    // The unit's command record: the voice (clamped), a count, and the six contour values
    // (attack ms, decay ms, release value, two unused, sustain).
    struct Record
    {
        int voice = 0;
        int count = 0;
        float values[6] = {};
    };

    solvContour() = default;
    solvContour(const solvContour&) = delete;
    solvContour& operator=(const solvContour&) = delete;

    // Index 1 filter contour, 2 loudness contour; rate 44100 Hz. 0, or 1 when the storage could
    // not be allocated (nothing is then held).
    int prepare(int voiceCount, int block, int history, int index);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int command(int code, const Record& record) noexcept;
    void setDecaySwitch(int value) noexcept;
    void setHold(int value) noexcept { hold = value; }
    // The voice's stage while the unit has users, else idle.
    int stage(int voice) const noexcept;
    // Once per block, before the core's voice loop.
    void controlStep() noexcept;

    // 0, or 1 when the input's six slots are taken or the code is not an input.
    int connectInput(int voice, int input, const SignalBuffer* buffer, int sourceId) noexcept;
    void disconnectInput(int voice, int input, int sourceId) noexcept;
    // One gate per voice; 1 when one is connected already or the buffer is not a gate.
    int connectGate(int voice, const SignalBuffer* gate) noexcept;
    void disconnectGate(int voice) noexcept;
    SignalBuffer* attachOutput(int voice) noexcept;
    void releaseOutput(int voice) noexcept;

    bool isActive() const noexcept { return active != 0; }
    int outputUsers() const noexcept { return users; }
    double level(int voice) const noexcept { return voices[clampVoice(voice)].level; }
    double peak(int voice) const noexcept { return voices[clampVoice(voice)].peak; }
    float shortReleaseCoefficient(int voice) const noexcept
    {
        return voices[clampVoice(voice)].shortRelease;
    }
    float coefficientFor(float ms) const noexcept;

private:
    struct Voice
    {
        int stage = kIdle;
        double level = 0.0;
        int prevHeld = 0;
        int running = 0;
        float attackMs = 1.0f;
        float decayMs = 1.0f;
        float sustainBase = 0.0f;
        int holdFlag = 0;
        float attackBase = 1.0f;
        float decayBase = 1.0f;
        float shortRelease = 1.0f;
        float attackCoef = 1.0f;
        float decayCoef = 1.0f;
        float releaseCoef = 1.0f;
        float sustain = 1.0f;
        float levelScale = 1.0f;
        float restLevel = 0.0f;
        double peak = 1.0;
        CordInputs inputs[4];
        const SignalBuffer* gate = nullptr;
        SignalBuffer output;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    static int groupOf(int input) noexcept;
    void setTimes(Voice& v) noexcept;
    void renderVoice(Voice& v) noexcept;
    // Per-sample decay toward the sustain from sample j on; returns false when the stage ended
    // in favour of a release.
    void runDecay(Voice& v, float* out, int from) noexcept;
    void runRelease(Voice& v, float* out, int from) noexcept;

    std::unique_ptr<float[]> storage;
    Voice voices[kVoices];
    int index = 2;
    float rate = 44100.0f;
    int voiceCount = kVoices;
    int block = 44;
    int historyLength = 0;
    float threshold = 0.001f;
    float overshoot = 1.05f;
    float undershoot = 0.2f;
    int decaySwitch = 1;
    int hold = 0;
    int users = 0;
    int active = 0;
    int wasActive = 0;
};

} // namespace solvane
