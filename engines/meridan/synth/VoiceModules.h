#pragma once

// The voice module kinds: oscillator (3), filter (4), envelope (6), amplifier (7),
// oscillator mixer (9) and keyboard source (2). Each works one 32-sample control block per
// call on its ModuleState (ports and its ModuleDsp member) and reads its settings from its
// parameter record, indexed by record word.
//
// Audio thread; allocation-free. The inputs of a module are its incoming connections (in
// input-port order), their source ports and the number of connections per input port.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleState.h"

#include <array>

namespace meridan
{
// The integrated band-limited step: 64 sub-sample phases of 31 samples each, rising from 0
// to 1 around sample 15 with the overshoot of a windowed sinc. Built once, on first use
// (the kernel touches it at construction, before audio runs).
inline constexpr int kStepPhases = 64;
inline constexpr int kStepLength = 31;
const std::array<float, kStepPhases * kStepLength>& bandLimitedStep() noexcept;

// Stage of an envelope (0 attack, 1 decay, 2 sustain, 3 release, 4 idle).
inline constexpr int kEnvelopeIdle = 4;
int envelopeStage(const ModuleState& s) noexcept;

void initVoiceModule(ModuleState& s, int kind) noexcept;
void processVoiceModule(ModuleState& s, const ConnectionEntry* connections,
                        const ModulePort* const* sources, const int* counts) noexcept;
// The same module of count (1 .. kMaxVoiceGroup) voices of one part, one connection layout
// (so one counts): the output of processVoiceModule for each, with filters running their
// ladders and oscillators their emphasis side by side, which takes little more time than one.
inline constexpr int kMaxVoiceGroup = 8;
void processVoiceModuleGroup(ModuleState* const* states, const ConnectionEntry* const* connections,
                             const ModulePort* const* const* sources, int count,
                             const int* counts) noexcept;

// The keyboard source's view of its part (bend -1..1, pressure note, pressure 0..1).
void bindKeySource(ModuleState& s, const float* bend, const int* pressureNote,
                   const float* pressure) noexcept;
// A note starts (or glides) on the keyboard source.
void keySourceNoteOn(ModuleState& s, int note, int velocity) noexcept;

// The two buffers the amplifier adds its block into (the voice's part bus pair).
void setAmplifierOutputs(ModuleState& s, float* left, float* right) noexcept;

// The velocity or aftertouch curve (seven points from a quadratic Bezier through (0, y0),
// (x1, y1), (1, y2)), and its lookup.
std::array<float, 7> buildVelocityCurve(float y0, float x1, float y1, float y2) noexcept;
float lookupSevenPoint(const std::array<float, 7>& c, float x) noexcept;

// Envelope time of a stored fraction through the curve set 8 tables, in milliseconds.
float envelopeAttackMs(float x) noexcept;
float envelopeDecayMs(float x) noexcept;
float envelopeReleaseMs(float x) noexcept;
float envelopeSustain(float x) noexcept;

// The oscillator mixer's gain of a stored fraction.
float mixerGain(float x) noexcept;
// The filter's cutoff in hertz and resonance for a curve set and type.
float filterCutoffHz(int curveSet, int type, float x) noexcept;
float filterResonance(int curveSet, int type, float x) noexcept;
// A slave oscillator that runs before its master in a voice restarts a block after the
// master's wraps: 32 samples, 0.73 ms at 44.1 kHz. Under 44.1 kHz a block lasts longer, and
// the master's sound waits this many samples (16 at 22.05 kHz) while the slave is synced, so
// that the slave follows it by the time it does at 44.1 kHz; 0 from 44.1 kHz up.
int syncWaitSamples(double sampleRate) noexcept;
// Names the slave that reads an oscillator's sync positions a block late (null: none).
void setLaggingSlave(ModuleState& master, const ModuleRecord* slave) noexcept;
// How many times over the ladder runs its two passes a sample: 1 from 44.1 kHz up, under it
// enough that the ladder runs at least at 44.1 kHz's inner rate (2 at 22.05 kHz).
int ladderOversampling(double sampleRate) noexcept;
// The ladder's running cutoff for a requested one (10 .. 18500 Hz; 30000 Hz at 96 kHz) and
// its resonance limit.
double ladderCutoffHz(double requested, double sampleRate) noexcept;
float ladderResonance(float requested) noexcept;
// The oscillator's block frequency for a pitch in semitones (before the voice spread),
// limited to 4 .. 17900 Hz as the oscillator renders it.
float oscillatorFrequency(const ModuleState& s, float pitch) noexcept;
} // namespace meridan
