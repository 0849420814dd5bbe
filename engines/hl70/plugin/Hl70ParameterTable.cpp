/*
 * Describes the parameters of a synthesizer program in four constant tables and answers look-ups
 * in both directions. From an index, classify finds the table, block and row, and the name,
 * validity, target and float-position methods read that row. From a key, hl70KeyToIndex works out
 * modulation keys by arithmetic and looks for the others in a sorted key list, built once on first
 * use. The default writers walk the same tables to fill a program's floats. A row's place in its
 * table therefore fixes its index, and its float column fixes where the value is stored.
 */
#include "engines/hl70/plugin/Hl70ParameterTable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hl70
{
namespace
{
using T = Hl70ParameterTable;
using P = Hl70PatchSend;
using G = Hl70GlobalSend;
using X = Hl70Show;

// The position k in the array is the parameter's index within the block, so inserting or moving a
// row shifts the indices after it. Rows 0 to 23 serve the first layer and rows 24 to 47 repeat
// them for the second, each 39 floats higher: LFO1_SPEED is float 15, LFO2_SPEED float 54. The two
// halves are not exact copies: OSC1_SINUS starts at 0.0, OSC2_SINUS at 0.5.
struct RowA
{
    // The same in every block, since the block is passed to the look-up separately. It is compared
    // byte for byte, so changing a spelling such as HIGHT or BRILLANCE would leave existing keys
    // unmatched.
    const char* key;
    // The tail of the short name; shortName puts the letter s and the block number, counted from
    // one, in front of it.
    const char* tag;
    // Carries no block number, so a parameter reads the same in all blocks.
    const char* longName;
    // Position within the block's kPatchFloats floats, not within the whole program;
    // programFloatOf adds the start of the block. The floats follow another order than the rows:
    // row 0 is float 15 and row 2 is float 1.
    int16_t patchFloat;
    // Given in the stored form, since writeBlockDefaults copies it without conversion.
    float defaultValue;
    // Send kind, unit and display form. The unit tells instances of one kind apart: for envelopes
    // it is 0 for VCF1, 1 for VCA1, 2 for VCF2 and 3 for VCA2, the same order as the tags ev1 to
    // ev4.
    Hl70PatchTarget target;
};

// Group A of every patch block (index 62 b + k).
// clang-format off
constexpr RowA groupA[T::kGroupASize] = {
    {"LFO1_SPEED", "lf1Sp", "Lfo1 Speed", 15, 0.5f, {P::lfo, 0, X::lfoRate}},
    {"LFO1_DEPTH_PWM", "lf1PW", "Lfo1 PWM", 16, 0.0f, {P::pulseWidth, 0, X::pwmDepth}},
    {"OSC1_WIDTH", "o1Wid", "Osc1 Width", 1, 0.0f, {P::oscillator, 0, X::width}},
    {"OSC1_NOISE", "o1Noi", "Osc1 Noise", 3, 0.0f, {P::oscillator, 0, X::noiseLevel}},
    {"CUTOFF_HIGHT1", "FrHi1", "HighPass1 CutOff", 5, 0.0f, {P::filters, 0, X::cutoff}},
    {"RES_HIGHT1", "ReHi1", "HighPass1 Resonance", 6, 0.0f, {P::filters, 0, X::resonance}},
    {"CUTOFF_LOW1", "FrLo1", "LowPass1 CutOff", 7, 1.0f, {P::filters, 0, X::cutoff}},
    {"RES_LOW1", "ReLo1", "LowPass1 Resonance", 8, 0.0f, {P::filters, 0, X::resonance}},
    {"LEVEL_VCF1", "LevF1", "VCF1 Level", 9, 1.0f, {P::layerLevel, 0, X::vcaLevel}},
    {"OSC1_SINUS", "o1Sin", "Osc1 Sine", 2, 0.0f, {P::sineLevel, 0, X::sineLevel}},
    {"INIT_LEVEL_VCF1", "ev1In", "VCF1 Initial Level", 24, 0.0f, {P::envelope, 0, X::envInitial}},
    {"ATTACK_LEVEL_VCF1", "ev1Al", "VCF1 Attack Level", 25, 0.0f, {P::envelope, 0, X::envAttackLevel}},
    {"ATTACK_TEMPS_VCF1", "ev1At", "VCF1 Attack Time", 20, 0.0f, {P::envelope, 0, X::attackTime}},
    {"DECAY_TEMPS_VCF1", "ev1Dc", "VCF1 Decay Time", 21, 0.0f, {P::envelope, 0, X::decayTime}},
    {"RELEASE_TEMPS_VCF1", "ev1Re", "VCF1 Release Time", 23, 0.0f, {P::envelope, 0, X::releaseTime}},
    {"ATTACK_TEMPS_VCA1", "ev2At", "VCA1 Attack Time", 26, 0.0f, {P::envelope, 1, X::attackTime}},
    {"DECAY_TEMPS_VCA1", "ev2Dc", "VCA1 Decay Time", 27, 0.0f, {P::envelope, 1, X::decayTime}},
    {"SUSTAIN_LEVEL_VCA1", "ev2Su", "VCA1 Sustain Level", 28, 1.0f, {P::envelope, 1, X::plain}},
    {"RELEASE_TEMPS_VCA1", "ev2Re", "VCA1 Release Time", 29, 0.0f, {P::envelope, 1, X::releaseTime}},
    {"VOLUME_VCA1", "Lev1", "VCA1 Level", 10, 1.0f, {P::layerLevel, 0, X::vcaLevel}},
    {"INITIAL_BRILLANCE1", "InBr1", "Initial Brilliance1", 11, 0.0f, {P::brilliance, 0, X::plain}},
    {"INITIAL_LEVEL1", "InLe1", "Initial Level1", 12, 0.0f, {P::layerDepths, 0, X::decibels60Spaced}},
    {"AFTER_BRILLANCE1", "AfBr1", "After Brilliance1", 13, 0.0f, {P::brilliance, 0, X::plain}},
    {"AFTER_LEVEL1", "AfLe1", "After Level1", 14, 0.0f, {P::layerDepths, 0, X::decibels60Spaced}},
    {"LFO2_SPEED", "lf2Sp", "Lfo2 Speed", 54, 0.5f, {P::lfo, 1, X::lfoRate}},
    {"LFO2_DEPTH_PWM", "lf2PW", "Lfo2 PWM", 55, 0.0f, {P::pulseWidth, 1, X::pwmDepth}},
    {"OSC2_WIDTH", "o2Wid", "Osc2 Width", 40, 0.0f, {P::oscillator, 1, X::width}},
    {"OSC2_NOISE", "o2Noi", "Osc2 Noise", 42, 0.0f, {P::oscillator, 1, X::noiseLevel}},
    {"CUTOFF_HIGHT2", "FrHi2", "HighPass2 CutOff", 44, 0.0f, {P::filters, 1, X::cutoff}},
    {"RES_HIGHT2", "ReHi2", "HighPass2 Resonance", 45, 0.0f, {P::filters, 1, X::resonance}},
    {"CUTOFF_LOW2", "FrLo2", "LowPass2 CutOff", 46, 1.0f, {P::filters, 1, X::cutoff}},
    {"RES_LOW2", "ReLo2", "LowPass2 Resonance", 47, 0.0f, {P::filters, 1, X::resonance}},
    {"LEVEL_VCF2", "LevF2", "VCF2 Level", 48, 1.0f, {P::layerLevel, 1, X::vcaLevel}},
    {"OSC2_SINUS", "o2Sin", "Osc2 Sine", 41, 0.5f, {P::sineLevel, 1, X::sineLevel}},
    {"INIT_LEVEL_VCF2", "ev3In", "VCF2 Initial Level", 63, 0.0f, {P::envelope, 2, X::envInitial}},
    {"ATTACK_LEVEL_VCF2", "ev3Al", "VCF2 Attack Level", 64, 0.0f, {P::envelope, 2, X::envAttackLevel}},
    {"ATTACK_TEMPS_VCF2", "ev3At", "VCF2 Attack Time", 59, 0.0f, {P::envelope, 2, X::attackTime}},
    {"DECAY_TEMPS_VCF2", "ev3Dc", "VCF2 Decay Time", 60, 0.0f, {P::envelope, 2, X::decayTime}},
    {"RELEASE_TEMPS_VCF2", "ev3Re", "VCF2 Release Time", 62, 0.0f, {P::envelope, 2, X::releaseTime}},
    {"ATTACK_TEMPS_VCA2", "ev4At", "VCA2 Attack Time", 65, 0.0f, {P::envelope, 3, X::attackTime}},
    {"DECAY_TEMPS_VCA2", "ev4Dc", "VCA2 Decay Time", 66, 0.0f, {P::envelope, 3, X::decayTime}},
    {"SUSTAIN_LEVEL_VCA2", "ev4Su", "VCA2 Sustain Level", 67, 1.0f, {P::envelope, 3, X::plain}},
    {"RELEASE_TEMPS_VCA2", "ev4Re", "VCA2 Release Time", 68, 0.0f, {P::envelope, 3, X::releaseTime}},
    {"VOLUME_VCA2", "Lev2", "VCA2 Level", 49, 1.0f, {P::layerLevel, 1, X::vcaLevel}},
    {"INITIAL_BRILLANCE2", "InBr2", "Initial Brilliance2", 50, 0.0f, {P::brilliance, 1, X::plain}},
    {"INITIAL_LEVEL2", "InLe2", "Initial Level2", 51, 0.0f, {P::layerDepths, 1, X::decibels60Spaced}},
    {"AFTER_BRILLANCE2", "AfBr2", "After Brilliance2", 52, 0.0f, {P::brilliance, 1, X::plain}},
    {"AFTER_LEVEL2", "AfLe2", "After Level2", 53, 0.0f, {P::layerDepths, 1, X::decibels60}},
    {"DETUNE", "Detun", "Detune Osc1 Osc2", 80, 0.5f, {P::detune, 0, X::detuneCents}},
    {"MIXE", "Mix", "Mix Osc1 Osc2", 81, 0.5f, {P::mix, 0, X::bipolar}},
    {"OSC1_ACCORD", "o1Acc", "Osc1 Accord", 4, 0.5f, {P::oscillator, 0, X::semitone}},
    {"OSC2_ACCORD", "o2Acc", "Osc2 Accord", 43, 0.5f, {P::oscillator, 1, X::semitone}},
    {"MODULATION01_AMOUNT", "M01Am", "Amount Mod0", 84, 0.5f, {P::modulationAmount, 0, X::modulationAmount}},
    {"MODULATION02_AMOUNT", "M02Am", "Amount Mod1", 87, 0.5f, {P::modulationAmount, 1, X::modulationAmount}},
    {"MODULATION03_AMOUNT", "M03Am", "Amount Mod2", 90, 0.5f, {P::modulationAmount, 2, X::modulationAmount}},
    {"MODULATION04_AMOUNT", "M04Am", "Amount Mod3", 93, 0.5f, {P::modulationAmount, 3, X::modulationAmount}},
    {"MODULATION05_AMOUNT", "M05Am", "Amount Mod4", 96, 0.5f, {P::modulationAmount, 4, X::modulationAmount}},
    {"MODULATION06_AMOUNT", "M06Am", "Amount Mod5", 99, 0.5f, {P::modulationAmount, 5, X::modulationAmount}},
    {"MODULATION07_AMOUNT", "M07Am", "Amount Mod6", 102, 0.5f, {P::modulationAmount, 6, X::modulationAmount}},
    {"MODULATION08_AMOUNT", "M08Am", "Amount Mod7", 105, 0.5f, {P::modulationAmount, 7, X::modulationAmount}},
    {"MODULATION09_AMOUNT", "M09Am", "Amount Mod8", 108, 0.5f, {P::modulationAmount, 8, X::modulationAmount}},
    {"MODULATION10_AMOUNT", "M10Am", "Amount Mod9", 111, 0.5f, {P::modulationAmount, 9, X::modulationAmount}},
};
// clang-format on

struct RowB
{
    // Rows 0 to 9 are repeated for the second oscillator in rows 10 to 19. From row 24 on, the
    // outputs and inputs of the modulation lines alternate, and hl70KeyToIndex computes row
    // numbers from that layout. There is no tag column, as shortName answers "def" for this group.
    const char* key;
    // Empty where the parameter has no display name; longName hands out the empty text as it is,
    // not null.
    const char* longName;
    int16_t patchFloat;
    // Not confined to the range 0 to 1: each modulation line starts with output 38 and input 12.
    float defaultValue;
    // The ten modulation lines have units 0 to 9, and the output and input of one line share a
    // unit, so either row leads to the same line.
    Hl70PatchTarget target;
};

// Group B of every patch block (index 1000 + 44 b + k).
// clang-format off
constexpr RowB groupB[T::kGroupBSize] = {
    {"OSC1_SAW_TRI", "Osc1 Saw Tri", 32, 1.0f, {P::oscillatorSwitches, 0, X::nothing}},
    {"OSC1_SQR", "Osc1 Square", 33, 0.0f, {P::oscillatorSwitches, 0, X::nothing}},
    {"OSC1_KEYB", "", 34, 0.0f, {P::oscillatorSwitches, 0, X::nothing}},
    {"OSC1_ON_SIN", "", 35, 0.0f, {P::sineStage, 0, X::nothing}},
    {"ON_HIGHT1", "", 36, 0.0f, {P::highPassStage, 0, X::nothing}},
    {"ON_LOW1", "", 37, 1.0f, {P::lowPassStage, 0, X::nothing}},
    {"FILTRE1_TYPE", "", 38, 0.0f, {P::filterType, 0, X::nothing}},
    {"LFO1_WAVE", "Lfo1 Wave", 17, 0.0f, {P::lfoShape, 0, X::lfoWave}},
    {"LFO1_TRIGG", "Lfo1 Mode", 18, 0.0f, {P::lfoShape, 0, X::lfoMode}},
    {"LFO1_SYNC", "", 19, 0.0f, {P::lfoShape, 0, X::nothing}},
    {"OSC2_SAW_TRI", "Osc2 Saw Tri", 71, 0.0f, {P::oscillatorSwitches, 1, X::nothing}},
    {"OSC2_SQR", "Osc2 Square", 72, 1.0f, {P::oscillatorSwitches, 1, X::nothing}},
    {"OSC2_KEYB", "", 73, 0.0f, {P::oscillatorSwitches, 1, X::nothing}},
    {"OSC2_ON_SIN", "", 74, 0.0f, {P::sineStage, 1, X::nothing}},
    {"ON_HIGHT2", "", 75, 0.0f, {P::highPassStage, 1, X::nothing}},
    {"ON_LOW2", "", 76, 1.0f, {P::lowPassStage, 1, X::nothing}},
    {"FILTRE2_TYPE", "", 77, 0.0f, {P::filterType, 1, X::nothing}},
    {"LFO2_WAVE", "Lfo2 Wave", 56, 0.0f, {P::lfoShape, 1, X::lfoWave}},
    {"LFO2_TRIGG", "Lfo2 Mode", 57, 0.0f, {P::lfoShape, 1, X::lfoMode}},
    {"LFO2_SYNC", "", 58, 0.0f, {P::lfoShape, 1, X::nothing}},
    {"RANGE1", "Range Osc1", 0, 0.8f, {P::oscillatorSwitches, 0, X::range}},
    {"RANGE2", "Range Osc2", 39, 0.8f, {P::oscillatorSwitches, 1, X::range}},
    {"OSC2_DERIVE", "", 79, 0.0f, {P::mixing, 0, X::nothing}},
    {"OSC1_SYNCHRO", "", 78, 0.0f, {P::oscillatorSwitches, 0, X::nothing}},
    {"MODULATION01_OUTPUT", "", 82, 38.0f, {P::modulationLine, 0, X::nothing}},
    {"MODULATION01_INPUT", "", 83, 12.0f, {P::modulationLine, 0, X::nothing}},
    {"MODULATION02_OUTPUT", "", 85, 38.0f, {P::modulationLine, 1, X::nothing}},
    {"MODULATION02_INPUT", "", 86, 12.0f, {P::modulationLine, 1, X::nothing}},
    {"MODULATION03_OUTPUT", "", 88, 38.0f, {P::modulationLine, 2, X::nothing}},
    {"MODULATION03_INPUT", "", 89, 12.0f, {P::modulationLine, 2, X::nothing}},
    {"MODULATION04_OUTPUT", "", 91, 38.0f, {P::modulationLine, 3, X::nothing}},
    {"MODULATION04_INPUT", "", 92, 12.0f, {P::modulationLine, 3, X::nothing}},
    {"MODULATION05_OUTPUT", "", 94, 38.0f, {P::modulationLine, 4, X::nothing}},
    {"MODULATION05_INPUT", "", 95, 12.0f, {P::modulationLine, 4, X::nothing}},
    {"MODULATION06_OUTPUT", "", 97, 38.0f, {P::modulationLine, 5, X::nothing}},
    {"MODULATION06_INPUT", "", 98, 12.0f, {P::modulationLine, 5, X::nothing}},
    {"MODULATION07_OUTPUT", "", 100, 38.0f, {P::modulationLine, 6, X::nothing}},
    {"MODULATION07_INPUT", "", 101, 12.0f, {P::modulationLine, 6, X::nothing}},
    {"MODULATION08_OUTPUT", "", 103, 38.0f, {P::modulationLine, 7, X::nothing}},
    {"MODULATION08_INPUT", "", 104, 12.0f, {P::modulationLine, 7, X::nothing}},
    {"MODULATION09_OUTPUT", "", 106, 38.0f, {P::modulationLine, 8, X::nothing}},
    {"MODULATION09_INPUT", "", 107, 12.0f, {P::modulationLine, 8, X::nothing}},
    {"MODULATION10_OUTPUT", "", 109, 38.0f, {P::modulationLine, 9, X::nothing}},
    {"MODULATION10_INPUT", "", 110, 12.0f, {P::modulationLine, 9, X::nothing}},
};
// clang-format on

struct RowGlobal
{
    const char* key; // null: no key
    // Holds "def" in every row of the table from 2000, and shortName writes that text itself
    // without reading this column there.
    const char* shortName;
    // For indices 517 and 518 longName chooses the text itself and does not read this column.
    const char* longName;
    // An absolute position in the program, past the patch blocks, so no block offset is added.
    // PARAM_FREQ_ECOUT is the one row without a float.
    int16_t programFloat; // -1: none
    // The table from 2000 may hold kKeep here, which makes writeDefaults pass the float by.
    float defaultValue;
    // In the per-voice rows the unit is the voice, 0 to 7, except for voiceSwitch, which packs
    // three switches as 8 * switch + voice: portamento 0 to 7, ring modulator 8 to 15, effects 16
    // to 23. RING_MOD_VOIE3 is thus 8 + 2 = 10.
    Hl70GlobalTarget target;
};

// clang-format off
constexpr RowGlobal globals496[T::kGlobalsEnd - T::kGlobalsBase + 1] = {
    {"VIB_RATE", "subfrq", "Sub Speed", 1231, 0.5f, {G::vibratoLfo, 0, X::vibratoRate}},
    {"VIB_AMOUNT_VCO", "subAvco", "Sub Vco", 1232, 0.5f, {G::vibratoDepths, 0, X::vibratoAmount}},
    {"VIB_AMOUNT_VCF", "subAvcf", "Sub Vcf", 1233, 0.5f, {G::vibratoDepths, 0, X::vibratoAmount}},
    {"VIB_AMOUNT_VCA", "subAvca", "Sub Vca", 1234, 0.5f, {G::vibratoDepths, 0, X::inverted}},
    {"RING_ATTACK", "ringAt", "RingMod Attack", 1236, 0.5f, {G::ringModulator, 0, X::ringAttack}},
    {"RING_DECAY", "ringDc", "RingMod Decay", 1237, 0.5f, {G::ringModulator, 0, X::ringDecay}},
    {"RING_DEPTH", "ringDp", "RingMod Depth", 1238, 0.5f, {G::ringModulator, 0, X::inverted}},
    {"RING_SPEED", "ringSp", "RingMod Speed", 1239, 0.5f, {G::ringModulator, 0, X::ringSpeed}},
    {"RING_MODULATION", "ringMo", "RingMod Modulation", 1240, 0.5f, {G::ringModulator, 0, X::inverted}},
    {"BRILLANCE", "brill", "Brilliance", 1241, 0.5f, {G::sweep, 0, X::sweep}},
    {"RESONANCE", "resonn", "Resonance", 1242, 0.5f, {G::sweep, 0, X::sweep}},
    {"TOUCH_INITIAL", "atinit", "Initial Pitch", 1243, 0.5f, {G::portamento, 0, X::inverted}},
    {"TOUCH_SPEED", "atspee", "AfterTouch Sub Speed", 1244, 0.5f, {G::aftertouchSpeed, 0, X::inverted}},
    {"TOUCH_AMOUNT_VCO", "atavco", "AfterTouch Sub Vco", 1245, 0.5f, {G::vibratoDepths, 0, X::inverted}},
    {"TOUCH_AMOUNT_VCF", "atavcf", "AfterTouch Sub Vcf", 1246, 0.5f, {G::vibratoDepths, 0, X::inverted}},
    {"KEYB_BRILLANCE_LOW", "kbbrlo", "Keyboard Low Brilliance", 1247, 0.5f, {G::keyboardScaling, 0, X::bipolar}},
    {"KEYB_BRILLANCE_HIGHT", "kbbrhi", "Keyboard High Brilliance", 1248, 0.5f, {G::keyboardScaling, 0, X::bipolar}},
    {"KEYB_LEVEL_LOW", "kblvlo", "Keyboard Low Level", 1249, 0.5f, {G::keyboardScaling, 0, X::bipolar}},
    {"KEYB_LEVEL_HIGHT", "kblvlo", "Keyboard High Level", 1250, 0.5f, {G::keyboardScaling, 0, X::bipolar}},
    {"VOLUME", "volume", "General Level", 1251, 0.5f, {G::generalLevel, 0, X::generalLevel}},
    {"PORTAMENTO", "portam", "Portamento Time", 1252, 0.5f, {G::portamento, 0, X::portamentoTime}},
    {"SPEED_CHORUS", "specho", "Tremolo Speed", 1253, 0.5f, {G::chorus, 0, X::chorusRate}},
    {"DEPTH_CHORUS", "depcho", "Tremolo Depth", 1254, 0.5f, {G::chorus, 0, X::plain}},
    {"SPEED_DELAI", "spedel", "Delay Time", 1257, 0.5f, {G::delay, 0, X::delayTime}},
    {"DEPTH_DELAI", "depdel", "Delay FeedBack", 1258, 0.5f, {G::delay, 0, X::plain}},
    {"DRY_WET_DELAI", "drydel", "Delay Wet", 1259, 0.0f, {G::delay, 0, X::plain}},
    {"PANORAMIQUE_VOIE1", "panv1", "Voice1 Panorama", 1176, 0.5f, {G::voicePan, 0, X::pan}},
    {"PANORAMIQUE_VOIE2", "panv2", "Voice2 Panorama", 1177, 0.5f, {G::voicePan, 1, X::pan}},
    {"PANORAMIQUE_VOIE3", "panv3", "Voice3 Panorama", 1178, 0.5f, {G::voicePan, 2, X::pan}},
    {"PANORAMIQUE_VOIE4", "panv4", "Voice4 Panorama", 1179, 0.5f, {G::voicePan, 3, X::pan}},
    {"PANORAMIQUE_VOIE5", "panv5", "Voice5 Panorama", 1180, 0.5f, {G::voicePan, 4, X::pan}},
    {"PANORAMIQUE_VOIE6", "panv6", "Voice6 Panorama", 1181, 0.5f, {G::voicePan, 5, X::pan}},
    {"PANORAMIQUE_VOIE7", "panv7", "Voice7 Panorama", 1182, 0.5f, {G::voicePan, 6, X::pan}},
    {"PANORAMIQUE_VOIE8", "panv8", "Voice8 Panorama", 1183, 0.5f, {G::voicePan, 7, X::pan}},
    {"VOLUME_VOIE1", "volv1", "Voice1 Level", 1184, 0.5f, {G::voiceLevel, 0, X::voiceLevel}},
    {"VOLUME_VOIE2", "volv2", "Voice2 Level", 1185, 0.5f, {G::voiceLevel, 1, X::voiceLevel}},
    {"VOLUME_VOIE3", "volv3", "Voice3 Level", 1186, 0.5f, {G::voiceLevel, 2, X::voiceLevel}},
    {"VOLUME_VOIE4", "volv4", "Voice4 Level", 1187, 0.5f, {G::voiceLevel, 3, X::voiceLevel}},
    {"VOLUME_VOIE5", "volv5", "Voice5 Level", 1188, 0.5f, {G::voiceLevel, 4, X::voiceLevel}},
    {"VOLUME_VOIE6", "volv6", "Voice6 Level", 1189, 0.5f, {G::voiceLevel, 5, X::voiceLevel}},
    {"VOLUME_VOIE7", "volv7", "Voice7 Level", 1190, 0.5f, {G::voiceLevel, 6, X::voiceLevel}},
    {"VOLUME_VOIE8", "volv8", "Voice8 Level", 1191, 0.5f, {G::voiceLevel, 7, X::voiceLevel}},
    {"DETUNE_VOIE1", "Tunv1", "Voice1 Detune", 1192, 0.5f, {G::voiceTuning, 0, X::detuneFactor}},
    {"DETUNE_VOIE2", "Tunv2", "Voice2 Detune", 1193, 0.5f, {G::voiceTuning, 1, X::detuneFactor}},
    {"DETUNE_VOIE3", "Tunv3", "Voice3 Detune", 1194, 0.5f, {G::voiceTuning, 2, X::detuneFactor}},
    {"DETUNE_VOIE4", "Tunv4", "Voice4 Detune", 1195, 0.5f, {G::voiceTuning, 3, X::detuneFactor}},
    {"DETUNE_VOIE5", "Tunv5", "Voice5 Detune", 1196, 0.5f, {G::voiceTuning, 4, X::detuneFactor}},
    {"DETUNE_VOIE6", "Tunv6", "Voice6 Detune", 1197, 0.5f, {G::voiceTuning, 5, X::detuneFactor}},
    {"DETUNE_VOIE7", "Tunv7", "Voice7 Detune", 1198, 0.5f, {G::voiceTuning, 6, X::detuneFactor}},
    {"DETUNE_VOIE8", "Tunv8", "Voice8 Detune", 1199, 0.5f, {G::voiceTuning, 7, X::detuneFactor}},
    {nullptr, "Bend", "", 1208, 0.5f, {G::pitchBend, 0, X::bipolar}},
    {"MODULATION_WHEEL_CONTROL", "Mod", "Modulation Wheel", 1209, 0.0f, {G::modulationWheel, 0, X::plain}},
    {nullptr, "exp", "", 1210, 0.0f, {G::expression, 0, X::nothing}},
};
// clang-format on

constexpr float kKeep = -1000.0f; // a float the default program leaves alone: the tunings (kept in
                                  // the controller map) and the bank, sub-bank and preset positions

// clang-format off
constexpr RowGlobal globals2000[T::kLastIndex - T::kGlobals2000 + 1] = {
    {"NUM_PATCH_VOIE1", "def", "", 1136, 0.0f, {G::patchTable, 0, X::nothing}},
    {"NUM_PATCH_VOIE2", "def", "", 1137, 1.0f, {G::patchTable, 1, X::nothing}},
    {"NUM_PATCH_VOIE3", "def", "", 1138, 2.0f, {G::patchTable, 2, X::nothing}},
    {"NUM_PATCH_VOIE4", "def", "", 1139, 3.0f, {G::patchTable, 3, X::nothing}},
    {"NUM_PATCH_VOIE5", "def", "", 1140, 4.0f, {G::patchTable, 4, X::nothing}},
    {"NUM_PATCH_VOIE6", "def", "", 1141, 5.0f, {G::patchTable, 5, X::nothing}},
    {"NUM_PATCH_VOIE7", "def", "", 1142, 6.0f, {G::patchTable, 6, X::nothing}},
    {"NUM_PATCH_VOIE8", "def", "", 1143, 7.0f, {G::patchTable, 7, X::nothing}},
    {"AFFECTE_VOIE1", "def", "", 1144, 0.0f, {G::voiceAssignment, 0, X::nothing}},
    {"AFFECTE_VOIE2", "def", "", 1145, 0.0f, {G::voiceAssignment, 1, X::nothing}},
    {"AFFECTE_VOIE3", "def", "", 1146, 0.0f, {G::voiceAssignment, 2, X::nothing}},
    {"AFFECTE_VOIE4", "def", "", 1147, 0.0f, {G::voiceAssignment, 3, X::nothing}},
    {"AFFECTE_VOIE5", "def", "", 1148, 0.0f, {G::voiceAssignment, 4, X::nothing}},
    {"AFFECTE_VOIE6", "def", "", 1149, 0.0f, {G::voiceAssignment, 5, X::nothing}},
    {"AFFECTE_VOIE7", "def", "", 1150, 0.0f, {G::voiceAssignment, 6, X::nothing}},
    {"AFFECTE_VOIE8", "def", "", 1151, 0.0f, {G::voiceAssignment, 7, X::nothing}},
    {"PORTAMENTO_VOIE1", "def", "", 1152, 0.0f, {G::voiceSwitch, 0, X::nothing}},
    {"PORTAMENTO_VOIE2", "def", "", 1153, 0.0f, {G::voiceSwitch, 1, X::nothing}},
    {"PORTAMENTO_VOIE3", "def", "", 1154, 0.0f, {G::voiceSwitch, 2, X::nothing}},
    {"PORTAMENTO_VOIE4", "def", "", 1155, 0.0f, {G::voiceSwitch, 3, X::nothing}},
    {"PORTAMENTO_VOIE5", "def", "", 1156, 0.0f, {G::voiceSwitch, 4, X::nothing}},
    {"PORTAMENTO_VOIE6", "def", "", 1157, 0.0f, {G::voiceSwitch, 5, X::nothing}},
    {"PORTAMENTO_VOIE7", "def", "", 1158, 0.0f, {G::voiceSwitch, 6, X::nothing}},
    {"PORTAMENTO_VOIE8", "def", "", 1159, 0.0f, {G::voiceSwitch, 7, X::nothing}},
    {"RING_MOD_VOIE1", "def", "", 1160, 0.0f, {G::voiceSwitch, 8, X::nothing}},
    {"RING_MOD_VOIE2", "def", "", 1161, 0.0f, {G::voiceSwitch, 9, X::nothing}},
    {"RING_MOD_VOIE3", "def", "", 1162, 0.0f, {G::voiceSwitch, 10, X::nothing}},
    {"RING_MOD_VOIE4", "def", "", 1163, 0.0f, {G::voiceSwitch, 11, X::nothing}},
    {"RING_MOD_VOIE5", "def", "", 1164, 0.0f, {G::voiceSwitch, 12, X::nothing}},
    {"RING_MOD_VOIE6", "def", "", 1165, 0.0f, {G::voiceSwitch, 13, X::nothing}},
    {"RING_MOD_VOIE7", "def", "", 1166, 0.0f, {G::voiceSwitch, 14, X::nothing}},
    {"RING_MOD_VOIE8", "def", "", 1167, 0.0f, {G::voiceSwitch, 15, X::nothing}},
    {"EFFETS_VOIE1", "def", "", 1168, 0.0f, {G::voiceSwitch, 16, X::nothing}},
    {"EFFETS_VOIE2", "def", "", 1169, 0.0f, {G::voiceSwitch, 17, X::nothing}},
    {"EFFETS_VOIE3", "def", "", 1170, 0.0f, {G::voiceSwitch, 18, X::nothing}},
    {"EFFETS_VOIE4", "def", "", 1171, 0.0f, {G::voiceSwitch, 19, X::nothing}},
    {"EFFETS_VOIE5", "def", "", 1172, 0.0f, {G::voiceSwitch, 20, X::nothing}},
    {"EFFETS_VOIE6", "def", "", 1173, 0.0f, {G::voiceSwitch, 21, X::nothing}},
    {"EFFETS_VOIE7", "def", "", 1174, 0.0f, {G::voiceSwitch, 22, X::nothing}},
    {"EFFETS_VOIE8", "def", "", 1175, 0.0f, {G::voiceSwitch, 23, X::nothing}},
    {"VIB_WAVE", "def", "Sub Wave", 1235, 0.5f, {G::vibratoLfo, 0, X::lfoWave}},
    {"ON_CHORUS", "def", "Chorus On", 1255, 0.0f, {G::chorus, 0, X::nothing}},
    {"TYPE_CHORUS", "def", "Chorus/Tremolo", 1256, 0.0f, {G::chorus, 0, X::nothing}},
    {"ON_DELAI", "def", "Delay On", 1260, 1.0f, {G::delay, 0, X::nothing}},
    {"SYNC_DELAI", "def", "", 1261, 0.0f, {G::delay, 0, X::nothing}},
    {"PEDALE_SUSTAIN_ON", "def", "Pedal Sustain On", 1262, 0.0f, {G::pedals, 0, X::nothing}},
    {"PEDALE_PORTAMENTO_ON", "def", "Pedal Port. On", 1263, 0.0f, {G::pedals, 0, X::nothing}},
    {"SUSTAIN_TIME", "def", "Sustain Time", 1264, 0.0f, {G::pedals, 0, X::sustainTime}},
    {"SUSTAIN_MODE", "def", "Sustain Mode", 1266, 0.0f, {G::pedals, 0, X::nothing}},
    {"GLISSENDO", "def", "Glissendo", 1267, 0.0f, {G::portamento, 0, X::nothing}},
    {"PEDALE_EXPRESSION", "def", "Exp. Pedal", 1268, 0.0f, {G::pedals, 0, X::nothing}},
    {"PEDALE_WHA", "def", "Exp. Wha Pedal", 1269, 0.0f, {G::pedals, 0, X::nothing}},
    {"TRANSPOSE_VOIE1", "def", "Voice1 Transpose", 1200, 0.5f, {G::voiceTuning, 0, X::transpose}},
    {"TRANSPOSE_VOIE2", "def", "Voice2 Transpose", 1201, 0.5f, {G::voiceTuning, 1, X::transpose}},
    {"TRANSPOSE_VOIE3", "def", "Voice3 Transpose", 1202, 0.5f, {G::voiceTuning, 2, X::transpose}},
    {"TRANSPOSE_VOIE4", "def", "Voice4 Transpose", 1203, 0.5f, {G::voiceTuning, 3, X::transpose}},
    {"TRANSPOSE_VOIE5", "def", "Voice5 Transpose", 1204, 0.5f, {G::voiceTuning, 4, X::transpose}},
    {"TRANSPOSE_VOIE6", "def", "Voice6 Transpose", 1205, 0.5f, {G::voiceTuning, 5, X::transpose}},
    {"TRANSPOSE_VOIE7", "def", "Voice7 Transpose", 1206, 0.5f, {G::voiceTuning, 6, X::transpose}},
    {"TRANSPOSE_VOIE8", "def", "Voice8 Transpose", 1207, 0.5f, {G::voiceTuning, 7, X::transpose}},
    {"PARAM_FREQ_ECOUT", "def", "", -1, kKeep, {G::none, 0, X::nothing}},
    {"ZONE1_INPUT", "def", "", 1211, 0.5f, {G::zone, 0, X::nothing}},
    {"ZONE1_INF", "def", "", 1212, 24.0f, {G::zone, 0, X::nothing}},
    {"ZONE1_SUP", "def", "", 1213, 108.0f, {G::zone, 0, X::nothing}},
    {"ZONE1_MODE", "def", "", 1214, 0.5f, {G::zone, 0, X::nothing}},
    {"ZONE1_ARP", "def", "", 1215, 0.0f, {G::zone, 0, X::nothing}},
    {"ZONE2_INPUT", "def", "", 1216, 0.5f, {G::zone, 1, X::nothing}},
    {"ZONE2_INF", "def", "", 1217, 24.0f, {G::zone, 1, X::nothing}},
    {"ZONE2_SUP", "def", "", 1218, 108.0f, {G::zone, 1, X::nothing}},
    {"ZONE2_MODE", "def", "", 1219, 0.5f, {G::zone, 1, X::nothing}},
    {"ZONE2_ARP", "def", "", 1220, 0.0f, {G::zone, 1, X::nothing}},
    {"ZONE3_INPUT", "def", "", 1221, 0.5f, {G::zone, 2, X::nothing}},
    {"ZONE3_INF", "def", "", 1222, 24.0f, {G::zone, 2, X::nothing}},
    {"ZONE3_SUP", "def", "", 1223, 108.0f, {G::zone, 2, X::nothing}},
    {"ZONE3_MODE", "def", "", 1224, 0.5f, {G::zone, 2, X::nothing}},
    {"ZONE3_ARP", "def", "", 1225, 0.0f, {G::zone, 2, X::nothing}},
    {"ZONE4_INPUT", "def", "", 1226, 0.5f, {G::zone, 3, X::nothing}},
    {"ZONE4_INF", "def", "", 1227, 24.0f, {G::zone, 3, X::nothing}},
    {"ZONE4_SUP", "def", "", 1228, 108.0f, {G::zone, 3, X::nothing}},
    {"ZONE4_MODE", "def", "", 1229, 0.5f, {G::zone, 3, X::nothing}},
    {"ZONE4_ARP", "def", "", 1230, 0.0f, {G::zone, 3, X::nothing}},
    {"ARP_MODE", "def", "Arpegiator Mode", 1270, 0.0f, {G::arpeggiator, 0, X::arpMode}},
    {"ARP_SPEED", "def", "Arpegiator Speed", 1271, 0.0f, {G::arpeggiator, 0, X::arpSpeed}},
    {"ARP_SYNC", "def", "Arpegiator Sync", 1272, 0.0f, {G::arpeggiator, 0, X::nothing}},
    {"ARP_HOLD", "def", "Arpegiator Hold", 1273, 0.0f, {G::arpeggiator, 0, X::nothing}},
    {"ARP_OCTAVE", "def", "Arpegiator Octave ", 1274, 0.0f, {G::arpeggiator, 0, X::arpOctaves}},
    {"ARP_PLAY", "def", "Arpegiator Play", 1275, 0.0f, {G::arpeggiator, 0, X::nothing}},
    {"ARP_REPEAT", "def", "Arpegiator Repeat", 1276, 0.0f, {G::arpeggiator, 0, X::arpRepeats}},
    {"TRAPPE_MODUL", "def", "", 1277, 0.0f, {G::modulationLines, 0, X::nothing}},
    {"TRAPPE_MULTI", "def", "", 1278, 0.0f, {G::multi, 0, X::nothing}},
    {"PITCH_BEND_COARSE", "def", "PitchBend Coarse ", 1279, 1.0f, {G::bendSetup, 0, X::bendRange}},
    {"PITCH_BEND_ACTIF", "def", "", 1280, 1.0f, {G::bendSetup, 0, X::nothing}},
    {"MODUL_TO_VIB", "def", "", 1265, 0.0f, {G::bendSetup, 0, X::nothing}},
    {"FICHIER_MENU", "def", "", 1291, kKeep, {G::menu, 0, X::nothing}},
    {"BANQUE_MENU", "def", "", 1292, kKeep, {G::menu, 0, X::nothing}},
    {"INSTRUMENT_MENU", "def", "", 1293, kKeep, {G::menu, 0, X::nothing}},
    {"NBR_POLY_CARTE", "def", "", 1335, 0.0f, {G::polyphony, 0, X::nothing}},
    {"HL_70_DETUNE1", "def", "Voice1 Tune", 1337, kKeep, {G::voiceTune, 0, X::tunePercent}},
    {"HL_70_DETUNE2", "def", "Voice2 Tune", 1338, kKeep, {G::voiceTune, 1, X::tunePercent}},
    {"HL_70_DETUNE3", "def", "Voice3 Tune", 1339, kKeep, {G::voiceTune, 2, X::tunePercent}},
    {"HL_70_DETUNE4", "def", "Voice4 Tune", 1340, kKeep, {G::voiceTune, 3, X::tunePercent}},
    {"HL_70_DETUNE5", "def", "Voice5 Tune", 1341, kKeep, {G::voiceTune, 4, X::tunePercent}},
    {"HL_70_DETUNE6", "def", "Voice6 Tune", 1342, kKeep, {G::voiceTune, 5, X::tunePercent}},
    {"HL_70_DETUNE7", "def", "Voice7 Tune", 1343, kKeep, {G::voiceTune, 6, X::tunePercent}},
    {"HL_70_DETUNE8", "def", "Voice8 Tune", 1344, kKeep, {G::voiceTune, 7, X::tunePercent}},
    {"HL_70_TUNE", "def", "HL-70 General Tune", 1336, kKeep, {G::generalTune, 0, X::generalTunePercent}},
    {"ON_RINGMOD", "def", "", 1345, 0.0f, {G::none, 0, X::nothing}},
    {"POP_UP_OVER", "def", "", 1346, kKeep, {G::none, 0, X::nothing}},
    {"POP_UP_CLIC", "def", "", 1347, kKeep, {G::none, 0, X::nothing}},
};
// clang-format on

// The modulation rule: "MODULATION" + two characters of line number + one separator +
// "OUTPUT" / "INPUT" / "AMOUNT". 1 resolved (kind 0 output, 1 input, 2 amount; line 1..10),
// 0 not a modulation key, -1 a modulation key that resolves to nothing.
int32_t modulationKey(const char* key, int32_t& line, int32_t& kind) noexcept
{
    // Eleven characters are the prefix and at least one more, which makes key[10] readable below.
    // The bare word MODULATION gives 0 and goes on to the ordinary look-up.
    if (std::strlen(key) < 11 || std::strncmp(key, "MODULATION", 10) != 0)
        return 0;
    // The two characters get a terminator of their own, so that strtol cannot read on into the
    // rest of the key.
    const char digits[3] = {key[10], key[10] != 0 ? key[11] : '\0', '\0'};
    // MODULATION_WHEEL_CONTROL has the prefix but an underscore in this place, so it gives -1 and
    // not 0.
    if (digits[0] < '0' || digits[0] > '9')
        return -1;
    // Base 10 is needed because of the leading zero: with base 0, "08" would be read as octal. The
    // line is stored before its range is tested, so a caller may use it only when the result is 1.
    line = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
    // The tests for an early end must come before key + 13 is formed, or a shorter key would put
    // the ending past its terminator. A key of exactly 13 characters has an empty ending, which
    // matches none of the words.
    if (line < 1 || line > 10 || key[11] == 0 || key[12] == 0)
        return -1;
    // In MODULATION03_INPUT the prefix fills characters 0 to 9, the number 10 and 11, the
    // separator 12, and INPUT starts at 13.
    const char* ending = key + 13;
    // The whole ending is compared, so extra text after the word gives -1. Kinds 0 and 1 follow
    // the row order of group B, output before input, because hl70KeyToIndex adds the kind to the
    // row number.
    if (std::strcmp(ending, "OUTPUT") == 0)
        kind = 0;
    else if (std::strcmp(ending, "INPUT") == 0)
        kind = 1;
    else if (std::strcmp(ending, "AMOUNT") == 0)
        kind = 2;
    else
        return -1;
    return 1;
}
} // namespace

// Returns the block, the group, the first index of the group's range and the row. Unless the group
// is none, the row lies inside that group's table, so the other methods read the tables without a
// check of their own. Negative indices and the gaps between the ranges, such as 549 to 999, give
// none.
Hl70Classified Hl70ParameterTable::classify(int32_t index) noexcept
{
    // The blocks follow one another, so the quotient is the block and the remainder the row: 75 is
    // block 1, row 13, DECAY_TEMPS_VCF1. This needs kGlobalsBase to be a whole number of groups: 8
    // * 62 = 496.
    if (index >= 0 && index < kGlobalsBase)
        return {index / kGroupASize, Hl70Group::patchA, 0, index % kGroupASize};
    // Block -1 marks a parameter that belongs to the program as a whole.
    if (index >= kGlobalsBase && index <= kGlobalsEnd)
        return {-1, Hl70Group::globals496, kGlobalsBase, index - kGlobalsBase};
    // The same split once the base is taken off: 1073 - 1000 = 73 gives block 1 and row 29,
    // MODULATION03_INPUT.
    if (index >= kGroupBBase && index < kGroupBBase + kBlocks * kGroupBSize)
        return {(index - kGroupBBase) / kGroupBSize, Hl70Group::patchB, kGroupBBase,
                (index - kGroupBBase) % kGroupBSize};
    // The first eight rows, the NUM_PATCH_VOIE keys, report their voice as the block: 2003 gives
    // 3, while 2008 gives -1. They are still globals, so programFloatOf does not multiply by that
    // block.
    if (index >= kGlobals2000 && index <= kLastIndex)
        return {index < kGlobals2000 + 8 ? index - kGlobals2000 : -1, Hl70Group::globals2000,
                kGlobals2000, index - kGlobals2000};
    return {-1, Hl70Group::none, 0, 0};
}

// A global or unknown index yields a default target, so a caller may ask without classifying
// first.
Hl70PatchTarget Hl70ParameterTable::patchTarget(int32_t index) noexcept
{
    const auto c = classify(index);
    if (c.group == Hl70Group::patchA)
        return groupA[c.local].target;
    if (c.group == Hl70Group::patchB)
        return groupB[c.local].target;
    return {};
}

// The counterpart of patchTarget for the two global tables; here it is a patch index that yields
// the default target.
Hl70GlobalTarget Hl70ParameterTable::globalTarget(int32_t index) noexcept
{
    const auto c = classify(index);
    if (c.group == Hl70Group::globals496)
        return globals496[c.local].target;
    if (c.group == Hl70Group::globals2000)
        return globals2000[c.local].target;
    return {};
}

// Combines the two target methods for callers that need only the display form; unit is written on
// every call.
Hl70Show Hl70ParameterTable::show(int32_t index, int32_t& unit) noexcept
{
    const auto c = classify(index);
    // Whatever is not a patch index takes the global path. An unknown index then ends up with the
    // unit and display form of a default target.
    const bool patch = c.group == Hl70Group::patchA || c.group == Hl70Group::patchB;
    unit = patch ? patchTarget(index).unit : globalTarget(index).unit;
    return patch ? patchTarget(index).show : globalTarget(index).show;
}

// Takes a row number within a block, not a parameter index, so it does not go through classify and
// has to guard the table read itself.
int32_t Hl70ParameterTable::patchFloatOfA(int32_t local) noexcept
{
    return local >= 0 && local < kGroupASize ? groupA[local].patchFloat : -1;
}

// The result is relative to the block, as in patchFloatOfA. 0 is a real position, that of RANGE1,
// so a caller has to test for a negative value and not for zero.
int32_t Hl70ParameterTable::patchFloatOfB(int32_t local) noexcept
{
    return local >= 0 && local < kGroupBSize ? groupB[local].patchFloat : -1;
}

// Gives the position in the program's float array, or -1 when there is none. That happens for an
// unknown index and for PARAM_FREQ_ECOUT, whose own -1 is passed on, so the result must be tested
// before it is used as a subscript.
int32_t Hl70ParameterTable::programFloatOf(int32_t index) noexcept
{
    const auto c = classify(index);
    // Without a default label, a compiler that warns about unhandled enumerators can point here
    // when a group is added.
    switch (c.group)
    {
    case Hl70Group::patchA:
        // Index 75 is block 1, row 13, whose patch float is 21, so its position is kPatchFloats +
        // 21.
        return kPatchFloats * c.block + groupA[c.local].patchFloat;
    case Hl70Group::patchB:
        return kPatchFloats * c.block + groupB[c.local].patchFloat;
    case Hl70Group::globals496:
        return globals496[c.local].programFloat;
    case Hl70Group::globals2000:
        return globals2000[c.local].programFloat;
    case Hl70Group::none:
        break;
    }
    return -1;
}

// snprintf cuts the name to capacity - 1 characters and closes it with a zero, so a small buffer
// gets a shortened name and no overrun.
void Hl70ParameterTable::shortName(int32_t index, char* text, size_t capacity) noexcept
{
    // Without room for even the terminating zero, nothing is written.
    if (text == nullptr || capacity == 0)
        return;
    // The block is shown counted from one, so index 75 becomes "s2ev1Dc". Group B, the globals
    // from 2000 and unknown indices all read "def", so a short name does not identify a parameter.
    const auto c = classify(index);
    if (c.group == Hl70Group::patchA)
        std::snprintf(text, capacity, "s%d%s", static_cast<int>(c.block + 1), groupA[c.local].tag);
    else if (c.group == Hl70Group::globals496)
        std::snprintf(text, capacity, "%s", globals496[c.local].shortName);
    else
        std::snprintf(text, capacity, "%s", "def");
}

// Returns string literals, so the pointer stays valid for the whole run, is not to be freed and is
// not null. The tremolo flag matters for two indices only.
const char* Hl70ParameterTable::longName(int32_t index, bool tremolo) noexcept
{
    const auto c = classify(index);
    switch (c.group)
    {
    case Hl70Group::patchA:
        return groupA[c.local].longName;
    case Hl70Group::patchB:
        return groupB[c.local].longName;
    case Hl70Group::globals496:
        // One pair of controls serves both effects, so the name follows the caller's flag. 517 and
        // 518 are rows 21 and 22 of the table (496 + 21 = 517) and have to move along if rows are
        // inserted before them.
        if (index == 517)
            return tremolo ? "Tremolo Speed" : "Chorus Speed";
        if (index == 518)
            return tremolo ? "Tremolo Depth" : "Chorus Depth";
        return globals496[c.local].longName;
    case Hl70Group::globals2000:
        return globals2000[c.local].longName;
    case Hl70Group::none:
        break;
    }
    // The same text as for a row without a name, so a caller cannot tell an unknown index from an
    // unnamed parameter by it.
    return "";
}

// Decides by fixed row and index numbers, which have to follow when a table is rearranged. A true
// result does not promise a display name: OSC1_KEYB passes with an empty one.
bool Hl70ParameterTable::isParameterValid(int32_t index) noexcept
{
    const auto c = classify(index);
    switch (c.group)
    {
    case Hl70Group::patchA:
        return true;
    case Hl70Group::globals496:
        // Pitch bend and modulation wheel are the only rows of this table that are refused.
        return index != kPitchBend && index != kModulationWheel;
    case Hl70Group::patchB:
        // The block plays no part. The same four rows pass for both oscillators, ten apart:
        // SAW_TRI, SQR, KEYB and the LFO wave at 0, 1, 2 and 7, then at 10, 11, 12 and 17.
        switch (c.local)
        {
        case 0:
        case 1:
        case 2:
        case 7:
        case 10:
        case 11:
        case 12:
        case 17:
            return true;
        default:
            return false;
        }
    case Hl70Group::globals2000:
        // By key these are VIB_WAVE, ON_CHORUS, ON_DELAI, the run from PEDALE_SUSTAIN_ON to
        // PEDALE_WHA, and the seven ARP_ rows. TYPE_CHORUS at 2042 and SYNC_DELAI at 2044 fall
        // between them and are refused.
        return index == 2040 || index == 2041 || index == 2043 ||
               (index >= 2045 && index <= 2051) || (index >= 2081 && index <= 2087);
    case Hl70Group::none:
        break;
    }
    return false;
}

// Together with its block number, the key leads back through hl70KeyToIndex to the same parameter.
const char* Hl70ParameterTable::keyOfA(int32_t local) noexcept
{
    return local >= 0 && local < kGroupASize ? groupA[local].key : nullptr;
}

// No row of groups A and B has a null key, so null means past the end, and a caller can walk the
// rows from 0 until it appears.
const char* Hl70ParameterTable::keyOfB(int32_t local) noexcept
{
    return local >= 0 && local < kGroupBSize ? groupB[local].key : nullptr;
}

// Null has two causes: an index outside the global tables, or a row without a key, as for Bend and
// exp. The tuning rows do return a key here, although hl70KeyToIndex does not resolve it.
const char* Hl70ParameterTable::keyOfGlobal(int32_t index) noexcept
{
    const auto c = classify(index);
    if (c.group == Hl70Group::globals496)
        return globals496[c.local].key;
    if (c.group == Hl70Group::globals2000)
        return globals2000[c.local].key;
    return nullptr;
}

// Marks the rows that KeyIndex leaves out, so that a key cannot address them. 2107 and 2108 are
// the two POP_UP rows, which are treated like the tunings; ON_RINGMOD at 2106 is not.
bool Hl70ParameterTable::isTuningIndex(int32_t index) noexcept
{
    return (index >= kVoiceTune1 && index <= kGeneralTune) || index == 2107 || index == 2108;
}

// Resets one block and leaves the others as they are. floats is the start of the whole program,
// not of the block; it must not be null and must reach to the end of that block. A block out of
// range is ignored.
void Hl70ParameterTable::writeBlockDefaults(float* floats, int32_t block) noexcept
{
    if (block < 0 || block >= kBlocks)
        return;
    float* b = floats + kPatchFloats * block;
    // Zeroing has to come first, since the tables do not cover the whole block: floats 22, 30, 61
    // and 69 have no row and keep this zero.
    for (int32_t n = 0; n < kPatchFloats; ++n)
        b[n] = 0.0f;
    // Floats 31 and 70 have no row either but start at one. They lie 39 apart, like the paired
    // floats of the two layers.
    b[31] = 1.0f;
    b[70] = 1.0f;
    // The two tables share no float, so the order of these two loops does not matter, but both
    // have to follow the zeroing.
    for (const auto& row : groupA)
        b[row.patchFloat] = row.defaultValue;
    for (const auto& row : groupB)
        b[row.patchFloat] = row.defaultValue;
    // Every modulation line, the twenty of the block, starts unconnected.
    for (int32_t n = 82; n + 2 < kPatchFloats; n += 3)
    {
        // A line takes three floats, output, input and amount, so twenty lines from 82 on fill 82
        // to 141. The first ten get the values their rows have already set; the other ten have no
        // row and would stay at zero, which is a different output and input.
        b[n] = 38.0f;
        b[n + 1] = 12.0f;
        b[n + 2] = 0.5f;
    }
}

// Resets a whole program in place. The highest float written is 1345, ON_RINGMOD, so the array
// must reach that far. Floats that are passed over keep what the caller had there, so a new array
// needs values for them from elsewhere.
void Hl70ParameterTable::writeDefaults(float* floats) noexcept
{
    for (int32_t b = 0; b < kBlocks; ++b)
        writeBlockDefaults(floats, b);
    // Clears a run of floats that mostly have no row. The ones from kFloatBankMenu to
    // kFloatPresetMenu are left out, so that resetting the sound does not move the menu position.
    for (int32_t n = 1281; n <= 1297; ++n)
        if (n < T::kFloatBankMenu || n > T::kFloatPresetMenu)
            floats[n] = 0.0f;
    // No guard is needed here: each row of this table has a float, and none uses kKeep.
    for (const auto& row : globals496)
        floats[row.programFloat] = row.defaultValue;
    // A position of -1 would write in front of the array. The comparison with kKeep can be exact
    // because the rows hold the very same constant, not a computed value.
    for (const auto& row : globals2000)
        if (row.programFloat >= 0 && row.defaultValue != kKeep)
            floats[row.programFloat] = row.defaultValue;
}

namespace
{
// Every key of the four tables, sorted, each with the table and row it names: a store holds
// millions of keys, and each was looked for row by row in every table. Where a key is in
// more than one table, the first of them in the tables' order is the one it names, as it
// was; rows of tuning indices name nothing.
struct KeyRow
{
    // Points at the literal in the table, so nothing is copied and nothing has to be freed.
    const char* key;
    int16_t table; // 0 group A, 1 group B, 2 the globals from 496, 3 the globals from 2000
    // A row and not a full index, because the block is known only at look-up.
    int16_t row;
};

// An upper bound, counting every row: 62 + 44 + 53 + 109 = 268. The two rows without a key and the
// eleven that isTuningIndex names are left out, so 255 entries are filled.
constexpr size_t kNumKeyRows =
    static_cast<size_t>(T::kGroupASize + T::kGroupBSize + (T::kGlobalsEnd - T::kGlobalsBase + 1) +
                        (T::kLastIndex - T::kGlobals2000 + 1));

// Filled and sorted in the constructor and only read afterwards, which lets several threads search
// it without a lock.
struct KeyIndex
{
    // Entries from size on keep a null key. Sorting and searching must stop at size, or strcmp
    // would be handed that null pointer.
    std::array<KeyRow, kNumKeyRows> rows{};
    size_t size = 0;

    // The tables are added in order of precedence, and the sort below keeps that order among equal
    // keys. Swapping these loops would change which table wins for a repeated key.
    KeyIndex() noexcept
    {
        const auto add = [this](const char* key, int table, int row)
        {
            // Bend and exp have no key and are dropped here, which spares the sort and the search
            // a null test.
            if (key != nullptr)
                rows[size++] = {key, static_cast<int16_t>(table), static_cast<int16_t>(row)};
        };
        for (int32_t k = 0; k < T::kGroupASize; ++k)
            add(groupA[k].key, 0, k);
        for (int32_t k = 0; k < T::kGroupBSize; ++k)
            add(groupB[k].key, 1, k);
        for (int32_t k = 0; k <= T::kGlobalsEnd - T::kGlobalsBase; ++k)
            add(globals496[k].key, 2, k);
        // With the tunings left out, their keys count as unknown, and a stored program cannot
        // alter them through hl70KeyToIndex.
        for (int32_t k = 0; k <= T::kLastIndex - T::kGlobals2000; ++k)
            if (!T::isTuningIndex(T::kGlobals2000 + k))
                add(globals2000[k].key, 3, k);
        // An insertion sort: stable, so equal keys keep the tables' order, and without the
        // buffer a library sort may ask for (the first look-up may come from any thread).
        for (size_t i = 1; i < size; ++i)
        {
            // A copy is needed, since the first shift overwrites this slot.
            const KeyRow row = rows[i];
            size_t j = i;
            // The shift stops at an equal key, so the one added later stays behind the earlier
            // one; with >= they would change places. The test j > 0 comes first and keeps j - 1 in
            // range.
            for (; j > 0 && std::strcmp(rows[j - 1].key, row.key) > 0; --j)
                rows[j] = rows[j - 1];
            rows[j] = row;
        }
    }

    // key must not be null. The halving search takes about eight string comparisons for 255
    // entries and, among equal keys, lands on the first. It has to compare with strcmp as the sort
    // does, or the order would not hold for it.
    const KeyRow* find(const char* key) const noexcept
    {
        // The end of the filled part, not rows.end(), which lies behind the null keys.
        const auto end = rows.begin() + static_cast<std::ptrdiff_t>(size);
        const auto it = std::lower_bound(rows.begin(), end, key,
                                         [](const KeyRow& r, const char* k)
                                         { return std::strcmp(r.key, k) < 0; });
        // Without a match, lower_bound stops at the next greater key, or at the end when every key
        // is smaller. Both cases have to be ruled out, the end before it is dereferenced.
        return it != end && std::strcmp(it->key, key) == 0 ? &*it : nullptr;
    }
};

const KeyIndex& keyIndex() noexcept
{
    // A static local is built once, when control first passes here, and other threads arriving
    // meanwhile wait for it. The first look-up therefore pays for the sort.
    static const KeyIndex index;
    return index;
}
} // namespace

// Success shows in index, not in the result: index is left untouched when the key names nothing,
// so the caller should preset it to a value no parameter has. The result is the voice, 0 to 7, for
// the NUM_PATCH_VOIE keys and -1 otherwise. block is used without a range check for patch keys and
// ignored for globals.
int32_t hl70KeyToIndex(int32_t block, const char* key, int32_t& index) noexcept
{
    if (key == nullptr)
        return -1;
    int32_t line = 0, kind = 0;
    const int32_t rule = modulationKey(key, line, kind);
    // A key with the modulation prefix ends here whether it resolves or not. The modulation rows
    // are in the sorted list too but are not reached that way, so the arithmetic below must match
    // their place in the tables.
    if (rule != 0)
    {
        // In block 1, MODULATION03_INPUT gives 1000 + 44 + 22 + 6 + 1 = 1073 and
        // MODULATION03_AMOUNT gives 62 + 51 + 3 = 116. Lines count from 1, so 51 and 22 are the
        // first amount row, 52, and the first output row, 24, each set back by one line.
        if (rule > 0)
            index = kind == 2 ? T::kGroupASize * block + 51 + line
                              : T::kGroupBBase + T::kGroupBSize * block + 22 + 2 * line + kind;
        return -1;
    }
    const KeyRow* found = keyIndex().find(key);
    if (found == nullptr)
        return -1;
    const int32_t k = found->row;
    switch (found->table)
    {
    case 0:
        // CUTOFF_LOW1 is row 6, so block 2 gives 2 * 62 + 6 = 130.
        index = T::kGroupASize * block + k;
        return -1;
    case 1:
        index = T::kGroupBBase + T::kGroupBSize * block + k;
        return -1;
    case 2:
        // The block is left out: a global key gives the same index whichever block it was read
        // with.
        index = T::kGlobalsBase + k;
        return -1;
    default:
        index = T::kGlobals2000 + k;
        // NUM_PATCH_VOIE3 sets index to 2002 and returns 2, the same voice that classify reports
        // as the block of 2002. From row 8 on the result is -1, though index has been set.
        return k < 8 ? k : -1;
    }
}

} // namespace hl70
