#pragma once

// One of engine B's nine oscillators, for 32 voices, with six outputs per voice: a
// width-morphed sawtooth, a pulse, a sine, a triangle, a sync position and a gate. Every
// discontinuity of the saw and pulse is written as a band-limited step (BrexBlepTable) into
// per-voice rings that run up to two blocks ahead of delivery: an edge found at sample e is
// handled Q samples later at its exact sub-sample instant, after which the Q + 1 samples since
// e are generated again, so the delivered waveform equals that of an edge handled at once.
//
// Frequencies (Hz) come once per block per voice from the core (code 3); five FM inputs (four
// exponential over 16^x, one linear x 10000 Hz), two PWM inputs and a SYNC input (hard, or
// windowed: no sync before 75 % of the slave's cycle) modulate them. A slow chaotic drift, a
// small step-height jitter below 1500 Hz and a random start phase keep voices apart.
//
// The oscillation runs at M ticks per sample (512 up to 44.1 kHz, 1024 up to 48 kHz, 2048
// above); periods are counted in 64-bit ticks so that the lowest frequency (0.0107 Hz) fits
// at every rate. The high part of a cycle has H = round(w P) ticks; a generated triangle whose
// high part has no length does not rise.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/brex/synth/units/BrexBlepTable.h"
#include "engines/shared/ZeroedArray.h"

#include <cstdint>
#include <memory>

namespace brex
{

class BrexOscillator
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kFree = 18;
    static constexpr int kSaw = 0;
    static constexpr int kPulse = 1;
    static constexpr int kSine = 2;
    static constexpr int kTriangle = 3;
    static constexpr int kSync = 4;
    static constexpr int kGate = 5;
    static constexpr int kOutputs = 6;
    static constexpr int kInputs = 8; // FM1-FM5, PWM1, PWM2, SYNC
    static constexpr int kSyncInput = 7;
    static constexpr int kBlock = 44;
    static constexpr int kRing = 256; // samples in each per-voice ring
    static constexpr int32_t kNoCycle = -300000;
    static constexpr float kMinFrequency = 0.0107f;
    static constexpr float kMaxFrequency = 20000.0f;
    static constexpr float kMaxWidth = 0.95f;

    struct Record
    {
        int voiceCount = 0;                                // 0, code 11
        int voice = 0;                                     // 1
        float frequency = 440.0f;                          // 2, Hz
        float width = 0.2f;                                // 3
        int state = kFree;                                 // 4
        int constant = 0;                                  // 6
        int shared = 0;                                    // 7, code 9
        int syncMode = 0;                                  // 8
        int value = 0;                                     // 9, code 10
        int triangleMode = 0;                              // 10, code 5
        float driftSmoothing = 0.000002f;                  // 11, code 6
        float driftDepth = 1.0f;                           // 12
        float amounts[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}; // 13-17, codes 7 and 8
    };

    BrexOscillator() = default;
    ~BrexOscillator() { release(); }
    BrexOscillator(const BrexOscillator&) = delete;
    BrexOscillator& operator=(const BrexOscillator&) = delete;

    // unit 1..9 seeds the chaotic generators; the step tables (one per rate class) and the sine
    // table (8192 points and a guard) and 16^x table (8192 points over -3..3 and a guard) are
    // the core's. 0, or 1 when an allocation failed (nothing is then held).
    int construct(int unit, int voiceCount, const BrexBlepTable* steps, const float* sine,
                  const float* exp16);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    static int blockSize() noexcept { return kBlock; }
    int historyLength() const noexcept { return delay_ + 1; }
    int oversampling() const noexcept { return m_; }
    int eventDelay() const noexcept { return delay_; }
    int stepLength() const noexcept { return length_; }

    // Readers, as the core's patch graph counts them.
    void setOutputUsed(int output, bool used) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int output, int voice) noexcept
    {
        return &ports_[output < 0 ? 0 : (output >= kOutputs ? kOutputs - 1 : output)]
                      [clampVoice(voice)];
    }
    const bxmPort* outputPort(int output, int voice) const noexcept
    {
        return const_cast<BrexOscillator*>(this)->outputPort(output, voice);
    }
    void connectInput(int input, int voice, bxmPort* port) noexcept;
    void disconnectInput(int input, int voice) noexcept { connectInput(input, voice, nullptr); }

    float frequency(int voice) const noexcept { return voices_[clampVoice(voice)].frequency; }
    float appliedWidth(int voice) const noexcept { return voices_[clampVoice(voice)].applied; }

    // For the first note after a reset: every voice's next control step takes its width at
    // once and makes the triangle's level and DC pole for the pitch then playing, as at a
    // note's start, where a voice left running (the mono voice) kept those of the previous
    // settings and pitch. The phase runs on.
    void forgetShapes() noexcept;
    // At a reset: the samples every voice has rendered ahead, made with the previous settings,
    // are dropped (by the voice's next block, before anything reads them).
    void dropRenderedAhead() noexcept;

    void process() noexcept;

private:
    struct Voice
    {
        int state = kFree;
        int startPending = 1;
        int running = 0;
        float base = 1.0f;
        float widthTarget = 0.2f;
        int requestedSync = 0;
        float frequency = 1.0f;
        float periodSeconds = 1.0f;
        float smoothed = 0.0f;
        float applied = 0.0f;
        int widthPending = 0;
        int reshape = 0;     // set by forgetShapes: the next control step takes the width anew
        int dropPending = 0; // set by dropRenderedAhead: the rings are dropped before a run
        int frequencyPending = 0;
        float triangleLevel = 0.0f;
        float levelTarget = 1.0f;
        float lowpassPole = 0.0f;
        float dcPole = 0.0f;
        // The frequency the DC pole was made for (0 until it is made): a rate change remakes
        // the pole for it, so that its corner stays where it was in Hz.
        float dcFrequency = 0.0f;
        float lowpass = 0.0f;
        float dc = 0.0f;
        int allFmConstant = 1;
        // Rendering state.
        double saw = 0.5;
        int64_t period = 2;
        int64_t high = 0;
        double slope = 0.0;
        double lowReciprocal = 0.0;
        double lowThreshold = 0.0;
        double jump = 0.0;
        double highThreshold = 0.0;
        int highPart = 1;
        float pulse = 0.5f;
        int64_t phase = 0;
        int eventKind = 0;
        int eventCount = 0;
        double syncSaw = 0.0;
        int eventMark = -1;
        int syncInForce = 0;
        float triangle = 0.0f;
        float triangleSlope = 0.0f;
        float sinePhase = 0.0f;
        float sineIncrement = 0.0f;
        int write = 0;
    };
    struct Step
    {
        double saw;
        double pulse;
        int64_t tickOffset;
        int64_t tableOffset;
        int rewind;
        bool toHigh;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void selectRateClass() noexcept;
    void stepChaos() noexcept;
    void gather(int v) noexcept;
    bool controlUpdate(Voice& s, int i) noexcept;
    void makeDcPole(Voice& s) const noexcept;
    void geometry(Voice& s) noexcept;
    void cycleStart(Voice& s) noexcept;
    void renderVoice(int v) noexcept;
    void pass(int v) noexcept;
    void handleEvent(int v, Step step, int& pos, int& prev, int& i) noexcept;
    float jitter(const Voice& s) const noexcept;
    void deliver(int v) noexcept;
    void silence(int v) noexcept;
    void dropRings(int v) noexcept;
    float expLookup(float x) const noexcept;

    shared_synth::ZeroedArray<float> floatPool_; // rings and outputs: zero pages until used
    std::unique_ptr<int32_t[]> intPool_;
    float* ring_[4][kVoices] = {}; // saw, pulse, triangle, sine
    // Each sample's sync position before its rounding (and before the M added after it),
    // rounded only when delivered: a step goes back over the samples since its edge, and an
    // output nobody reads is never rounded.
    std::unique_ptr<double[]> tickPool_;
    double* ticks_[kVoices] = {};
    float* out_[4][kVoices] = {};    // history + block
    int32_t* syncOut_[kVoices] = {}; // history + block
    float* expSum_ = nullptr;        // history + block
    float* linSum_ = nullptr;
    float pwmSum_ = 0.0f;
    bxmPort ports_[kOutputs][kVoices];
    bxmGateRecord gates_[kVoices];
    bxmPort* inputs_[kInputs][kVoices] = {};
    Voice voices_[kVoices];

    const BrexBlepTable* steps_ = nullptr;
    const float* columns_ = nullptr; // step table in force, by phase (BrexBlepTable::columns)
    int columnStride_ = 0;
    const float* sine_ = nullptr;
    const float* exp16_ = nullptr;
    int unit_ = 1;
    int voiceCount_ = 3;
    float rate_ = 44100.0f;
    int m_ = 512;
    int shift_ = 9; // log2 M, or -1 were M no power of two
    int length_ = 16384;
    int taps_ = 32;
    int delay_ = 8;
    int history_ = 9; // fixed at construction: the core's buffers are sized by it
    int lookahead_ = 88;
    int ringSize_ = 256;
    int mask_ = 255;
    int read_ = 0;
    float amounts_[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float pwmAmounts_[2] = {1.0f, 1.0f};
    int triangleMode_ = 0;
    float driftDepth_ = 1.0f;
    float driftSmoothing_ = 0.000002f;
    int forceRun_ = 0;
    int randomStart_ = 1;
    int shared_ = 0;
    double x1_ = 0.01, x2_ = 0.2, x3_ = 0.1;
    double drift_ = 0.0;
    // The chaotic generators and the drift step as often a second at every rate as once a
    // block does at 44.1 kHz: a block is shorter at a higher rate, and a step a block made
    // the drift wander 4.35 times as fast at 192 kHz.
    double chaosClock_ = 0.0;
    double chaosStepsPerBlock_ = 1.0;
    float c03_ = 0.0f, c2_ = 0.0f, c1_ = 0.0f;
    bool used_[kOutputs] = {};
    bool inUse_ = false;
    bool clearOnce_ = false;
    // Flags of the voice being rendered.
    bool sineUsed_ = false;
    bool triangleUsed_ = false;
    bool edgesNeeded_ = false;
};

} // namespace brex
