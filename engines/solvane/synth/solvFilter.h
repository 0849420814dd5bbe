#pragma once

// Engine A's ladder filter, per voice: four bilinear one-pole low-passes run at four times the
// sample rate, with an arctangent-saturated resonance feedback. Three correction tables by
// cutoff and emphasis keep the filter on its nominal cutoff (family A) and its level as the
// emphasis rises (families B, feedback gain, and C, input gain). The cutoff follows the filter
// contour, six cutoff inputs (108 semitones per unit) and the modulation input; a trace of the
// modulation and a noise rising with the fourth power of the emphasis go into the ladder input.
//
// Life: prepare() (message thread) is the only allocation; command(), the cord operations and
// process() are noexcept and run on the audio thread or between renders. Cutoff in Hz (at least
// 10), emphasis 0..4.

#include "engines/solvane/synth/SignalBuffer.h"

#include <cstddef>
#include <memory>

// x86-64 builds with GCC or Clang carry a second ladder for processors with 256-bit vectors.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WAVORIUM_SOLVANE_WIDE_LADDER 1
#else
#define WAVORIUM_SOLVANE_WIDE_LADDER 0
#endif

namespace solvane
{

class solvFilter
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kIdle = 18;
    static constexpr float kMaxEmphasis = 4.0f;
    // Connect codes.
    static constexpr int kModulationInput = 16;
    static constexpr int kContourInput = 18;
    static constexpr int kCutoffInput = 20;
    static constexpr int kEmphasisInput = 21;
    static constexpr int kAudioInput = 23;
    // Command codes.
    static constexpr int kVoiceCommand = 3;
    static constexpr int kGateCommand = 4;
    static constexpr int kContourAmountCommand = 6;
    static constexpr int kModulationAmountCommand = 7;
    static constexpr int kVoiceCountCommand = 8;
    static constexpr int kAlwaysOnCommand = 9;
    static constexpr int kAlwaysOffCommand = 10;
    static constexpr int kJitterCommand = 11;

    struct Record
    {
        int voice = 0;
        int count = kVoices;
        int gate = kIdle;
        float cutoff = 1000.0f;
        float emphasis = 0.0f;
        float amount = 0.0f;
        float value = 0.0f;
        float value2 = 0.0f;
    };

    // The corrections at cutoff c (Hz) and emphasis e: corrected cutoff (rad/s), feedback and
    // input gain corrections.
    static double correctedCutoff(float c, float e) noexcept;
    static float feedbackCorrection(float c, float e) noexcept;
    static float inputCorrection(float c, float e) noexcept;
    // The feedback saturation: the arctangent within 2e-6 rad.
    static double saturate(double x) noexcept;

    solvFilter() = default;
    solvFilter(const solvFilter&) = delete;
    solvFilter& operator=(const solvFilter&) = delete;

    int prepare(int block, int history, const float* semitoneTable, int semitoneSize);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Command 3 writes an emphasis above 4 back into the record as 4.
    int command(int code, Record& record) noexcept;
    int connectInput(int voice, int kind, const SignalBuffer* buffer, int sourceId) noexcept;
    void disconnectInput(int voice, int kind, int sourceId) noexcept;
    SignalBuffer* attachOutput(int voice) noexcept;
    void releaseOutput(int voice) noexcept;

    void process() noexcept;

    const SignalBuffer& output(int voice) const noexcept { return voices[clampVoice(voice)].out; }
    float emphasis(int voice) const noexcept { return voices[clampVoice(voice)].emphasisBase; }
    float contourAmount(int voice) const noexcept
    {
        return voices[clampVoice(voice)].contourAmount;
    }

private:
    struct Voice
    {
        int gate = kIdle;
        int runState = kIdle;
        float cutoffTarget = 1000.0f;
        float smoothedCutoff = 1000.0f;
        float emphasisBase = 1.0f;
        float contourAmount = 0.0f;
        float modulationAmount = 0.0f;
        float lastModulation = 0.0f;
        int openFrom = -1; // the first semitone entry that takes the cutoff to the top, or -1
        double x1 = 0.0;
        double x2 = 0.0;
        double stageIn[4] = {};
        double stageOut[4] = {};
        const SignalBuffer* audio = nullptr;
        const SignalBuffer* contour = nullptr;
        const SignalBuffer* modulation = nullptr;
        CordInputs cutoffInputs;
        CordInputs emphasisInputs;
        SignalBuffer out;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    // Up to kGroup voices are prepared one by one (in voice order, so the generators draw as
    // for one voice after another) and then run through the ladder in lockstep: their
    // recursions are independent, which lets the processor overlap them. Eight in flight hide
    // the latency of the ladder's chain; a group of at most kSmallGroup runs at that width so
    // few voices do not pay for eight.
    static constexpr int kGroup = 8;
    static constexpr int kSmallGroup = 4;
    static constexpr int kWideGroup = 16;
    struct Lane
    {
        Voice* voice;
        const float* input;
        float* modulation;
        double* noise;
        float emphasis;
        float bleed;
        const float* feedbackRow;
        const float* inputRow;
        const float* cutoffRows[2];
        float cutoffWeight;
        // Every sample's cutoff of this block reaches the tables' top (see prepareLane).
        bool open;
    };
    // A lane's ladder coefficients and input for every sample of the block, written at
    // [j * stride] of each array: one voice at a time, its state in locals, so that the ladder
    // below only reads them.
    struct Coefficients
    {
        double* gain;
        double* feedback;
        double* g;
        double* h;
        double* input;
    };
    void prepareLane(Lane& lane) noexcept;
    inline __attribute__((always_inline)) void
    laneCoefficients(const Lane& lane, const Coefficients& out, int stride, bool oneRow) noexcept;
    void runLanes(Lane* lanes, int count) noexcept;
#if WAVORIUM_SOLVANE_WIDE_LADDER
    void runLanesWide(Lane* lanes, int count) noexcept;
    void runLanesWidest(Lane* lanes, int count) noexcept;
#endif
    template <std::size_t Width>
    inline __attribute__((always_inline)) void runLaneGroup(Lane* lanes, int count) noexcept;
    template <std::size_t Width>
    inline __attribute__((always_inline)) void
    runLinearLadder(const Coefficients& at, int row, int count, double (&x1)[Width],
                    double (&x2)[Width], double (&s)[4][Width], double (&p)[4][Width],
                    float* const (&outs)[Width]) noexcept;
    void clearOutput(Voice& v) noexcept;

    std::unique_ptr<float[]> storage;
    std::unique_ptr<float[]> modulationStorage;   // kWideGroup buffers of history + block
    std::unique_ptr<double[]> noiseStorage;       // kWideGroup x block noise values
    std::unique_ptr<double[]> coefficientStorage; // 5 x kWideGroup x block, see Coefficients
    std::unique_ptr<double[]> ladderStorage;      // 4 x block x kWideGroup stage values
    Voice voices[kVoices];
    const float* semitones = nullptr;
    int semitoneCount = 0;
    bool semitonesRise = false; // positive and non-decreasing, checked by prepare()
    int voiceCount = kVoices;
    int block = 44;
    int history = 9;
    float rate = 44100.0f;
    int alwaysProcess = 0;
    int wideVectors = 0; // 1: the processor runs 256-bit vectors, 2: 512-bit; set by prepare()
    int active = 0;
    int clearPending = 0;
    int users = 0;
    double jitterValue = 0.1;
    float jitterSmoothed = 0.0f;
    float jitterCoefficient = 2e-6f;
    float jitterAmount = 1.0f;
    double noiseValue = 0.1;
};

} // namespace solvane
