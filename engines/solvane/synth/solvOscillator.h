#pragma once

// Engine A's oscillator unit, for 32 voices: per voice one phase accumulator drives four
// band-limited waveforms (a descending ramp, a pulse, a zero-mean square and the triangle
// integrated from that square), mixed by their gains into the voice's output; a second output
// offers the phase positions for hard sync. Oscillator 3's pulse runs between 0 and -1.
//
// Each jump of ramp, pulse or square is placed at its exact sub-sample instant by adding a
// tabulated band-limited step (solvStepTables) into per-voice rings rendered ahead of the read
// position: the naive waveform goes in at the write position, the step's residual before the
// instant into the samples already written (at most half a span back) and after it into the
// cleared slots ahead. The triangle integrates the square half a span behind the write
// position, where no later step can change it any more, and is written at the write position
// (so it lags the other waveforms by half a span).
//
// Per wrap the step sizes drift a little (below 1500 Hz), per block the frequency jitters by a
// smoothed random value; a voice restarts at a random phase after a reset.
//
// Life: prepare() (message thread) is the only allocation; command(), the cord operations,
// setSampleRate() and process() are noexcept and run on the audio thread or between renders.
// Frequencies in Hz (1e-6..20000), widths as fractions of the period, pitch inputs in units
// of 24 semitones.

#include "engines/shared/ZeroedArray.h"
#include "engines/solvane/synth/SignalBuffer.h"
#include "engines/solvane/synth/solvStepTables.h"

#include <cstdint>
#include <memory>

namespace solvane
{

class solvOscillator
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kOff = 18;
    static constexpr int kNoPosition = -300000;
    // Connect codes.
    static constexpr int kSyncInput = 7;
    static constexpr int kModulationInput = 9;
    static constexpr int kBendInput = 10;
    static constexpr int kPitchInput = 11;
    static constexpr int kWidthInput = 12;
    // Output kinds.
    static constexpr int kAudioOutput = 6;
    static constexpr int kSyncOutput = 7;
    // Command codes.
    static constexpr int kVoiceCommand = 3;
    static constexpr int kJitterCommand = 6;
    static constexpr int kWaveformCommand = 10;
    static constexpr int kVoiceCountCommand = 11;
    static constexpr int kBendRangeCommand = 13;
    static constexpr int kDepthCommand = 14;
    static constexpr int kSharedCommand = 15;
    static constexpr int kAlwaysOnCommand = 16;
    static constexpr int kAlwaysOffCommand = 17;

    struct Record
    {
        int voice = 0;
        float frequency = 440.0f;
        float width = 0.2f;
        int gate = kOff;
        int syncMode = 0;
        int lowFrequency = 0;
        int count = kVoices;
        int ramp = 0;
        int pulse = 0;
        int triangle = 0;
        int shark = 0;
        int reverse = 0;
        int flag = 0;
        float value = 0.0f;
        float value2 = 0.0f;
    };

    solvOscillator() = default;
    solvOscillator(const solvOscillator&) = delete;
    solvOscillator& operator=(const solvOscillator&) = delete;

    // number 1..3; sine and semitone tables from the core (the unit keeps pointers only).
    // Block 44, rate 44100 Hz. 0, or 1 when an allocation failed (nothing is then held).
    int prepare(int number, int block, bool unipolarPulse, const float* semitoneTable,
                int semitoneSize);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int command(int code, const Record& record) noexcept;
    int connectInput(int voice, int kind, const SignalBuffer* buffer, int sourceId) noexcept;
    void disconnectInput(int voice, int kind, int sourceId) noexcept;
    SignalBuffer* attachOutput(int kind, int voice) noexcept;
    void releaseOutput(int kind, int voice) noexcept;
    void setSelfModulation(int on) noexcept { selfModulation = on; }

    // Once per block, after the core's voice loop.
    void process() noexcept;

    int historyLength() const noexcept { return history; }
    int blockLength() const noexcept { return block; }
    bool isActive() const noexcept { return active != 0; }
    const SignalBuffer& output(int voice) const noexcept { return voices[clampVoice(voice)].out; }
    float frequency(int voice) const noexcept { return voices[clampVoice(voice)].frequency; }
    int bendRange() const noexcept { return bendSemitones; }
    float fmAmount(int voice) const noexcept { return voices[clampVoice(voice)].fmAmount; }

private:
    struct Voice
    {
        // Settings from the core.
        int gate = kOff;
        float commandedFrequency = 440.0f;
        float baseWidth = 0.2f;
        int syncMode = 0;
        float pulseGain = 0.0f, pulseTarget = 0.0f;
        float rampGain = 0.0f, rampTarget = 0.0f;
        float triangleGain = 0.0f, triangleTarget = 0.0f;
        int shark = 0;
        int reverse = 0;
        float fmAmount = 0.0f;
        CordInputs pitch;
        CordInputs width;
        const SignalBuffer* fm = nullptr;
        const SignalBuffer* bend = nullptr;
        const SignalBuffer* syncSource = nullptr;
        int audioUsers = 0;
        int syncUsers = 0;
        // Rendering state.
        double phase = 0.5;
        double increment = 0.01;
        int64_t periodOS = 1;
        double positionOS = 0.0;
        int highHalf = 1;
        float pulseLevel = 0.5f;
        float squareLevel = 0.4f;
        float frequency = 1.0f;
        float period = 1.0f;
        float latchedWidth = 0.0f;
        float smoothedWidth = 0.2f;
        int widthChangePending = 0;
        int restartPending = 1;
        int hasRun = 0;
        int ringsStale = 0; // the rings wait for the clear of a reset (clearRings)
        int write = 0;
        int triangleCountdown = 0;
        double triangleAccumulator = 0.0;
        double triangleSlope = 1.0;
        float triangleWidth = 0.5f;
        float trianglePeriod = 1.0f;
        float triangleLowpass = 0.0f;
        int driftPhase = 1;
        int idleBlocks = 0;
        // Storage (into the unit's allocation).
        float* ramp = nullptr;
        float* pulse = nullptr;
        float* square = nullptr;
        float* tri = nullptr;
        int32_t* positions = nullptr;
        float* periodHistory = nullptr;
        float* widthHistory = nullptr;
        SignalBuffer out;
        SignalBuffer syncOut;
        SyncTrack syncTrack;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void setCoefficients() noexcept;
    void resetVoice(Voice& v) noexcept;
    void clearRings(Voice& v) noexcept;
    void restart(Voice& v) noexcept;
    void setPeriod(Voice& v) noexcept;
    void renderPass(Voice& v, int passIndex) noexcept;
    void addStep(float* ring, int at, double offsetOS, float step) noexcept;
    // The same step instant in up to three rings (count 1..3), each with its own size.
    void addSteps(float* const* rings, const float* sizes, int count, int at,
                  double offsetOS) noexcept;
    void fireWrap(Voice& v, int at, double pastOS) noexcept;
    void fireEdge(Voice& v, int at, double pastOS) noexcept;
    void fireSync(Voice& v, int at, double pastOS, bool triangleInUse) noexcept;
    void applyDrift(Voice& v, float& rampStep, float& pulseStep) noexcept;
    // Integrates the square at index from (half a span behind) and writes the triangle at at.
    void renderTriangle(Voice& v, int from, int at) noexcept;
    void assemble(Voice& v) noexcept;
    void copyVoice(const Voice& from, Voice& to) noexcept;
    double nextRestart() noexcept;

    shared_synth::ZeroedArray<float> floatStorage;
    shared_synth::ZeroedArray<int32_t> intStorage;
    Voice voices[kVoices];
    solvStepTable steps;
    const float* semitones = nullptr;
    int semitoneCount = 0;
    int number = 1;
    int voiceCount = kVoices;
    int block = 44;
    int history = 9;
    int lookahead = 88;
    // Samples the triangle is written behind the square it integrates, over the step table's
    // own lag: together they keep the lag it has at 44.1 kHz in time at every rate above.
    int triangleDelay = 0;
    int ringSize = 256;
    int ringMask = 255;
    int readPosition = 0;
    float rate = 44100.0f;
    int unipolar = 0;
    int shared = 0;
    int alwaysProcess = 0;
    int selfModulation = 0;
    int lowFrequency = 0;
    int active = 0;
    int wasActive = 0;
    int users = 0;
    float gainCoefficient = 0.0f;
    float widthCoefficient = 0.0f;
    float triangleLowpassNormal = 0.0f;
    float triangleLowpassLow = 0.0f;
    uint32_t jitterState = 0x1234567u;
    float jitter = 0.0f;
    float jitterCoefficient = 2e-6f;
    float jitterAmount = 1.0f;
    int bendSemitones = 12;
    double restartValue = 0.1;
    double driftValue = 0.01;
    float driftSmoothed = 0.0f;
};

} // namespace solvane
