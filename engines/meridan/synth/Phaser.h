#pragma once

// CPhaser (module kind 38, voice slots 18 and 19): the per-voice phaser. One audio input runs
// through six saturating first-order all-pass stages whose corner frequency an internal LFO
// sweeps around a base frequency; the chosen stage's output is fed back into the second stage
// and mixed with the dry input. Control values are smoothed once per 32-sample block, so
// parameter jumps glide over a few blocks.
//
// Record words (raw int16, Q14 fractions read as value / 16384): 7 stages (1-6, the stage
// whose output is tapped), 8 feedback, 9 frequency (1000 x + 20 Hz), 10 depth, 11 rate (Hz by
// a curve; with sync on a tempo ratio), 13 mix, 14 LFO waveform (0-3), 17 sync, 18 output
// level (fader curve), 19 bypass (the mix becomes 0).
//
// Inputs in port order: 0 audio (its first connection's raw amount is the input gain),
// 1 audio (not read), 2-5 control: rate x (1 + m0), frequency x (1 + m1), feedback x (1 + m2),
// depth + m3. Outputs: port 0 audio; ports 1 and 2 exist and are not written.
//
// The LFO advances per block by a step scaled to the sample rate, so it sweeps at the same
// rate in hertz at every sample rate (the 44.1 kHz step is the reference).
//
// Audio thread; allocation-free. The state lives in ModuleState::dsp.phaser.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleState.h"

#include <cstdint>

namespace meridan
{
class CPhaser
{
public:
    static constexpr int kStagesWord = 7;
    static constexpr int kFeedbackWord = 8;
    static constexpr int kFrequencyWord = 9;
    static constexpr int kDepthWord = 10;
    static constexpr int kRateWord = 11;
    static constexpr int kMixWord = 13;
    static constexpr int kWaveformWord = 14;
    static constexpr int kSyncWord = 17;
    static constexpr int kLevelWord = 18;
    static constexpr int kBypassWord = 19;

    static constexpr int kAudioInput = 0;
    static constexpr int kControlInputs = 2; // m0-m3 follow the two audio inputs
    static constexpr int kNumInputs = 6;
    static constexpr int kNumOutputs = 3;

    static constexpr float kLowestCorner = 10.0f;     // Hz
    static constexpr float kHighestCorner = 16000.0f; // Hz
    static constexpr float kHighestRate = 50.0f;      // Hz
    static constexpr float kLowestRate = 0.01f;       // Hz, where a rate of 0 or less settles

    // Binds the state to its record and context, makes the three ports signal ports and
    // clears the LFO, the smoothed values and the stages.
    static void init(ModuleState& s, ModuleRecord* record, KernelContext* context) noexcept;
    static void process(ModuleState& s, const ConnectionEntry* connections,
                        const ModulePort* const* sources, const int* counts) noexcept;
    // Frees the buffers of ports 0 and 1; port 2 keeps its port word.
    static void reset(ModuleState& s) noexcept;

    // The value and unit code the host's display report shows for a parameter the record
    // now holds (message thread's edits, applied on the audio thread). Parameters the phaser
    // does not list keep what the caller wrote.
    static void describeParameter(const ModuleRecord& record, int parameter, float& display,
                                  int& unit) noexcept;

    // The rate setting (0..1) through the phaser's rate curve, in hertz.
    static float rateHz(float x) noexcept;
    // The LFO's phase step per block at this rate (Hz) and sample rate.
    static uint32_t phaseStep(float rate, double sampleRate) noexcept;
};
} // namespace meridan
