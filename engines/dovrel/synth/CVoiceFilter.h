#pragma once

// The resonant filter of a Dovrel voice: route sums for audio, cutoff (semitones above the
// cutoff setting) and resonance, a slow chaotic drift of the cutoff, and one of the kernels of
// VoiceFilterKernels.h: the 2x oversampled ladder (kind 4, model 3; kind 5, QX) or, in the QX
// filter, a state-variable high-pass, band-pass or notch.
//
// Driving it (audio thread unless noted):
//   set-up:   init(pool, engine rate) at every voice start,
//             then setLadderKind(4 or 5) from the default wiring.
//   routing:  addRoute(kAudioList / kCutoffList / kResonanceList, id, port), setRouteAmount,
//             removeRoute; acquireOutput()/releaseOutput() for its output (source 59/60).
//   voice:    activate() when the voice starts sounding; setResetPending() when it falls
//             silent; render(scratch) once per block with the voice's scratch area.
//   params:   setCutoff (Hz), setResonance, setTuneScale, setMode, setDrift (parameter thread).

#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/FilterOversampler.h"
#include "engines/dovrel/synth/VoiceFilterKernels.h"

namespace dovrel
{

class CVoiceFilter
{
public:
    enum RouteListId
    {
        kCutoffList = 0,
        kResonanceList = 1,
        kAudioList = 2
    };

    enum Mode
    {
        kModeLadder = 0,
        kModeHighPass = 1,
        kModeBandPass = 2,
        kModeNotch = 3
    };

    static constexpr int kCutoffSlots = 12;
    static constexpr int kResonanceSlots = 10;
    static constexpr int kAudioSlots = 5;
    // Input, cutoff, and the output of a filter without a block of its own.
    static constexpr int kScratchSize = 3 * kBlockSize;

    CVoiceFilter() noexcept;

    void init(BlockPool* pool, const DovrelRate* engineRate) noexcept;
    // Rate-dependent values from the engine's rate record (after a sample-rate change).
    void updateRate() noexcept;

    // 0 when added; 1 when the list is full or unknown.
    int addRoute(int list, int id, ModuleOutput* source) noexcept;
    void removeRoute(int list, int id) noexcept;
    void setRouteAmount(int list, int id, float amount) noexcept;

    ModuleOutput* acquireOutput() noexcept;
    void releaseOutput() noexcept;

    void activate() noexcept;
    void setResetPending() noexcept { blockState = kBlockResetPending; }
    // A new note on a released voice: the cutoff starts where its setting now stands, as from
    // silence, rather than gliding on from a setting the old note's tail was left with.
    void startNote() noexcept { smoothedScale = static_cast<double>(tuneScale) * cutoffScale; }
    int getBlockState() const noexcept { return blockState; }
    bool isOutputUsed() const noexcept { return output.used; }

    // One block; scratch is the voice's scratch area of kScratchSize floats.
    void render(float* scratch) noexcept;
    // The same block in steps, so that the ladders of several voices can run side by side
    // between them: beginRender does everything up to the ladder's recursion and returns true
    // when that is still to run, with its job in job; the caller then runs the job
    // (dovrel_filter::runLadders) and calls endRender, which returns true with the next job
    // while one is left (under kOversampleBelowHz the ladder runs two jobs a block, each half
    // of the block at twice the rate). False: the block is complete.
    bool beginRender(float* scratch, dovrel_filter::LadderJob& job) noexcept;
    bool endRender(dovrel_filter::LadderJob& next) noexcept;

    // Host rates under this run the kernels at twice the rate (FilterOversampler.h).
    static constexpr float kOversampleBelowHz = 40000.0f;

    // Parameter side. Cutoff in Hz (at least 6); resonance at most 4.5.
    void setCutoff(float hz) noexcept;
    void setResonance(float value) noexcept;
    void setTuneScale(float value) noexcept { tuneScale = value; }
    // Integer part of the value, limited to 0..3 (a preset may carry anything).
    void setMode(float value) noexcept;
    void setLadderKind(int kind) noexcept { ladderKind = kind; }
    void setDrift(float depth, float smooth) noexcept
    {
        driftDepth = depth;
        driftSmooth = smooth;
    }

    int getMode() const noexcept { return mode; }
    int getLadderKind() const noexcept { return ladderKind; }
    double getResonance() const noexcept { return resonance; }
    double getCutoffHz() const noexcept { return cutoffHzValue; }
    double getFeedback() const noexcept { return feedback; }
    double getBias() const noexcept { return bias; }
    const ModuleOutput& getOutput() const noexcept { return output; }
    ModuleOutput& getOutput() noexcept { return output; }
    const dovrel_filter::LadderState& getLadderState() const noexcept { return ladder; }
    // Read-only view of a route list, for the routing code's checks and tests.
    int routeCount(int list) const noexcept
    {
        return list == kAudioList
                   ? audioRoutes.count
                   : (list == kCutoffList ? cutoffRoutes.count : resonanceRoutes.count);
    }
    const Route* findRoute(int list, int id) const noexcept
    {
        return list == kAudioList
                   ? audioRoutes.find(id)
                   : (list == kCutoffList ? cutoffRoutes.find(id) : resonanceRoutes.find(id));
    }

private:
    void sumCutoff(float* cutoffBlock) noexcept;
    float sumResonance() const noexcept;
    void sumAudio(float* inputBlock) noexcept;
    bool prepareLadder(const float* in, const float* cutoff, float multiplier, float* out,
                       dovrel_filter::LadderJob& job) noexcept;
    void renderSvf(const float* in, const float* cutoff, float multiplier, float* out) noexcept;
    // 1, or FilterOversampler::kFactor under kOversampleBelowHz; a change clears its history.
    int oversamplingFactor() noexcept;

    BlockPool* pool = nullptr;
    const DovrelRate* rates = &kDefaultRate; // the engine's record, from the set-up
    float scalarSmooth = 0.0f;
    float amountSmooth = 0.0f;
    float scaleSmooth = 0.0f;
    double cutoffHzValue = 0.0;
    double feedback = 0.0;
    double stageScale = 40000.0;
    float scalarCutoff = 0.0f;
    float resonanceMod = 0.0f;
    dovrel_filter::LadderState ladder;
    dovrel_filter::SvfState svf;
    double cutoffRing[dovrel_filter::kRingSize] = {};
    int cutoffRingPos = 0;
    double resonance = 1.0;
    float tuneScale = 1.0f;
    double cutoffScale = 10000.0;
    double smoothedScale = 10000.0;
    double halfInvRate = 1.0 / 88200.0;

    RouteList<kCutoffSlots> cutoffRoutes;
    RouteList<kResonanceSlots> resonanceRoutes;
    RouteList<kAudioSlots> audioRoutes;

    ModuleOutput output;
    int blockState = kBlockResetPending;
    double biasGain = 2.5;
    double bias = 0.0;

    double chaos = 0.1;
    double chaosGain = 1.0;
    float driftSmooth = 2e-6f;
    float driftDepth = 0.1f;
    float drift = 0.0f;

    int sawAudioRateCutoff = 0;
    int lastControlWasScalar = 0;
    int mode = kModeLadder;
    int ladderKind = 0;

    // The coefficients of the block's ladder job (per sample: one per sample the kernel runs).
    alignas(16) float ladderGains[FilterOversampler::kUpSize] = {};
    alignas(16) double ladderComps[FilterOversampler::kUpSize] = {};
    float* ladderOut = nullptr;

    // At twice the rate: the block's input and the kernel's output, and the second half's job.
    FilterOversampler oversampler;
    int oversampling = 1;
    bool secondHalfPending = false;
    dovrel_filter::LadderJob secondHalf;
    alignas(16) float upInput[FilterOversampler::kUpSize] = {};
    alignas(16) float upOutput[FilterOversampler::kUpSize] = {};

    // Above 44.1 kHz, the ladder's output (either kind) through the filter that gives it
    // 44.1 kHz's response (dovrel_filter::designRateMatch): its taps, its half length (0:
    // none), the rate they are for, and its line (the last 2 M outputs, then the block).
    void applyRateMatch(float* block) noexcept;
    float matchTaps[dovrel_filter::kMaxRateMatchHalf + 1] = {};
    int matchHalf = 0;
    float matchRate = 0.0f;
    float matchLine[2 * dovrel_filter::kMaxRateMatchHalf + kBlockSize] = {};
    // Above 44.1 kHz, the stage gain and compensation that put the resonance where 44.1 kHz
    // has it (dovrel_filter::designLoopMatch), for matchRate.
    dovrel_filter::LoopMatch loopMatch;

    // Above 44.1 kHz the ladder's loop loses less, so its compensation gives it less feedback
    // for the same resonance, and the band under the resonance, 1 / (1 + feedback), stood up
    // to 0.7 dB louder than at 44.1 kHz. The ladder's output takes the gain that puts it back:
    // the block's (levelTarget) and the last block's, ramped between (1 at 44.1 kHz and under).
    void applyLevelMatch(float* block) noexcept;
    float levelTarget = 1.0f;
    float levelApplied = 1.0f;
};
} // namespace dovrel
