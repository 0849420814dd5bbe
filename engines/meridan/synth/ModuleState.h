#pragma once

// A module's two faces in the kernel: its parameter record (one per slot and part, or per
// global slot, holding the decoded parameters) and its module state (taken from a pool, one
// per voice, part or kernel, holding the output ports and the processing state).
//
// States are plain storage: no constructor or destructor of a module type runs when a pool
// hands one out or takes it back; the module runtime's init writes every field it uses.

#include "engines/meridan/synth/PartModulatorState.h"
#include "engines/meridan/synth/SignalBuffers.h"
#include "engines/meridan/synth/StepSequencer.h"
#include "engines/meridan/synth/StereoEffectDsp.h"
#include "engines/meridan/synth/VoiceEffectsDsp.h"

#include <array>
#include <cstdint>

namespace meridan
{
struct KernelContext;

// Common header of a parameter record, byte for byte as the kernel keeps it.
struct ModuleRecordHeader
{
    uint8_t connectionsIn = 0;  // the part's connections into the slot
    uint8_t connectionsOut = 0; // connections out of it
    uint8_t kind = 0;
    uint8_t instance = 0;
    uint8_t stage = 0; // processing stage of a part module
    uint8_t group = 0;
    uint8_t slot = 0;
    uint8_t part = 0; // part number + 1 for part programs, 0 for global records
};
static_assert(sizeof(ModuleRecordHeader) == 8, "record header layout");

// First stored word of a record after its header.
inline constexpr int kFirstValueWord = 4;

struct ModuleRecord
{
    static constexpr int kMaxValues = 64;

    ModuleRecordHeader header;
    float level = 0.0f;                       // CGate: the gate level (byte 8)
    int32_t innerKind = -1;                   // CEffectSlot: the kind of the effect it holds
    int32_t valueCount = 0;                   // stored words loaded into the record (from word 4)
    std::array<int16_t, kMaxValues> values{}; // indexed by record word
    // CSequencer: its decoded settings, owned by the part program (the record is longer
    // than values holds); null elsewhere.
    SequencerSettings* sequencer = nullptr;
};

// Private processing state of the voice module kinds, written by each kind's init.
struct OscillatorDsp
{
    static constexpr int kBufferLength = 64;
    static constexpr int kWaitLineLength = 32; // a control block
    float sawPhase;
    float pulsePhase;
    float sawBuffer[kBufferLength];
    float pulseBuffer[kBufferLength];
    int32_t position; // read index of both correction buffers
    float pulseLevel;
    float width;
    float lastFrequency;
    double sineY1, sineY2;
    float triangleSum, triangleLow;
    float dcCoefficient;
    float syncPhase;
    int32_t initMarker;
    // The synced sine's half-band decimator (all-pass sections: input and output memory),
    // its DC filter, and the emphasis stage of per-sample frequencies.
    float decimatorX[7], decimatorY[7];
    float sineDc;
    float emphasisSlow, emphasisFast;
    float emphasisSlowCoefficient, emphasisFastCoefficient;
    // The tuning words the factor and the pulse width's curve value were worked out for
    // (tuningKnown 0: none yet).
    uint64_t tuningKey;
    int32_t tuningKnown;
    float factor, widthCurve;
    // A slave oscillator that reads this one's sync positions and runs before it in the
    // voice, so a block late (null for none; set when the voice's sources are bound), and
    // the last block of this one's sound, which waits for it under 44.1 kHz.
    const ModuleRecord* laggingSlave;
    float waitLine[kWaitLineLength];
};

struct FilterDsp
{
    float cutoff1, cutoff2, resonance;
    double highInput, highLow, highG;
    double s1, s2, s3, s4, s4Previous, feedback, previousG, previousK;
    int32_t started;
    // The settings of the words in settingsKey (settingsKnown 0: none yet).
    int32_t settingsKnown;
    uint64_t settingsKey;
    float setCutoff, setResonance, setGain, setW2, setW4;
    int32_t setMode;
};

// The last power a block computed, kept so the next block with the same base and exponent
// reuses it (exponent NaN: none yet). Audio thread only.
struct PowerMemo
{
    float base, exponent, result;
};

struct EnvelopeDsp
{
    float r;
    float segmentTime;
    float segmentLength;
    float startLevel;
    float releaseStart;
    float decayLevel;
    float lastLevel;
    int32_t stageWord; // bits 0-2 stage, bits 3-5 the previous block's stage
    int32_t initMarker;
    PowerMemo segmentPower, releasePower;
    // The words the times below were looked up for (timesKnown 0: none yet).
    uint64_t timesKey;
    int32_t timesKnown;
    float attackMs, decayMs, releaseMs, sustain;
};

struct KeySourceDsp
{
    float target, current, step;
    int32_t velocity;
    float smoothedBend;
    int32_t resetBend;
    const float* bend;
    const int* pressureNote;
    const float* pressure;
    // The velocity and pressure curves built from record words 31..38, kept while the words
    // stay what they were (curvesBuilt 0: none built yet). Audio thread only.
    int32_t curvesBuilt;
    int16_t curveWords[8];
    float velocityCurve[7];
    float pressureCurve[7];
};

struct AmplifierDsp
{
    float dc;
    float previousInput, previousOutput;
    float previousGain;
    int32_t started;
    float* outLeft;
    float* outRight;
    PowerMemo polePower, levelPower;
};

// CPhaser: LFO phase (top 8 bits table index, low 24 bits fraction), the smoothed rate
// (Hz), depth, base and corner frequencies (Hz), and per stage its state and previous input.
struct PhaserDsp
{
    static constexpr int kStages = 6;
    uint32_t phase;
    float rate, depth, base, corner;
    double state[kStages];
    double previous[kStages];
    double last; // the tapped stage's last output, fed back into stage 2
};

// CTrelix: three LFO phases and rates (Hz), the display's block counter (0-10), point index
// (0-4) and five points of four values.
struct TrelixDsp
{
    static constexpr int kLfos = 3;
    static constexpr int kPoints = 5;
    static constexpr int kPointValues = 4;
    uint32_t phase[kLfos];
    float rate[kLfos];
    int32_t blockCounter;
    int32_t pointIndex;
    float points[kPoints][kPointValues];
};

union ModuleDsp
{
    OscillatorDsp oscillator;
    FilterDsp filter;
    EnvelopeDsp envelope;
    KeySourceDsp keySource;
    AmplifierDsp amplifier;
    PhaserDsp phaser;
    TrelixDsp trelix;
    LfoDsp lfo;
    LfoDelayDsp lfoDelay;
    NoiseDsp noise;
    SequencerDsp sequencer;
    StereoDelayDsp stereoDelay;
    ReverbDsp reverb;
    StereoPhaserDsp stereoPhaser;
    DistortionDsp distortion;
    ChorusDsp chorus;
    RingModDsp ringMod;
    ParamEqDsp paramEq;
};

// Module state. The header word carries the kind in bits 3-8 and the init tag (voice
// number, 0 for part modules, 1 inside a global effect slot) in bits 11-16.
struct ModuleState
{
    static constexpr int kMaxPorts = 16;

    KernelContext* context = nullptr;
    ModuleRecord* record = nullptr;
    uint32_t header = 0;
    std::array<ModulePort, kMaxPorts> ports{};

    // CGate
    int32_t gateState = 0;
    float lastLevel = 0.0f;

    // CEffectSlot
    int32_t slotPortWord = -1; // -1 when the slot is empty
    int32_t innerPool = kNoPool;
    ModuleState* inner = nullptr;

    ModuleDsp dsp;

    int kind() const noexcept { return static_cast<int>((header >> 3) & 0x3Fu); }
    int tag() const noexcept { return static_cast<int>((header >> 11) & 0x3Fu); }
};

inline uint32_t headerWordOfKind(int kind) noexcept
{
    return (static_cast<uint32_t>(kind) & 0x3Fu) << 3;
}
} // namespace meridan
