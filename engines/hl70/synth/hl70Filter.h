#pragma once

// A per-voice resonant filter of engine C: a 12 dB/octave biquad, or two of them in cascade
// in 4-pole mode, designed from the analogue prototype by the pre-warped bilinear transform.
// Type 5 high-pass, 6 low-pass. The cutoff (Hz) follows its target 5 % per block and is
// modulated exponentially (+1 = eight octaves, 256^m); the resonance raises Q by 20 per unit.
// Small cutoff changes glide the coefficients with a 3 ms coefficient; a change of more than
// 500 Hz in a block is redesigned at every sample. Coefficients and states are doubles.
//
// Inputs per voice slot: kinds 16 (vibrato, scaled by the depth and by kind 18), 17, 18, 19,
// 22 (single), 20 and 21 (summing: cutoff, resonance) and 23 (audio).
//
// Life: init() allocates (before any render); setters between renders; process() on the audio
// thread. The tangent and exponential tables belong to the caller.

#include "engines/hl70/synth/ModSource.h"

#include "engines/shared/SampledTable.h"

#include <memory>

namespace hl70
{

class hl70Filter
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kHighPass = 5;
    static constexpr int kLowPass = 6;

    hl70Filter();
    ~hl70Filter();
    hl70Filter(const hl70Filter&) = delete;
    hl70Filter& operator=(const hl70Filter&) = delete;

    // tangent: tan(x) over 0..pi/2; exponential: 256^x over -3..3. 0, or 1 on allocation failure.
    int init(float rate, int blockLength, int historyLength,
             const shared_synth::SampledTable& tangent,
             const shared_synth::SampledTable& exponential);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Code 3: type, target cutoff (Hz) and Q = resonance + 0.707.
    void setVoice(int slot, int type, float cutoff, float resonance) noexcept;
    // Code 4: the slot's state; a slot going idle has its output zeroed.
    void setState(int slot, int state) noexcept;
    // Code 5: amounts of inputs 18 and 19.
    void setAmounts(int slot, float amount18, float amount19) noexcept;
    // Code 6: depth of input 16 and its modulation by input 18.
    void setVibratoDepth(float depth, float depthModulation) noexcept;
    // Code 8: global cutoff and resonance modulation.
    void setGlobalModulation(float cutoff, float resonance) noexcept;
    // Code 9: 4 poles when set, else 2.
    void setPoles(int slot, bool fourPoles) noexcept;

    // Kinds 16..23; 0, or 1 for a full summing input or unknown kind.
    int connectInput(int kind, int slot, const ModSource* source, int number) noexcept;
    void disconnectInput(int kind, int slot, int number) noexcept;
    ModSource* takeOutput(int slot) noexcept;
    void releaseOutput() noexcept;
    bool isOn() const noexcept { return users > 0; }

    void process() noexcept;
    const ModSource& output(int slot) const noexcept;
    // The cutoff (Hz) and Q of the slot's latest design.
    float designCutoff(int slot) const noexcept;
    float designQ(int slot) const noexcept;

private:
    struct Voice;
    void design(Voice& v, double cutoff, double q, double* out) const noexcept;
    void computeBlock(Voice& v, float& cutoff, float& q) const noexcept;
    void processVoice(Voice& v) noexcept;

    std::unique_ptr<Voice[]> voicesStorage;
    Voice* voices = nullptr;
    std::unique_ptr<float[]> poolStorage;
    float* pool = nullptr;
    const shared_synth::SampledTable* tangentTable = nullptr;
    const shared_synth::SampledTable* exponentialTable = nullptr;
    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    int block = 44;
    int history = 0;
    float blockCoefficient = 0.0f;
    float sampleCoefficient = 0.0f;
    float globalCutoffTarget = 0.0f;
    float globalCutoff = 0.0f;
    float globalResonance = 0.0f;
    float vibratoDepth = 0.0f;
    float vibratoDepthModulation = 0.0f;
    int users = 0;
    bool clearPending = false;
};
} // namespace hl70
