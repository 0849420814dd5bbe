#include "engines/solvane/plugin/SolvParameterTable.h"

#include <array>
#include <cstdio>

namespace solvane
{
namespace
{
constexpr const char* kMatrix = "";

using Row = SolvParameterRow;

// Indices 0-41.
constexpr std::array<Row, 42> kVstRows{{
    {111, "VOLUME", "Volume", "General Level"},
    {112, "PORTAMENTO", "Glide", "Glide"},
    {113, "TUNE", "Tune", "Tune"},
    {114, "DETUNE_VOIES", "VoicTune", "Voices/Osc detune"},
    {119, "SPEED_CHORUS", "SpeCho", "Chorus Speed"},
    {120, "DEPTH_CHORUS", "DepCho", "Chorus Depth"},
    {121, "DRY_WET_CHORUS", "DrWeCho", "Chorus Dry/Wet"},
    {124, "SPEED_DELAI_LEFT", "SpeDelL", "Delay Time Left"},
    {125, "DEPTH_DELAI_LEFT", "DepDelL", "Delay FeedBack Left"},
    {126, "SPEED_DELAI_RIGHT", "SpeDelR", "Delay Time Right"},
    {127, "DEPTH_DELAI_RIGHT", "DepDelR", "Delay FeedBack Right"},
    {128, "DRY_WET_DELAI", "DryWeDel", "Delay Wet"},
    {131, nullptr, "Bend", "Pitch Bend Wheel"},
    {132, "MODULATION_WHEEL_CONTROL", "Mod", "Modulation Wheel"},
    {133, nullptr, "exp", nullptr},
    {31, "MIXE_MODULATION", "MixModul", "Mix Modulation"},
    {32, "FINE_OSC2", "TuneOsc2", "Fine Osc2"},
    {33, "FINE_OSC3", "TuneOsc3", "Fine Osc3"},
    {34, "LEVEL_OSC1", "VolOsc1", "Level Osc1"},
    {35, "LEVEL_OSC2", "VolOsc2", "Level Osc2"},
    {36, "LEVEL_OSC3", "VolOsc3", "Level Osc3"},
    {6, "WIDTH_OSC1", "WidtOsc1", "Width Osc1"},
    {7, "WIDTH_OSC2", "WidtOsc2", "Width Osc2"},
    {8, "WIDTH_OSC3", "WidtOsc3", "Width Osc3"},
    {37, "LEVEL_NOISE", "VolNoise", "Level Noise"},
    {38, "LEVEL_EXT", "VolExt", "Level Ext"},
    {39, "CUT_OFF", "CutOff", "CutOff"},
    {40, "EMPHASIS", "Emphasis", "Emphasis"},
    {41, "AMOUNT", "Amount", "Amount"},
    {42, "TEMPS_ATTAQUE_VCF", "AttVcf", "VCF Attack"},
    {43, "TEMPS_DECAY_VCF", "DecVcf", "VCF Decay"},
    {44, "LEVEL_SUSTAIN_VCF", "SustVcf", "VCF Sustain"},
    {45, "TEMPS_ATTAQUE_VCA", "AttVca", "VCA Attack"},
    {46, "TEMPS_DECAY_VCA", "DecVca", "VCA Decay"},
    {47, "LEVEL_SUSTAIN_VCA", "SustVca", "VCA Sustain"},
    {108, "LFO_RATE", "LfoRate", "Lfo Rate"},
    {50, kMatrix, "Mod1Am", kMatrix},
    {53, kMatrix, "Mod2Am", kMatrix},
    {56, kMatrix, "Mod3Am", kMatrix},
    {59, kMatrix, "Mod4Am", kMatrix},
    {62, kMatrix, "Mod5Am", kMatrix},
    {65, kMatrix, "Mod6Am", kMatrix},
}};

// Indices 100-163.
constexpr std::array<Row, 64> kSoundRows{{
    {115, "ON_GLIDE", nullptr, "Glide On"},
    {116, "ON_RELEASE", nullptr, "Release On"},
    {117, "PEDAL_GLIDE", nullptr, nullptr},
    {118, "PEDAL_RELEASE", nullptr, nullptr},
    {147, nullptr, nullptr, nullptr},
    {134, "ARP_MODE", nullptr, "Arpegiator Mode"},
    {135, "ARP_SPEED", nullptr, "Arpegiator Speed"},
    {136, "ARP_SYNC", nullptr, "Arpegiator Sync"},
    {137, "ARP_HOLD", nullptr, "Arpegiator Hold"},
    {138, "ARP_OCTAVE", nullptr, "Arpegiator Octave "},
    {139, "ARP_PLAY", nullptr, "Arpegiator Play"},
    {140, "ARP_REPEAT", nullptr, "Arpegiator Repeat"},
    {-1, "PARAM_FREQ_ECOUT", nullptr, nullptr},
    {122, "ON_CHORUS", nullptr, "Chorus On"},
    {123, "TYPE_CHORUS", nullptr, "Chorus Type"},
    {129, "ON_DELAI", nullptr, "Delay On"},
    {130, "SYNC_DELAI", nullptr, nullptr},
    {142, "PITCH_BEND_COARSE", nullptr, "PitchBend Coarse "},
    {143, "PITCH_BEND_ACTIF", nullptr, nullptr},
    {141, "TRAPPE_MODUL", nullptr, nullptr},
    {144, "FICHIER_MENU", nullptr, nullptr},
    {145, "BANQUE_MENU", nullptr, nullptr},
    {146, "INSTRUMENT_MENU", nullptr, nullptr},
    {0, "RANGE_OSC1", nullptr, "Range Osc1"},
    {1, "RANGE_OSC2", nullptr, "Range Osc2"},
    {2, "RANGE_OSC3", nullptr, "Range Osc3"},
    {3, "WAVE_OSC1", nullptr, "Wave Osc1"},
    {4, "WAVE_OSC2", nullptr, "Wave Osc2"},
    {5, "WAVE_OSC3", nullptr, "Wave Osc3"},
    {9, "ACCORD_OSC2", nullptr, "Coarse Osc2"},
    {10, "ACCORD_OSC3", nullptr, "Coarse Osc3"},
    {11, "KEYB_OSC3", nullptr, nullptr},
    {12, "MODUL_OSC", nullptr, nullptr},
    {13, "SYNCHRO_OSC1", nullptr, nullptr},
    {14, "ON_OSC1", nullptr, nullptr},
    {15, "ON_OSC2", nullptr, nullptr},
    {16, "ON_OSC3", nullptr, nullptr},
    {17, "ON_NOISE", nullptr, nullptr},
    {18, "ON_EXT", nullptr, nullptr},
    {19, "ON_ROSE", nullptr, nullptr},
    {20, "MODUL_FILTRE", nullptr, nullptr},
    {21, "KEYB_FOLLOW1_ON", nullptr, nullptr},
    {22, "KEYB_FOLLOW2_ON", nullptr, nullptr},
    {23, "MODE_ZONE", nullptr, nullptr},
    {25, "MODE_LEGATO", nullptr, nullptr},
    {26, "POLY_ON", nullptr, nullptr},
    {27, "UNISSON_ON", nullptr, nullptr},
    {28, "NBR_VOIES", nullptr, nullptr},
    {24, nullptr, nullptr, nullptr},
    {29, "SOFT_DIST", nullptr, nullptr},
    {109, "LFO_WAVE", nullptr, "Wave Lfo"},
    {110, "LFO_SYNC", nullptr, nullptr},
    {48, kMatrix, nullptr, nullptr},
    {49, kMatrix, nullptr, nullptr},
    {51, kMatrix, nullptr, nullptr},
    {52, kMatrix, nullptr, nullptr},
    {54, kMatrix, nullptr, nullptr},
    {55, kMatrix, nullptr, nullptr},
    {57, kMatrix, nullptr, nullptr},
    {58, kMatrix, nullptr, nullptr},
    {60, kMatrix, nullptr, nullptr},
    {61, kMatrix, nullptr, nullptr},
    {63, kMatrix, nullptr, nullptr},
    {64, kMatrix, nullptr, nullptr},
}};

constexpr Row kNoRow{-1, nullptr, nullptr, nullptr};

void copy(char* text, size_t capacity, const char* from) noexcept
{
    if (text != nullptr && capacity > 0)
        std::snprintf(text, capacity, "%s", from != nullptr ? from : "");
}
} // namespace

const SolvParameterRow& SolvParameterTable::row(int32_t index) noexcept
{
    if (index >= 0 && index < kVstParameterCount)
        return kVstRows[static_cast<size_t>(index)];
    if (index >= 100 && index < kIndexCount)
        return kSoundRows[static_cast<size_t>(index - 100)];
    return kNoRow;
}

bool SolvParameterTable::keyOf(int32_t index, char* text, size_t capacity) noexcept
{
    const Row& r = row(index);
    if (r.key == nullptr || text == nullptr || capacity == 0)
        return false;
    if (r.key != kMatrix)
    {
        copy(text, capacity, r.key);
        return true;
    }
    if (index < kVstParameterCount)
    {
        std::snprintf(text, capacity, "MODULATION%.2d_AMOUNT", index - kMatrixAmount1 + 1);
        return true;
    }
    const int32_t line = (index - kMatrixOutput1) / 2 + 1;
    std::snprintf(text, capacity, "MODULATION%.2d_%s", line,
                  (index - kMatrixOutput1) % 2 == 0 ? "OUTPUT" : "INPUT");
    return true;
}

void SolvParameterTable::shortName(int32_t index, char* text, size_t capacity) noexcept
{
    if (index >= 0 && index < kVstParameterCount)
        copy(text, capacity, kVstRows[static_cast<size_t>(index)].shortName);
    else if (text != nullptr && capacity > 0)
        std::snprintf(text, capacity, "param %d", static_cast<int>(index));
}

void SolvParameterTable::longName(int32_t index, char* text, size_t capacity) noexcept
{
    const Row& r = row(index);
    if (r.longName == kMatrix && index >= kMatrixAmount1 && index < kVstParameterCount)
    {
        if (text != nullptr && capacity > 0)
            std::snprintf(text, capacity, "Amount Mod%d",
                          static_cast<int>(index - kMatrixAmount1 + 1));
        return;
    }
    copy(text, capacity, r.longName);
}

bool SolvParameterTable::isLearnable(int32_t index) noexcept
{
    if (index >= 0 && index < 100)
        return index != 12 && index != 13 && index != 14;
    if (index == 100 || index == 101 || index == 113 || index == 115)
        return true;
    return (index >= 105 && index <= 111) || (index >= 123 && index <= 142) ||
           (index >= 144 && index <= 146) || (index >= 149 && index <= 151);
}

} // namespace solvane
