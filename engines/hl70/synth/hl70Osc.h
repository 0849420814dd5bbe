#pragma once

// One oscillator section of engine C (layer 1 or layer 2) for all 32 voice slots: a falling
// sawtooth and a variable-width pulse made alias-free with band-limited steps, a triangle of
// variable symmetry integrated from a zero-mean pulse, a table sine and chaotic noise, with
// slow pitch drift, hard sync to another section, 50 ms switch fades and DC removal.
//
// Generation runs a fixed lookahead ahead of the block being read, in rings of R floats per
// waveform: every step (pulse edge, cycle end, sync reset) is placed at its exact position in
// oversampled steps, its band-limited residual spread over the samples around it (the ones
// before it are generated but not yet read), so nothing needs to be generated twice.
//
// Outputs per voice slot: main (the switched-on sawtooth, pulse, triangle and noise), sine,
// and reset positions (the step counter of every sample, read by a sync slave). Each keeps
// historyLength() samples in front of its block. Pitch inputs are in semitones (kind 9 x depth
// x 12, kind 10 x its scaling, 24 x each kind 11), widths in 0..1.
//
// Life: init() allocates (before any render); setters and routing between renders; process()
// on the audio thread once per block.

#include "engines/hl70/synth/ModSource.h"
#include "engines/hl70/synth/hl70StepTables.h"

#include "engines/shared/LogisticMap.h"
#include "engines/shared/ZeroedArray.h"

#include <cstdint>
#include <memory>

namespace hl70
{

class hl70Osc
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kBlock = 44;
    static constexpr float kEmptyPosition = -300000.0f;
    static constexpr int kMain = 0;
    static constexpr int kSine = 1;
    static constexpr int kPositions = 2;

    hl70Osc();
    ~hl70Osc();
    hl70Osc(const hl70Osc&) = delete;
    hl70Osc& operator=(const hl70Osc&) = delete;

    // section 1 or 2; the tables stay owned by the caller and must outlive the section.
    // 0, or 1 when an allocation failed (nothing is then held).
    int init(int sectionNumber, const hl70StepTables& steps, const float* semitoneTable,
             const float* sineTable, int length);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int blockLength() const noexcept { return kBlock; }
    // Samples kept in front of every output block (the history of the step tables at 44.1 kHz).
    int historyLength() const noexcept { return history; }

    // Code 3: the slot's state and, when sounding, its base frequency (Hz), pulse width and
    // sync mode (0 off, 1, 2).
    void setVoice(int slot, int state, float frequency, float width, int syncMode) noexcept;
    // Code 6: drift rate and depth (section-wide).
    void setDrift(float rate, float depth) noexcept;
    // Code 7: amount of width input kind 13 for a slot (negative addresses slot 0).
    void setWidthAmount(int slot, float amount) noexcept;
    // Code 8: depth of pitch input kind 9 and its scaling by kind 12.
    void setPitchDepth(float depth, float scaling) noexcept;
    // Code 10: sawtooth, pulse and triangle switches (0 off, 1 on).
    void setSwitches(int slot, int saw, int pulse, int triangle) noexcept;
    // Code 12: noise level of a slot.
    void setNoise(int slot, float level) noexcept;
    // Code 13: semitones per unit of pitch input kind 10; 0 makes it a linear factor, below 0
    // it is ignored.
    void setBendScaling(float perUnit) noexcept { bendScaling = perUnit; }

    // Routing. connectInput: kinds 7 (sync) and 9..15; 0, or 1 for a full summing input or an
    // unknown kind. A sync input given anything but reset positions is stored as not connected.
    int connectInput(int kind, int slot, const ModSource* source, int number) noexcept;
    void disconnectInput(int kind, int slot, int number) noexcept;
    // A reader takes output kMain/kSine/kPositions of a slot; release gives it back.
    ModSource* takeOutput(int output, int slot) noexcept;
    void releaseOutput(int output, int slot) noexcept;
    bool isOn() const noexcept { return users > 0; }

    void process() noexcept;
    const ModSource& output(int which, int slot) const noexcept;
    float currentFrequency(int slot) const noexcept;
    float appliedWidth(int slot) const noexcept;

private:
    struct Voice;
    void resetVoice(Voice& v) noexcept;
    void updatePitch(Voice& v, bool atRestart) noexcept;
    void applyFrequency(Voice& v, float frequency) noexcept;
    void applyWidth(Voice& v) noexcept;
    void restart(Voice& v) noexcept;
    void addStep(float* ring, const float* table, float amount, int64_t sample,
                 int64_t offset) noexcept;
    void droop(float frequency, float& ramp, float& pulse) const noexcept;
    void renderWaveforms(Voice& v, int count, const ModSource* syncSource) noexcept;
    // The render for one set of waveforms in use, sync and sine (a bit each of `Uses`), and
    // the choice of it by the bits from `Bit` on; both are built into renderWaveforms.
    template <int Uses>
    void renderWaveformsOf(Voice& v, int count, const ModSource* syncSource) noexcept;
    template <int Uses, int Bit>
    void pickWaveforms(int uses, Voice& v, int count, const ModSource* syncSource) noexcept;
    void renderOutputs(Voice& v) noexcept;

    std::unique_ptr<Voice[]> voicesStorage;
    Voice* voices = nullptr;
    shared_synth::ZeroedArray<float> poolStorage;
    float* pool = nullptr;
    const hl70StepTables* stepTables = nullptr;
    const float* semitones = nullptr;
    const float* sine = nullptr;
    int sineLength = 8192;
    int section = 1;
    int history = 9;

    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    float noiseGain = 1.0f; // the noise's level per hertz at every rate
    int oversampling = 512;
    int stepLength = 16384;
    int stepCentre = 8192;
    int zeroCrossings = 32;
    const float* stepA = nullptr;
    const float* stepB = nullptr;
    int ringSize = 256;
    int ringMask = 255;
    int lookahead = 88;
    int64_t readPosition = 0;

    float fadeCoefficient = 0.0f;
    float widthCoefficient = 0.0f;
    float triangleK = 0.0f;
    float dcCoefficient = 0.99f;
    shared_synth::LogisticMap startPhase{0.1, 0.999};
    shared_synth::LogisticMap driftRandom{0.2, 0.999};
    float driftValue = 0.0f;
    float driftRate = 0.01f;
    float driftDepth = 0.002f;
    float leak = 0.01f;
    float pitchDepth = 0.0f;
    float pitchDepthScaling = 0.0f;
    float bendScaling = 24.0f;
    int users = 0;
    bool clearPending = false;
};
} // namespace hl70
