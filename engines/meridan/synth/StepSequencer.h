#pragma once

// The part's step sequencer (kind 41, slot 24): up to three tracks of 32 steps, each step
// with a value, a glide bit, a gate bit and an accent bit, played forward, backward, back
// and forth or at random, at its own tempo or the host's, with swing, per-track glide and
// an accent envelope. It runs once per 32-sample control block; a step advances on whole
// blocks.
//
// Its stored record (417 words) is longer than a ModuleRecord holds, so its loader and
// setter decode it into SequencerSettings, which the part program owns next to its records
// (ModuleRecord::sequencer points there). The running state is the SequencerDsp member of
// the module state.
//
// Ports: input 0 the part's note trigger (gate states), input 1 a step-length modulation
// value. Outputs, four control ports per track t: 4t glided raw value (-1..1), 4t + 1
// glided quantised value (semitones / 48), 4t + 2 accent, 4t + 3 gate (gate states).
//
// Audio thread (loads and sets run as kernel commands on it); allocation-free.

#include <cstdint>

namespace meridan
{
struct ConnectionEntry;
struct ModulePort;
struct ModuleState;

inline constexpr int kSequencerSlot = 24;
inline constexpr int kSequencerTracks = 3;
inline constexpr int kSequencerSteps = 32;
// Record words: 7-17 global, then 133 per track from 18.
inline constexpr int kSequencerFirstTrackWord = 18;
inline constexpr int kSequencerTrackWords = 133;
inline constexpr int kSequencerRecordWords = 417;
// Accumulator units of one step.
inline constexpr float kSequencerStepUnits = 512.0f;

// Play modes (record word 14).
namespace SequencerMode
{
inline constexpr int forward = 1;
inline constexpr int backward = 2;
inline constexpr int backAndForth = 3;
inline constexpr int random = 4;
} // namespace SequencerMode

struct SequencerTrackSettings
{
    float range = 0.0f;      // semitones of a full-scale value
    float glideMs = 0.001f;  // >= 0.001
    float attackMs = 0.001f; // accent attack, >= 0.001
    float level = 0.0f;      // accent level, fraction
    float decayMs = 0.001f;  // accent decay, >= 0.001
    uint32_t accentBits = 0; // step k = bit k
    uint32_t glideBits = 0;
    uint32_t gateBits = 0;
    float values[kSequencerSteps] = {}; // -1..1
};

// The decoded record. Flags word: bit 0 report the step, bits 1-5 loop start, bits 6-10
// last step, bits 11-14 play mode, bit 15 follow the host tempo, bit 16 restart on every
// note-on, bit 17 play only while a note is held, bits 18-19 number of tracks.
struct SequencerSettings
{
    uint32_t flags = 0;
    float rateBpm = 0.0f;      // own tempo, beats per minute
    float stepsPerBeat = 0.0f; // raw value x 0.25
    float swing = 0.0f;        // fraction, at most 0.98
    SequencerTrackSettings tracks[kSequencerTracks];

    bool reportsStep() const noexcept { return (flags & 1u) != 0; }
    int loopStart() const noexcept { return static_cast<int>((flags >> 1) & 31u); }
    int lastStep() const noexcept { return static_cast<int>((flags >> 6) & 31u); }
    int mode() const noexcept { return static_cast<int>((flags >> 11) & 15u); }
    bool followsHost() const noexcept { return (flags & (1u << 15)) != 0; }
    bool restartsOnNote() const noexcept { return (flags & (1u << 16)) != 0; }
    bool playsWhileHeld() const noexcept { return (flags & (1u << 17)) != 0; }
    int trackCount() const noexcept { return static_cast<int>((flags >> 18) & 3u); }
};

struct SequencerTrackDsp
{
    float previousRaw, currentRaw;
    float previousQuantised, currentQuantised;
    float glideRate;     // curve intervals per ms: 32 / glide time
    int32_t glide;       // the current step glides
    int32_t accentStage; // 0 off, 1 attack, 2 decay
    float accentTimer;   // ms
    float accentRate;    // curve intervals per ms
};

struct SequencerDsp
{
    float accumulator; // units; a step is 512
    float stepTime;    // ms since the step began
    int32_t step, previousStep;
    int32_t up; // direction of back and forth
    int32_t running;
    int32_t swingToggle; // set: this step is the long one of a swung pair
    int32_t restartPending;
    uint32_t random; // generator state of the random play mode
    SequencerTrackDsp tracks[kSequencerTracks];
};

// Loads a stored record: values[i] is record word 4 + i, count of them (missing words read
// 0). Tracks 1 and 2 take the range of track 0.
void loadSequencerParameters(SequencerSettings& settings, const int16_t* values,
                             int count) noexcept;
// Applies one changed parameter (its record word) and reports its display value and unit.
// Unknown parameters are ignored (display 0, unit 7).
void setSequencerParameter(SequencerSettings& settings, int parameter, int16_t value,
                           float& display, int& unit) noexcept;

void initSequencer(ModuleState& s) noexcept;
void processSequencer(ModuleState& s, const ConnectionEntry* connections,
                      const ModulePort* const* sources, const int* counts) noexcept;

// The quantised output of a raw value (-1..1) for a range in semitones: the nearest whole
// semitone, halves away from zero, over 48.
float sequencerQuantised(float range, float value) noexcept;
// The 32-interval fall curve (1 at 0 down to 0 at 31), interpolated; x clamped to 0..31.
float sequencerFallCurve(float x) noexcept;
} // namespace meridan
