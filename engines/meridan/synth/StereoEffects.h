#pragma once

// The global stereo effects a global effect slot can hold: the stereo delay (kind 28), the
// reverb (kind 29) and the stereo phaser (kind 40). Each works one 32-sample control block
// per call on its ModuleState (ports 0 and 1, its ModuleDsp member) and reads its settings
// from its parameter record by record word, so loading a record and setting a parameter
// give the same running values.
//
// Inputs 0 and 1 are the left and right audio, each read from its first connection, whose
// Q14 amount is the channel's input gain; an input without a connection counts as silence
// (the effect's tail keeps sounding). The delay's output ports are swapped: port 0 carries
// channel 1, port 1 channel 0.
//
// Times follow the context's sample rate: the delay's settings name samples at 44.1 kHz and
// scale with the rate (a delay of 1.0 is one second at any rate); the reverb's low cut and
// the delay's damping are designed at the running rate. The reverb's network lengths are
// samples.
//
// Audio thread (init, process, reset); allocation-free. The parameter routines run where
// the kernel applies its messages (audio thread) or before audio runs.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleState.h"

namespace meridan
{
bool isStereoEffectKind(int kind) noexcept;

void initStereoEffect(ModuleState& s, int kind) noexcept;
void processStereoEffect(ModuleState& s, const ConnectionEntry* connections,
                         const ModulePort* const* sources, const int* counts) noexcept;
// Frees the ports and gives a delay's or reverb's bank back to the kernel's store.
void resetStereoEffect(ModuleState& s) noexcept;

// After a whole record was loaded: the reverb's split-outputs word becomes 1.
void loadStereoEffectParameters(ModuleRecord& record) noexcept;
// One parameter of a stereo effect's record, with its display value and unit code; linked
// pairs are written together. False for a record of another kind.
bool setStereoEffectParameter(ModuleRecord& record, int parameter, int16_t value, float& display,
                              int& unit) noexcept;

// Running values, shared by processing, setters and tests.
// The delay time of a stored fraction, in samples at the given rate (1.0 = one second).
double stereoDelaySamples(float x, double sampleRate) noexcept;
// The delay's feedback filter corner in Hz.
double stereoDelayDampingHz(float x) noexcept;
// Cross-feed factor of a stored fraction (half the fraction).
double stereoDelayCross(float x) noexcept;
// A phaser channel's corner: ratio of depth x LFO value x 50 semitones (sign -1 for the
// right channel) times the base frequency, limited to 10 .. 16000 Hz.
double stereoPhaserCornerHz(float frequencyHz, float depth, float lfoValue, float sign) noexcept;
// The phaser LFO's rate of a stored fraction in Hz.
float stereoPhaserRateHz(float x) noexcept;
// The reverb's pre-delay of a stored fraction in milliseconds.
float reverbPreDelayMs(float x) noexcept;
// The reverb's low cut and high damping of stored fractions in Hz.
float reverbLowCutHz(float x) noexcept;
float reverbHighDampingHz(float x) noexcept;
// The reverb's low cut: a second-order Butterworth high-pass at hz for the running rate
// (y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2).
struct BiquadCoefficients
{
    double b0, b1, b2, a1, a2;
};
BiquadCoefficients reverbLowCut(double hz, double sampleRate) noexcept;
// The LFO wave tables (0 rising saw, 1 square, 2 sine, 3 triangle) at a phase word.
float stereoPhaserWave(int waveform, uint32_t phase) noexcept;
} // namespace meridan
