/*
 * Holds the parameter table as two constant arrays and answers lookups of rows, keys, names and
 * learnability by index. A row's place in its array is its index, the first array starting at 0
 * and the second at 100, while the program slot is a separate number: index 0 has slot 111 and
 * index 123 has slot 0. Inserting or moving a row therefore shifts the indices that the header's
 * constants and isLearnable spell out. Keys and names go through row or the arrays into the
 * caller's buffer; the matrix parameters' keys and long names are composed from the index instead
 * of stored.
 */
#include "engines/solvane/plugin/SolvParameterTable.h"

#include <array>
#include <cstdio>

namespace solvane
{
namespace
{
// Marks a key or long name that is built from the index. It is recognised by comparing pointers,
// not text, so rows must use this name; another literal with the same content need not share its
// address.
constexpr const char* kMatrix = "";

using Row = SolvParameterRow;
using S = SolvParameterGroup;
using C = SolvCommand;
// Rows are filled by position, so a row that sets a unit has to state a command first, even when
// its group has none. Rows for unit 0 can leave out both and take the defaults.
constexpr SolvCommand kNone = Row::kNoCommand;

// Indices 0-41.
constexpr std::array<Row, 42> kVstRows{{
    {111, "VOLUME", "Volume", "General Level", S::level, C::outputLevel},
    {112, "PORTAMENTO", "Glide", "Glide", S::glide, C::glide},
    {113, "TUNE", "Tune", "Tune", S::tune, C::globalTune},
    {114, "DETUNE_VOIES", "VoicTune", "Voices/Osc detune", S::detune, C::chorus},
    {119, "SPEED_CHORUS", "SpeCho", "Chorus Speed", S::chorus, C::chorus},
    {120, "DEPTH_CHORUS", "DepCho", "Chorus Depth", S::chorus, C::chorus},
    {121, "DRY_WET_CHORUS", "DrWeCho", "Chorus Dry/Wet", S::chorus, C::chorus},
    {124, "SPEED_DELAI_LEFT", "SpeDelL", "Delay Time Left", S::delayLine, C::delayLeft},
    {125, "DEPTH_DELAI_LEFT", "DepDelL", "Delay FeedBack Left", S::delayLine, C::delayLeft},
    {126, "SPEED_DELAI_RIGHT", "SpeDelR", "Delay Time Right", S::delayLine, C::delayRight, 1},
    {127, "DEPTH_DELAI_RIGHT", "DepDelR", "Delay FeedBack Right", S::delayLine, C::delayRight, 1},
    {128, "DRY_WET_DELAI", "DryWeDel", "Delay Wet", S::delayMix, C::delayMix},
    {131, nullptr, "Bend", "Pitch Bend Wheel", S::bendWheel, C::pitchBend},
    {132, "MODULATION_WHEEL_CONTROL", "Mod", "Modulation Wheel", S::wheel, C::modulationWheel},
    {133, nullptr, "exp", nullptr, S::wheel, C::footController},
    {31, "MIXE_MODULATION", "MixModul", "Mix Modulation", S::modulation, C::modulationSwitches},
    {32, "FINE_OSC2", "TuneOsc2", "Fine Osc2", S::fine, C::osc2Fine, 1},
    {33, "FINE_OSC3", "TuneOsc3", "Fine Osc3", S::fine, C::osc3Fine, 2},
    {34, "LEVEL_OSC1", "VolOsc1", "Level Osc1", S::mixer, C::mixerChannelGain},
    {35, "LEVEL_OSC2", "VolOsc2", "Level Osc2", S::mixer, C::mixerChannelGain},
    {36, "LEVEL_OSC3", "VolOsc3", "Level Osc3", S::mixer, C::mixerChannelGain},
    {6, "WIDTH_OSC1", "WidtOsc1", "Width Osc1", S::width, C::osc1Waveform},
    {7, "WIDTH_OSC2", "WidtOsc2", "Width Osc2", S::width, C::osc2Waveform, 1},
    {8, "WIDTH_OSC3", "WidtOsc3", "Width Osc3", S::width, C::osc3Waveform, 2},
    {37, "LEVEL_NOISE", "VolNoise", "Level Noise", S::mixer, C::mixerChannelGain},
    {38, "LEVEL_EXT", "VolExt", "Level Ext", S::mixer, C::mixerChannelGain},
    {39, "CUT_OFF", "CutOff", "CutOff", S::filter, C::filterCutoff},
    {40, "EMPHASIS", "Emphasis", "Emphasis", S::filter, C::filterCutoff},
    {41, "AMOUNT", "Amount", "Amount", S::filter, C::filterCutoff},
    {42, "TEMPS_ATTAQUE_VCF", "AttVcf", "VCF Attack", S::contour, C::contourValues},
    {43, "TEMPS_DECAY_VCF", "DecVcf", "VCF Decay", S::contour, C::contourValues},
    {44, "LEVEL_SUSTAIN_VCF", "SustVcf", "VCF Sustain", S::contour, C::contourValues},
    {45, "TEMPS_ATTAQUE_VCA", "AttVca", "VCA Attack", S::contour, C::contourValues, 1},
    {46, "TEMPS_DECAY_VCA", "DecVca", "VCA Decay", S::contour, C::contourValues, 1},
    {47, "LEVEL_SUSTAIN_VCA", "SustVca", "VCA Sustain", S::contour, C::contourValues, 1},
    {108, "LFO_RATE", "LfoRate", "Lfo Rate", S::lfo, C::lfo},
    {50, kMatrix, "Mod1Am", kMatrix, S::matrixAmount, C::modulationLineAmount},
    {53, kMatrix, "Mod2Am", kMatrix, S::matrixAmount, C::modulationLineAmount, 1},
    {56, kMatrix, "Mod3Am", kMatrix, S::matrixAmount, C::modulationLineAmount, 2},
    {59, kMatrix, "Mod4Am", kMatrix, S::matrixAmount, C::modulationLineAmount, 3},
    {62, kMatrix, "Mod5Am", kMatrix, S::matrixAmount, C::modulationLineAmount, 4},
    {65, kMatrix, "Mod6Am", kMatrix, S::matrixAmount, C::modulationLineAmount, 5},
}};

// Indices 100-163.
constexpr std::array<Row, 64> kSoundRows{{
    {115, "ON_GLIDE", nullptr, "Glide On", S::glidePedal, C::glidePedalRouting},
    {116, "ON_RELEASE", nullptr, "Release On", S::releasePedal, C::decayPedalRouting},
    {117, "PEDAL_GLIDE", nullptr, nullptr, S::glidePedal, C::glidePedalRouting},
    {118, "PEDAL_RELEASE", nullptr, nullptr, S::releasePedal, C::decayPedalRouting},
    {147, nullptr, nullptr, nullptr, S::referenceTone, C::referenceTone},
    {134, "ARP_MODE", nullptr, "Arpegiator Mode", S::arpeggiator, C::arpeggiator},
    {135, "ARP_SPEED", nullptr, "Arpegiator Speed", S::arpeggiator, C::arpeggiator},
    {136, "ARP_SYNC", nullptr, "Arpegiator Sync", S::arpeggiator, C::arpeggiator},
    {137, "ARP_HOLD", nullptr, "Arpegiator Hold", S::arpeggiator, C::arpeggiator},
    {138, "ARP_OCTAVE", nullptr, "Arpegiator Octave ", S::arpeggiator, C::arpeggiator},
    {139, "ARP_PLAY", nullptr, "Arpegiator Play", S::arpeggiator, C::arpeggiator},
    {140, "ARP_REPEAT", nullptr, "Arpegiator Repeat", S::arpeggiator, C::arpeggiator},
    {-1, "PARAM_FREQ_ECOUT", nullptr, nullptr},
    {122, "ON_CHORUS", nullptr, "Chorus On", S::chorus, C::chorus},
    {123, "TYPE_CHORUS", nullptr, "Chorus Type", S::chorus, C::chorus},
    {129, "ON_DELAI", nullptr, "Delay On", S::delay, C::delayMix},
    {130, "SYNC_DELAI", nullptr, nullptr, S::delay, C::delayMix},
    {142, "PITCH_BEND_COARSE", nullptr, "PitchBend Coarse ", S::bendRange, C::pitchBendSwitch},
    {143, "PITCH_BEND_ACTIF", nullptr, nullptr, S::bendRange, C::pitchBendSwitch},
    {141, "TRAPPE_MODUL", nullptr, nullptr, S::matrixSwitch},
    {144, "FICHIER_MENU", nullptr, nullptr, S::position},
    {145, "BANQUE_MENU", nullptr, nullptr, S::position, kNone, 1},
    {146, "INSTRUMENT_MENU", nullptr, nullptr, S::position, kNone, 2},
    {0, "RANGE_OSC1", nullptr, "Range Osc1", S::oscillator, C::osc1Range},
    {1, "RANGE_OSC2", nullptr, "Range Osc2", S::oscillator, C::osc2Range, 1},
    {2, "RANGE_OSC3", nullptr, "Range Osc3", S::oscillator, C::osc3Range, 2},
    {3, "WAVE_OSC1", nullptr, "Wave Osc1", S::oscillator, C::osc1Range},
    {4, "WAVE_OSC2", nullptr, "Wave Osc2", S::oscillator, C::osc2Range, 1},
    {5, "WAVE_OSC3", nullptr, "Wave Osc3", S::oscillator, C::osc3Range, 2},
    {9, "ACCORD_OSC2", nullptr, "Coarse Osc2", S::oscillator, C::osc2Range, 1},
    {10, "ACCORD_OSC3", nullptr, "Coarse Osc3", S::oscillator, C::osc3Range, 2},
    {11, "KEYB_OSC3", nullptr, nullptr, S::modulation, C::modulationSwitches},
    {12, "MODUL_OSC", nullptr, nullptr, S::modulation, C::modulationSwitches},
    {13, "SYNCHRO_OSC1", nullptr, nullptr, S::oscillatorSync, C::osc2Sync},
    {14, "ON_OSC1", nullptr, nullptr, S::oscillator, C::osc1Range},
    {15, "ON_OSC2", nullptr, nullptr, S::oscillator, C::osc2Range, 1},
    {16, "ON_OSC3", nullptr, nullptr, S::oscillator, C::osc3Range, 2},
    {17, "ON_NOISE", nullptr, nullptr, S::noise, C::noiseColour},
    {18, "ON_EXT", nullptr, nullptr, S::external},
    {19, "ON_ROSE", nullptr, nullptr, S::noise, C::noiseColour},
    {20, "MODUL_FILTRE", nullptr, nullptr, S::modulation, C::modulationSwitches},
    {21, "KEYB_FOLLOW1_ON", nullptr, nullptr, S::keyboardTracking, C::filterKeyboardTracking},
    {22, "KEYB_FOLLOW2_ON", nullptr, nullptr, S::keyboardTracking, C::filterKeyboardTracking},
    {23, "MODE_ZONE", nullptr, nullptr, S::voiceAssignment, C::voiceMode},
    {25, "MODE_LEGATO", nullptr, nullptr, S::voiceAssignment, C::voiceMode},
    {26, "POLY_ON", nullptr, nullptr, S::voiceAssignment, C::voiceMode},
    {27, "UNISSON_ON", nullptr, nullptr, S::voiceAssignment, C::voiceMode},
    {28, "NBR_VOIES", nullptr, nullptr, S::voiceAssignment, C::voiceMode},
    {24, nullptr, nullptr, nullptr, S::voiceAssignment, C::voiceMode},
    {29, "SOFT_DIST", nullptr, nullptr, S::softDistortion, C::softDistortion},
    {109, "LFO_WAVE", nullptr, "Wave Lfo", S::lfoShape, C::lfo},
    {110, "LFO_SYNC", nullptr, nullptr, S::lfoShape, C::lfo},
    {48, kMatrix, nullptr, nullptr, S::matrixOutput},
    {49, kMatrix, nullptr, nullptr, S::matrixInput},
    {51, kMatrix, nullptr, nullptr, S::matrixOutput, kNone, 1},
    {52, kMatrix, nullptr, nullptr, S::matrixInput, kNone, 1},
    {54, kMatrix, nullptr, nullptr, S::matrixOutput, kNone, 2},
    {55, kMatrix, nullptr, nullptr, S::matrixInput, kNone, 2},
    {57, kMatrix, nullptr, nullptr, S::matrixOutput, kNone, 3},
    {58, kMatrix, nullptr, nullptr, S::matrixInput, kNone, 3},
    {60, kMatrix, nullptr, nullptr, S::matrixOutput, kNone, 4},
    {61, kMatrix, nullptr, nullptr, S::matrixInput, kNone, 4},
    {63, kMatrix, nullptr, nullptr, S::matrixOutput, kNone, 5},
    {64, kMatrix, nullptr, nullptr, S::matrixInput, kNone, 5},
}};

// Answers for every index outside the two arrays, the gap from 42 to 99 included. Its group,
// command and unit come from the defaults, so it reads as stored only, with no command.
constexpr Row kNoRow{-1, nullptr, nullptr, nullptr};

// Writes a name into the caller's buffer, cutting it to fit and always terminating it. A null name
// becomes an empty string.
void copy(char* text, size_t capacity, const char* from) noexcept
{
    // A null buffer or a capacity of 0 leaves nothing to write to, not even the terminator.
    if (text != nullptr && capacity > 0)
        std::snprintf(text, capacity, "%s", from != nullptr ? from : "");
}
} // namespace

// The reference points to constant static data and stays valid for the whole run, so callers may
// keep it. Every index gets a row, which lets slotOf, keyOf and longName read it without a check
// of their own.
const SolvParameterRow& SolvParameterTable::row(int32_t index) noexcept
{
    if (isHostParameter(index))
        return kVstRows[static_cast<size_t>(index)];
    // The second array starts at index 100, so 100 reads its first row and 163 its last.
    if (index >= 100 && index < kIndexCount)
        return kSoundRows[static_cast<size_t>(index - 100)];
    return kNoRow;
}

// Key and slot are independent: index 112 has a key but slot -1, and index 12 has a slot but no
// key. The longest key, MODULATION_WHEEL_CONTROL, needs 25 bytes with its terminator; a shorter
// buffer receives a cut key and the result is still true.
bool SolvParameterTable::keyOf(int32_t index, char* text, size_t capacity) noexcept
{
    const Row& r = row(index);
    // On false the buffer is left untouched, so its content must not be read then.
    if (r.key == nullptr || text == nullptr || capacity == 0)
        return false;
    // A pointer comparison: only rows filled with the marker go on to the composed keys below.
    if (r.key != kMatrix)
    {
        copy(text, capacity, r.key);
        return true;
    }
    // The marker stands in both arrays, and the index tells them apart: amounts are host
    // parameters, routing rows are not.
    if (index < kHostParameterCount)
    {
        // The precision pads to two digits, so index 36 gives MODULATION01_AMOUNT and 41 gives
        // MODULATION06_AMOUNT.
        std::snprintf(text, capacity, "MODULATION%.2d_AMOUNT", index - kMatrixAmount1 + 1);
        return true;
    }
    const int32_t line = (index - kMatrixOutput1) / 2 + 1;
    std::snprintf(text, capacity, "MODULATION%.2d_%s", line,
                  (index - kMatrixOutput1) % 2 == 0 ? "OUTPUT" : "INPUT");
    return true;
}

// Any index outside the host range gets a numbered name, whether or not it has a row: 123 reads
// "param 123".
void SolvParameterTable::shortName(int32_t index, char* text, size_t capacity) noexcept
{
    if (isHostParameter(index))
        copy(text, capacity, kVstRows[static_cast<size_t>(index)].shortName);
    else if (text != nullptr && capacity > 0)
        std::snprintf(text, capacity, "param %d", static_cast<int>(index));
}

// Leaves an empty string for rows without a long name, such as index 14, and for indices without a
// row.
void SolvParameterTable::longName(int32_t index, char* text, size_t capacity) noexcept
{
    const Row& r = row(index);
    // Only the six amounts carry the marker as their long name; the routing rows have null there
    // and end up empty. Index 36 becomes "Amount Mod1" and 41 "Amount Mod6".
    if (r.longName == kMatrix && index >= kMatrixAmount1 && index < kHostParameterCount)
    {
        if (text != nullptr && capacity > 0)
            std::snprintf(text, capacity, "Amount Mod%d",
                          static_cast<int>(index - kMatrixAmount1 + 1));
        return;
    }
    copy(text, capacity, r.longName);
}

// The indices are written as plain numbers, so a row that moves in the table has to be followed
// here by hand.
bool SolvParameterTable::isLearnable(int32_t index) noexcept
{
    // The three left out are the bend wheel, the modulation wheel and expression.
    if (index >= 0 && index < 100)
        return index != 12 && index != 13 && index != 14;
    // The single switches: glide on, release on, chorus on and delay on. Their neighbours, such as
    // the chorus type (114) and the delay sync (116), are not learnable.
    if (index == 100 || index == 101 || index == 113 || index == 115)
        return true;
    // The blocks are the arpeggiator, the oscillator, noise and tracking settings from Range Osc1
    // on, then legato, polyphony and unison, and last soft distortion with the LFO wave and sync.
    // Mono mode (143), voice count (147), MIDI channel (148) and the matrix routing from 152 fall
    // between or after them and give false.
    return (index >= 105 && index <= 111) || (index >= 123 && index <= 142) ||
           (index >= 144 && index <= 146) || (index >= 149 && index <= 151);
}

} // namespace solvane
