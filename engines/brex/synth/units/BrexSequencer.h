#pragma once

// Engine B's step sequencer: three rows of eight steps, each step with three values (-1..1),
// a repeat count, a successor (8 random, negative ends), a tie and a retrigger-on-repeat flag.
// A clock (Hz, or the host tempo times a division; FM 64^x) advances the steps forward or back
// and forth; a fourth output switches between the rows by one of eleven rules. Outputs are
// smoothed per block and shared by every voice; each also gives a semitone ratio (2^(12 x)
// rounded to whole semitones over -1..1) that oscillators and filters use as a multiplier. A
// main gate follows every step event for a sustain time, and one gate per step is high while
// that step is current. Trigger inputs start, stop and advance the clock, pick a row or jump to
// a step; they fire on a gate source's any-voice state or mark.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread once per block, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexSequencer
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSteps = 8;
    static constexpr int kRows = 3;
    static constexpr int kValueOutputs = 4;
    static constexpr int kGates = 9; // main gate, then the eight step gates
    // Inputs in destination order.
    static constexpr int kFm = 0;
    static constexpr int kOn = 1;
    static constexpr int kOff = 2;
    static constexpr int kNext = 3;
    static constexpr int kRowFirst = 4;
    static constexpr int kSetFirst = 7;
    static constexpr int kInputs = 15;

    struct Record
    {
        int voiceCount = 0;        // 0, code 18
        int index = 0;             // 4: step (21, 22) or row (23)
        float values[3] = {};      // 6-8
        int repeat = 1;            // 9
        int successor = 0;         // 10
        int tie = 0;               // 11
        int retrigger = 1;         // 12
        float rateHz = 1.0f;       // 13, code 20
        float fmAmount = 0.0f;     // 14
        int tempoSync = 0;         // 16
        float tempo = 120.0f;      // 17
        int division = 1;          // 18
        float smoothingMs[4] = {}; // 19-22
        float sustainMs = 10.0f;   // 23
        int rowMode = 0;           // 24
        int backAndForth = 0;      // 25
    };

    BrexSequencer() = default;
    ~BrexSequencer() { release(); }
    BrexSequencer(const BrexSequencer&) = delete;
    BrexSequencer& operator=(const BrexSequencer&) = delete;

    int construct(int voiceCount, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;
    void setMono(bool mono) noexcept { mono_ = mono; }

    // Users: cords from its outputs and the sequencer selectors, as the patch graph counts them.
    void setRunning(bool running) noexcept;
    bool running() const noexcept { return running_; }
    bxmPort* outputPort(int output, int voice) noexcept; // 0-3 values, 4 main gate, 5-12 steps
    void connectInput(int input, const bxmPort* port) noexcept;

    int currentStep() const noexcept { return step_; }
    bool clockOn() const noexcept { return clockOn_; }
    double clockRate() const noexcept { return rate_; }
    float output(int k) const noexcept { return out_[k < 0 ? 0 : (k > 3 ? 3 : k)]; }
    // The smoothed semitone ratio of output 1..4.
    float outputRatio(int k) const noexcept { return ratio_[k < 1 ? 0 : (k > 4 ? 3 : k - 1)]; }

    void process() noexcept;

private:
    bool fires(int input) noexcept;
    void rowRule(int newStep) noexcept;
    void setGate(int gate, int state) noexcept;
    void startRow() noexcept;
    void tick() noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[kValueOutputs] = {};
    bxmPort ports_[kValueOutputs + kGates][kVoices];
    bxmGateRecord gates_[kGates][kVoices];
    const bxmPort* inputs_[kInputs] = {};
    int previous_[kInputs] = {};
    float values_[kSteps][kRows] = {};
    int repeat_[kSteps] = {};
    int successor_[kSteps] = {};
    int predecessor_[kSteps] = {};
    int tie_[kSteps] = {};
    int retrigger_[kSteps] = {};
    int counter_[kSteps] = {};
    float target_[4] = {};
    float out_[4] = {};
    float ratio_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float coefficient_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float semitones_[25] = {};
    int voiceCount_ = 16;
    int blockLength_ = 44;
    int historyLength_ = 9;
    double blocksPerMs_ = 44.1 / 44.0;
    double msPerBlock_ = 44.0 / 44.1;
    bool running_ = false;
    bool clearPending_ = false;
    bool clockOn_ = false;
    bool startRequest_ = false;
    bool stopRequest_ = false;
    double accumulator_ = 0.0;
    double period_ = 1000.0;
    double rate_ = 1.0;
    float fmAmount_ = 0.0f;
    int step_ = 7;
    int backAndForth_ = 0;
    int backward_ = 0;
    int sustainBlocks_ = 10;
    int gateTimer_ = 0;
    int event_ = 0; // the main gate's event flag, kept over repeat ticks
    int fire_ = 0;  // the gate fires in this block
    int rowMode_ = 0;
    int row_ = 0;
    double chaos_ = 0.0001;
    double chaosParameter_ = 1.0;
    bool mono_ = false;
};

} // namespace brex
