#pragma once

// Engine C's one parameter table: 2109 indices in four groups (eight patch blocks of group A
// 0-495 and group B 1000-1351, globals 496-548 and 2000-2108), each with its place in the
// 1348-float program record, its default, its short and long names, its preset key, and its
// target: what a change sends to the core, the unit it names and how its text shows it.
//
// Plain constant data and pure lookups: any thread (the key lookups compare texts, so they
// stay off the render path).

#include "engine_framework/ParameterRange.h"

#include <cstddef>
#include <cstdint>

namespace hl70
{

enum class Hl70Group : uint8_t
{
    none,
    patchA,     // 62 b + k
    globals496, // 496 + k
    patchB,     // 1000 + 44 b + k
    globals2000 // 2000 + k
};

// What a change of a patch index sends to the core (Hl70Mapping.cpp), for each voice that
// plays the index's block; the unit is a layer (0, 1), LFO, envelope (VCF1, VCA1, VCF2,
// VCA2) or modulation line.
enum class Hl70PatchSend : uint8_t
{
    lfo,
    pulseWidth,
    oscillator,
    filters,
    layerLevel,
    sineLevel,
    brilliance,  // both layers
    layerDepths, // both layers
    detune,
    mix,
    envelope,
    modulationAmount,
    oscillatorSwitches,
    sineStage,
    highPassStage,
    lowPassStage,
    filterType,
    lfoShape,
    mixing,
    modulationLine,
};

// What a change of a global index sends; the unit is a voice, a zone, or a switch row (eight
// voices each of portamento, ring modulator and effects).
enum class Hl70GlobalSend : uint8_t
{
    none,
    vibratoLfo,
    vibratoDepths,
    ringModulator,
    sweep,
    portamento,
    aftertouchSpeed,
    keyboardScaling,
    generalLevel,
    chorus,
    delay,
    voicePan,
    voiceLevel,
    voiceTuning,
    pitchBend,
    modulationWheel,
    expression,
    patchTable,
    voiceAssignment,
    voiceSwitch,
    pedals,
    zone,
    arpeggiator,
    modulationLines,
    multi,
    bendSetup,
    menu,
    polyphony,
    voiceTune,
    generalTune,
};

// How the display text shows an index's stored value (Hl70Texts.cpp).
enum class Hl70Show : uint8_t
{
    nothing,
    lfoRate, // Hz, or the tempo factor while the unit's LFO is synced
    pwmDepth,
    width,
    noiseLevel,
    cutoff,
    resonance,
    vcaLevel,
    sineLevel,
    envInitial,
    envAttackLevel,
    attackTime,
    decayTime,
    releaseTime,
    plain,            // the value itself
    decibels60Spaced, // 60 dB at 1, with a trailing space
    decibels60,
    detuneCents,
    bipolar, // 2 v - 1
    semitone,
    modulationAmount,
    lfoWave,
    lfoMode,
    range,
    vibratoRate,
    vibratoAmount,
    inverted, // 1 - v
    ringAttack,
    ringDecay,
    ringSpeed,
    sweep,
    generalLevel,
    portamentoTime,
    chorusRate, // a tenth of it for the chorus, in full for the tremolo
    delayTime,  // ms, or the tempo factor while the delay is synced
    pan,
    voiceLevel,
    detuneFactor,
    sustainTime,
    transpose,
    arpMode,
    arpSpeed, // ms, or the tempo factor while the arpeggiator is synced
    arpOctaves,
    arpRepeats,
    bendRange,
    tunePercent,
    generalTunePercent,
};

struct Hl70PatchTarget
{
    Hl70PatchSend send = Hl70PatchSend::lfo;
    int8_t unit = 0;
    Hl70Show show = Hl70Show::nothing;
};

struct Hl70GlobalTarget
{
    Hl70GlobalSend send = Hl70GlobalSend::none;
    int8_t unit = 0;
    Hl70Show show = Hl70Show::nothing;
};

struct Hl70Classified
{
    int32_t block; // patch block 0..7; for 2000-2007 the voice; else -1
    Hl70Group group;
    int32_t base;  // 0, 496, 1000 or 2000
    int32_t local; // index within its group (within the block for A and B)
};

class Hl70ParameterTable : public ParameterRange<2109, 549>
{
public:
    static Hl70Classified classify(int32_t index) noexcept;
    // The target of a patch index (group A or B) and of a global index; a default target
    // (nothing shown, and for a global nothing sent) for any other index.
    static Hl70PatchTarget patchTarget(int32_t index) noexcept;
    static Hl70GlobalTarget globalTarget(int32_t index) noexcept;
    // How the text of index shows it, and the unit its target names.
    static Hl70Show show(int32_t index, int32_t& unit) noexcept;
    // The program float of index, -1 when it has none.
    static int32_t programFloatOf(int32_t index) noexcept;
    // The patch float (0..141) of a group A or B local.
    static int32_t patchFloatOfA(int32_t local) noexcept;
    static int32_t patchFloatOfB(int32_t local) noexcept;

    // The short name, at most 7 characters, into text (capacity bytes).
    static void shortName(int32_t index, char* text, size_t capacity) noexcept;
    // The long name ("" where none); tremolo: TYPE_CHORUS is 0.5 or more.
    static const char* longName(int32_t index, bool tremolo) noexcept;
    static bool isParameterValid(int32_t index) noexcept;

    // Keys: the key of a group A or B local, a global index; null where none. Group A and B
    // modulation keys are given whole ("MODULATION01_AMOUNT").
    static const char* keyOfA(int32_t local) noexcept;
    static const char* keyOfB(int32_t local) noexcept;
    static const char* keyOfGlobal(int32_t index) noexcept;
    // The tuning keys (2097-2105, 2107, 2108) live only in the controller map.
    static bool isTuningIndex(int32_t index) noexcept;

    // The default program into floats (1348 of them); the tuning floats stay as they are.
    static void writeDefaults(float* floats) noexcept;
    static void writeBlockDefaults(float* floats, int32_t block) noexcept;

    // The program record and how the indices group.
    static constexpr int32_t kProgramFloatCount = 1348;
    static constexpr int32_t kPatchFloats = 142;
    static constexpr int32_t kBlocks = 8;
    static constexpr int32_t kGroupASize = 62;
    static constexpr int32_t kGroupBSize = 44;
    static constexpr int32_t kGroupBBase = 1000;
    static constexpr int32_t kGlobalsBase = 496;
    static constexpr int32_t kGlobalsEnd = 548;
    static constexpr int32_t kGlobals2000 = 2000;
    static constexpr int32_t kLastIndex = 2108;

    // Group A locals the plug-in names in code.
    static constexpr int32_t kLfo1Speed = 0, kLfo1Pwm = 1, kOsc1Width = 2, kOsc1Noise = 3;
    static constexpr int32_t kLfo2Speed = 24, kLfo2Pwm = 25;
    static constexpr int32_t kVcf1Level = 8, kVcf2Level = 32, kVca1Level = 19, kVca2Level = 43;
    static constexpr int32_t kDetune = 48, kMix = 49, kFirstAmount = 52;
    // Group B locals.
    static constexpr int32_t kOsc1OnSine = 3, kOnHigh1 = 4, kOnLow1 = 5, kFilter1Type = 6;
    static constexpr int32_t kLfo1Wave = 7, kLfo1Mode = 8, kLfo1Sync = 9;
    static constexpr int32_t kOsc2OnSine = 13, kOnHigh2 = 14, kOnLow2 = 15, kFilter2Type = 16;
    static constexpr int32_t kLfo2Wave = 17, kLfo2Mode = 18, kLfo2Sync = 19;
    static constexpr int32_t kOsc2Derive = 22, kFirstLineOutput = 24;
    // Globals.
    static constexpr int32_t kPitchBend = 546, kModulationWheel = 547, kExpression = 548;
    static constexpr int32_t kTouchAmountVco = 509;
    static constexpr int32_t kNumPatchVoice1 = 2000, kAffectVoice1 = 2008;
    static constexpr int32_t kVibWave = 2040, kDelaySync = 2044, kTransposeVoice1 = 2052;
    static constexpr int32_t kNoLocation = 2060;
    static constexpr int32_t kZone1Input = 2061, kZone1Mode = 2064;
    static constexpr int32_t kArpSpeed = 2082, kArpSync = 2083;
    static constexpr int32_t kTrappeModul = 2088, kTrappeMulti = 2089;
    static constexpr int32_t kPitchBendCoarse = 2090, kModulToVib = 2092;
    static constexpr int32_t kBankMenu = 2093, kSubBankMenu = 2094, kPresetMenu = 2095;
    static constexpr int32_t kPolyphony = 2096, kVoiceTune1 = 2097, kGeneralTune = 2105;

    // Program floats named in code.
    static constexpr int32_t kFloatTypeChorus = 1256, kFloatDelaySync = 1261;
    static constexpr int32_t kFloatArpSync = 1272, kFloatTrappeModul = 1277;
    static constexpr int32_t kFloatBankMenu = 1291, kFloatSubBankMenu = 1292;
    static constexpr int32_t kFloatPresetMenu = 1293, kFloatPolyphony = 1335;
    // Patch floats (within a block).
    static constexpr int32_t kPatchLfo1Sync = 19, kPatchLfo2Sync = 58, kPatchOsc2Derive = 79;
};

// Preset and map keys to indices. index is set on a match (the caller sets it to -1 first);
// the answer is n - 1 for NUM_PATCH_VOIE1..8, else -1. block: 0..7, or -1 for globals only.
int32_t hl70KeyToIndex(int32_t block, const char* key, int32_t& index) noexcept;

} // namespace hl70
