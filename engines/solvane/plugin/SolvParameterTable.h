#pragma once

// Engine A's parameter table: per index its program slot, preset key and names, and where its
// value goes: the sender group that turns it into core commands, the command that group ends
// with and the unit (oscillator, contour, delay line, matrix line, position) it addresses.
//   0-41     the VST 2 parameters (host-automatable);
//   100-151  the further sound parameters (with 0-41 the 152 the engine interface offers);
//   152-163  the routing of the six modulation-matrix lines.
// Indices 42-99, 112 and above 163 have no slot.
//
// Constant data: any thread.

#include "engine_framework/ParameterRange.h"
#include "engines/solvane/synth/SolvCommand.h"

#include <cstddef>
#include <cstdint>

namespace solvane
{

// The groups of parameters the plug-in class sends together: each names one sender of
// Solvane, which reads the group's slots and sends its commands.
enum class SolvParameterGroup : uint8_t
{
    none, // stored only
    level,
    glide,
    glidePedal,
    tune,
    detune, // the voice detune, then the chorus
    chorus,
    delayLine,
    delayMix,
    delay, // both lines and the mix
    bendWheel,
    wheel,
    modulation,
    fine,
    mixer,
    width,
    filter,
    contour,
    lfo,
    lfoShape, // the LFO, then its waveform's name
    releasePedal,
    referenceTone,
    bendRange,
    matrixSwitch,
    matrixAmount,
    matrixOutput,
    matrixInput,
    position,
    oscillator,
    oscillatorSync,
    noise,
    external,
    keyboardTracking,
    voiceAssignment,
    softDistortion,
    arpeggiator,
    count
};

struct SolvParameterRow
{
    int16_t slot;          // program slot, -1 for none
    const char* key;       // preset key; null for none (matrix keys are built, see matrixKey)
    const char* shortName; // indices 0-41 only
    const char* longName;  // null for none
    SolvParameterGroup group = SolvParameterGroup::none;
    // The core command that carries the value (of a group that sends several, the one the
    // group is named after); kNoCommand for a group that only moves cords or positions.
    SolvCommand command = kNoCommand;
    // Oscillator 0-2, contour 0 filter / 1 loudness, delay line 0 left / 1 right, matrix line
    // 0-5, position 0 bank / 1 sub-bank / 2 preset.
    int8_t unit = 0;

    static constexpr SolvCommand kNoCommand = static_cast<SolvCommand>(0);
};

class SolvParameterTable : public ParameterRange<164, 42>
{
public:
    // The row of an index; an index out of range reads as a row without slot or names.
    static const SolvParameterRow& row(int32_t index) noexcept;
    // The program slot of index, -1 when it has none.
    static int32_t slotOf(int32_t index) noexcept { return row(index).slot; }
    static bool isMatrixRouting(int32_t index) noexcept
    {
        return index >= kMatrixOutput1 && index <= kLastMatrixRouting;
    }

    // "MODULATION%.2d_" and AMOUNT, OUTPUT or INPUT for a matrix parameter (36-41, 152-163);
    // the row's key for any other. Into text (capacity bytes); false for an index without key.
    static bool keyOf(int32_t index, char* text, size_t capacity) noexcept;
    // The VST 2 short name: the table's for 0-41, "param %d" otherwise.
    static void shortName(int32_t index, char* text, size_t capacity) noexcept;
    // The long name ("Amount Mod%d" for the matrix amounts); empty for none.
    static void longName(int32_t index, char* text, size_t capacity) noexcept;

    // MIDI learn and the controller map take only these indices.
    static bool isLearnable(int32_t index) noexcept;

    // The parameters the engine object announces, and the matrix lines.
    static constexpr int32_t kEngineParameterCount = 152;
    static constexpr int32_t kMatrixLines = 6;

    // Named indices.
    static constexpr int32_t kVolume = 0;
    static constexpr int32_t kGlide = 1;
    static constexpr int32_t kTune = 2;
    static constexpr int32_t kDetune = 3;
    static constexpr int32_t kChorusSpeed = 4;
    static constexpr int32_t kChorusDepth = 5;
    static constexpr int32_t kChorusDryWet = 6;
    static constexpr int32_t kDelayTimeLeft = 7;
    static constexpr int32_t kDelayFeedbackLeft = 8;
    static constexpr int32_t kDelayTimeRight = 9;
    static constexpr int32_t kDelayFeedbackRight = 10;
    static constexpr int32_t kDelayWet = 11;
    static constexpr int32_t kBendWheel = 12;
    static constexpr int32_t kModulationWheel = 13;
    static constexpr int32_t kExpression = 14;
    static constexpr int32_t kModulationMix = 15;
    static constexpr int32_t kFineOsc2 = 16;
    static constexpr int32_t kFineOsc3 = 17;
    static constexpr int32_t kLevelOsc1 = 18;
    static constexpr int32_t kLevelOsc2 = 19;
    static constexpr int32_t kLevelOsc3 = 20;
    static constexpr int32_t kWidthOsc1 = 21;
    static constexpr int32_t kWidthOsc2 = 22;
    static constexpr int32_t kWidthOsc3 = 23;
    static constexpr int32_t kLevelNoise = 24;
    static constexpr int32_t kLevelExternal = 25;
    static constexpr int32_t kCutoff = 26;
    static constexpr int32_t kEmphasis = 27;
    static constexpr int32_t kContourAmount = 28;
    static constexpr int32_t kFilterAttack = 29;
    static constexpr int32_t kFilterDecay = 30;
    static constexpr int32_t kFilterSustain = 31;
    static constexpr int32_t kLoudnessAttack = 32;
    static constexpr int32_t kLoudnessDecay = 33;
    static constexpr int32_t kLoudnessSustain = 34;
    static constexpr int32_t kLfoRate = 35;
    static constexpr int32_t kMatrixAmount1 = 36; // lines 1-6: 36-41
    static constexpr int32_t kGlideOn = 100;
    static constexpr int32_t kReleaseOn = 101;
    static constexpr int32_t kPedalGlide = 102;
    static constexpr int32_t kPedalRelease = 103;
    static constexpr int32_t kReferenceTone = 104;
    static constexpr int32_t kArpMode = 105;
    static constexpr int32_t kArpSpeed = 106;
    static constexpr int32_t kArpSync = 107;
    static constexpr int32_t kArpHold = 108;
    static constexpr int32_t kArpOctave = 109;
    static constexpr int32_t kArpPlay = 110;
    static constexpr int32_t kArpRepeat = 111;
    static constexpr int32_t kNoEffectKey = 112;
    static constexpr int32_t kChorusOn = 113;
    static constexpr int32_t kChorusType = 114;
    static constexpr int32_t kDelayOn = 115;
    static constexpr int32_t kDelaySync = 116;
    static constexpr int32_t kBendRange = 117;
    static constexpr int32_t kBendOn = 118;
    static constexpr int32_t kMatrixOn = 119;
    static constexpr int32_t kBankPosition = 120;
    static constexpr int32_t kSubBankPosition = 121;
    static constexpr int32_t kPresetPosition = 122;
    static constexpr int32_t kRangeOsc1 = 123;
    static constexpr int32_t kRangeOsc2 = 124;
    static constexpr int32_t kRangeOsc3 = 125;
    static constexpr int32_t kWaveOsc1 = 126;
    static constexpr int32_t kWaveOsc2 = 127;
    static constexpr int32_t kWaveOsc3 = 128;
    static constexpr int32_t kCoarseOsc2 = 129;
    static constexpr int32_t kCoarseOsc3 = 130;
    static constexpr int32_t kOsc3Keyboard = 131;
    static constexpr int32_t kModulationToOscillators = 132;
    static constexpr int32_t kOscSync = 133;
    static constexpr int32_t kOsc1On = 134;
    static constexpr int32_t kOsc2On = 135;
    static constexpr int32_t kOsc3On = 136;
    static constexpr int32_t kNoiseOn = 137;
    static constexpr int32_t kExternalSource = 138;
    static constexpr int32_t kPinkNoise = 139;
    static constexpr int32_t kModulationToFilter = 140;
    static constexpr int32_t kKeyboardTrack1 = 141;
    static constexpr int32_t kKeyboardTrack2 = 142;
    static constexpr int32_t kMonoMode = 143;
    static constexpr int32_t kLegato = 144;
    static constexpr int32_t kPolyphony = 145;
    static constexpr int32_t kUnison = 146;
    static constexpr int32_t kVoiceCount = 147;
    static constexpr int32_t kMidiChannel = 148;
    static constexpr int32_t kSoftDistortion = 149;
    static constexpr int32_t kLfoWave = 150;
    static constexpr int32_t kLfoSync = 151;
    static constexpr int32_t kMatrixOutput1 = 152; // line e: output 152 + 2e, input 153 + 2e
    static constexpr int32_t kMatrixInput1 = 153;
    static constexpr int32_t kLastMatrixRouting = 163;
};

} // namespace solvane
