#pragma once

// The per-voice effects an effect line inserts into a voice: ring modulator (kind 13),
// chorus/flanger (kind 24, also a global effect type), distortion (kind 32) and parametric
// equaliser (kind 34). Each works one 32-sample control block per call on its ModuleState
// (ports and its ModuleDsp member) and reads its settings from its parameter record,
// indexed by record word, so loading a record and setting one parameter always agree.
//
// Audio thread; allocation-free. Inputs are the module's incoming connections in
// input-port order, their source ports and the connections per input port.

#include "engines/meridan/synth/ConnectionRecord.h"
#include "engines/meridan/synth/ModuleState.h"
#include "engines/meridan/synth/VoiceModules.h"

namespace meridan
{
// The chorus/flanger's eight delay lines of 8192 samples (512 KB). They belong to the slot
// of pool 5 that holds the state, so the pool (built with the kernel, before audio runs)
// owns them; the pages are touched only as far as a line has been written.
// Line k starts at k * kStride: a stride of a power of two would put the same sample of
// every line in one cache set, and the lines' reads and writes would evict each other.
struct ChorusLines
{
    static constexpr int kLength = 8192;
    static constexpr int kStride = kLength + 40; // 5 cache lines apart
    double samples[ChorusDsp::kLines * kStride];
};

// Pool 5's stored type: a module state followed by its delay memory. Every chorus/flanger
// state is storage of this type (the kernel takes kind 24 from pool 5 only).
struct VoiceModuleWrapperE : ModuleState
{
    ChorusLines lines;
};

bool isVoiceEffectKind(int kind) noexcept;
// Makes output ports 0 and 1 signal ports and starts the effect's state (context and record
// are already in the state).
void initVoiceEffect(ModuleState& s, int kind) noexcept;
void processVoiceEffect(ModuleState& s, const ConnectionEntry* connections,
                        const ModulePort* const* sources, const int* counts) noexcept;
// The same effect of count (1 .. kMaxVoiceGroup) voices of one part, one connection layout
// (so one counts): the output of processVoiceEffect for each, with plain distortions
// running side by side.
void processVoiceEffectGroup(ModuleState* const* states, const ConnectionEntry* const* connections,
                             const ModulePort* const* const* sources, int count,
                             const int* counts) noexcept;
// Frees the ports; the chorus/flanger also clears its lines (in constant time).
void resetVoiceEffect(ModuleState& s) noexcept;

// What setting one parameter of a chorus/flanger or distortion record reports to the host:
// the running value and its unit code. False (nothing written) for other kinds and for
// parameters those kinds do not list.
bool voiceEffectDisplay(const ModuleRecord& record, int parameter, float& display,
                        int& unit) noexcept;

// How many samples of line k the chorus/flanger has written since it was last cleared.
int chorusFilled(const ModuleState& s, int line) noexcept;

// The distortion's type-4 curve: y (1.5 - 0.5 y^2) inside -1..1, +-1 outside.
float distortionSoftClip(float y) noexcept;
// Frequency in Hz and gain in decibels of an equaliser band for a stored fraction.
float equaliserFrequency(float x) noexcept;
float equaliserGainDb(float x) noexcept;
} // namespace meridan
