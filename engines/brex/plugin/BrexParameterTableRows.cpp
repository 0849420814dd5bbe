/*
 * Holds the constant data behind every lookup of BrexParameterTable. A row's position is its
 * parameter index: info and programFloatOf subscript the array directly, and indexOfKey sorts the
 * key column once and hands back the position it found. From the row a caller takes the float to
 * read or write in the program record, then the target that says which group has to be sent to the
 * core. Inserting, removing or swapping rows therefore renumbers parameters and breaks the index
 * constants in the header, such as kFilter1Cutoff = 40, which must keep pointing at the same rows.
 */
#include "engines/brex/plugin/BrexParameterTable.h"

// One row per parameter index 0 to 798, in index order. Columns: preset-text key (null for
// the six indices without one), program float of the parameter, program float a preset text
// fills (-1 when a text cannot set it), kind, the default preset's value (NaN: none) and the
// target of its update: module group, unit, and the field where the group needs one.
// Generated once from the key vocabulary; edit rows by hand from now on.

#include <limits>

namespace brex
{
namespace
{
// Marks a row for which the default preset supplies no value. NaN compares unequal even to itself,
// so a reader must test with std::isnan; a comparison such as defaultValue == none is false for
// every row. It stands in the rows whose text float is -1: the keyless ones, the push buttons and
// the menu positions. Do not confuse it with the -1.0f of the cord rows, which is a real default
// that gets stored and means no cord. Copying a NaN into a program without the test would put it
// into the float that the group's update later converts.
constexpr float none = std::numeric_limits<float>::quiet_NaN();
// This kind alone does not promise a value from 0 to 1. Rows 391 to 402 are numbers too, yet their
// defaults are whole codes up to 7.0, for instance 6.0 at index 399. That is why isNormalised also
// asks for a host-visible index: it is true for index 40 and false for index 399. Nor does the
// kind promise a key: rows 243, 244 and 356 are host-visible numbers with a null key and a text
// float of -1, so isNormalised accepts them although no preset text can reach them.
constexpr auto N = BrexParameterKind::number;
// Cord rows start at index 573 and end at 797, but the range is not solid: 696 to 698 are menus,
// and numbers such as 707 to 709 and 722 to 724 lie between. Code walking from kFirstCord to
// kLastCord must therefore ask isCord for each index. The cord rows share the target {U::cord}
// with unit and field left at 0, so the target cannot tell two cords apart and the destination has
// to come from the index. The floats do not simply follow the index either: 771 uses float 736 and
// 772 uses float 735.
constexpr auto C = BrexParameterKind::cord;
// The unit of these rows is a latch number, not a step or row number, and each button has its own:
// start 0, stop 1, the three rows 2 to 4 and the eight steps 5 to 12. The row or step sits in the
// field, so SET_LIGNE3_SEQUENCEUR is latch 4 with row 2, and SET_PAS8_SEQUENCEUR is latch 12 with
// step 7. Giving two buttons one latch would make them share its state. These rows do have keys,
// so indexOfKey finds them; a text reader must still look at the text float, which is -1, before
// it stores anything.
constexpr auto A = BrexParameterKind::action;
// The three menu rows show why an index must never be used as a program float: index 696 lives in
// float 695, while float 696 belongs to index 697. They share the target {U::selection} with unit
// 0 and field 0, so only the index tells which position changed. Go by the header's constants
// rather than by the key words: the key BANQUE_MENU is row 697, which the header calls
// kSubBankMenu, and FICHIER_MENU is row 696, its kBankMenu. As with the buttons, the keys can be
// found, but the text float of -1 keeps a preset text from setting them.
constexpr auto M = BrexParameterKind::menu;
using U = BrexUpdate;
} // namespace

// The compiler rejects a row too many but not one too few: missing rows at the end become a null
// key and program float 0. Keys must stay unique, since the sort does not say which of two equal
// keys comes first. Units count from 0, so LINK2_SUPERMIXE has unit 1. Rows 286 and 287 cross
// their floats: CHORUS_DRY is parameter float 436 but its text fills 435, and CHORUS_WET is the
// reverse, so the two columns cannot be merged. The initialisers are constant expressions, so the
// table is ready before any dynamic initialisation runs.
const std::array<BrexParameterInfo, BrexParameterTable::kIndexCount> BrexParameterTable::rows{{
    {"TEMPS_ATTAQUE_VCA1", 1, 1, N, 0.0f, {U::vcaEnvelope, 0}},                 // 0
    {"TEMPS_SLOP_VCA1", 2, 2, N, 0.0f, {U::vcaEnvelope, 0}},                    // 1
    {"TEMPS_DECAY_VCA1", 3, 3, N, 0.0f, {U::vcaEnvelope, 0}},                   // 2
    {"TEMPS_RELEASE_VCA1", 4, 4, N, 0.2f, {U::vcaEnvelope, 0}},                 // 3
    {"NIVEAU_SLOP_VCA1", 5, 5, N, 0.0f, {U::vcaEnvelope, 0}},                   // 4
    {"NIVEAU_SUSTAIN_VCA1", 6, 6, N, 1.0f, {U::vcaEnvelope, 0}},                // 5
    {"VOLUME_VCA1", 9, 9, N, 0.3f, {U::vcaLevel, 0}},                           // 6
    {"AMOUNT_AM_VCA1", 10, 10, N, 0.5f, {U::vcaLevel, 0}},                      // 7
    {"TEMPS_ATTAQUE_VCA2", 14, 14, N, 0.0f, {U::vcaEnvelope, 1}},               // 8
    {"TEMPS_SLOP_VCA2", 15, 15, N, 0.0f, {U::vcaEnvelope, 1}},                  // 9
    {"TEMPS_DECAY_VCA2", 16, 16, N, 0.0f, {U::vcaEnvelope, 1}},                 // 10
    {"TEMPS_RELEASE_VCA2", 17, 17, N, 0.2f, {U::vcaEnvelope, 1}},               // 11
    {"NIVEAU_SLOP_VCA2", 18, 18, N, 0.0f, {U::vcaEnvelope, 1}},                 // 12
    {"NIVEAU_SUSTAIN_VCA2", 19, 19, N, 1.0f, {U::vcaEnvelope, 1}},              // 13
    {"VOLUME_VCA2", 22, 22, N, 0.3f, {U::vcaLevel, 1}},                         // 14
    {"AMOUNT_AM_VCA2", 23, 23, N, 0.5f, {U::vcaLevel, 1}},                      // 15
    {"TEMPS_ATTAQUE_AUX1", 27, 27, N, 0.0f, {U::auxEnvelope, 0}},               // 16
    {"TEMPS_DECAY_AUX1", 29, 29, N, 0.0f, {U::auxEnvelope, 0}},                 // 17
    {"TEMPS_RELEASE_AUX1", 30, 30, N, 0.2f, {U::auxEnvelope, 0}},               // 18
    {"NIVEAU_SUSTAIN_AUX1", 32, 32, N, 1.0f, {U::auxEnvelope, 0}},              // 19
    {"TEMPS_ATTAQUE_AUX2", 35, 35, N, 0.0f, {U::auxEnvelope, 1}},               // 20
    {"TEMPS_DECAY_AUX2", 37, 37, N, 0.0f, {U::auxEnvelope, 1}},                 // 21
    {"TEMPS_RELEASE_AUX2", 38, 38, N, 0.2f, {U::auxEnvelope, 1}},               // 22
    {"NIVEAU_SUSTAIN_AUX2", 40, 40, N, 1.0f, {U::auxEnvelope, 1}},              // 23
    {"TEMPS_ATTAQUE_AUX3", 43, 43, N, 0.0f, {U::auxEnvelope, 2}},               // 24
    {"TEMPS_DECAY_AUX3", 45, 45, N, 0.0f, {U::auxEnvelope, 2}},                 // 25
    {"TEMPS_RELEASE_AUX3", 46, 46, N, 0.2f, {U::auxEnvelope, 2}},               // 26
    {"NIVEAU_SUSTAIN_AUX3", 48, 48, N, 1.0f, {U::auxEnvelope, 2}},              // 27
    {"TEMPS_ATTAQUE_AUX4", 51, 51, N, 0.0f, {U::auxEnvelope, 3}},               // 28
    {"TEMPS_DECAY_AUX4", 53, 53, N, 0.0f, {U::auxEnvelope, 3}},                 // 29
    {"TEMPS_RELEASE_AUX4", 54, 54, N, 0.2f, {U::auxEnvelope, 3}},               // 30
    {"NIVEAU_SUSTAIN_AUX4", 56, 56, N, 1.0f, {U::auxEnvelope, 3}},              // 31
    {"TEMPS_ATTAQUE_AUX5", 59, 59, N, 0.0f, {U::auxEnvelope, 4}},               // 32
    {"TEMPS_DECAY_AUX5", 61, 61, N, 0.0f, {U::auxEnvelope, 4}},                 // 33
    {"TEMPS_RELEASE_AUX5", 62, 62, N, 0.2f, {U::auxEnvelope, 4}},               // 34
    {"NIVEAU_SUSTAIN_AUX5", 64, 64, N, 1.0f, {U::auxEnvelope, 4}},              // 35
    {"TEMPS_ATTAQUE_AUX6", 67, 67, N, 0.0f, {U::auxEnvelope, 5}},               // 36
    {"TEMPS_DECAY_AUX6", 69, 69, N, 0.0f, {U::auxEnvelope, 5}},                 // 37
    {"TEMPS_RELEASE_AUX6", 70, 70, N, 0.2f, {U::auxEnvelope, 5}},               // 38
    {"NIVEAU_SUSTAIN_AUX6", 72, 72, N, 1.0f, {U::auxEnvelope, 5}},              // 39
    {"FREQ_FILTRE1", 75, 75, N, 0.7f, {U::filterSettings, 0}},                  // 40
    {"RES_FILTRE1", 76, 76, N, 0.0f, {U::filterSettings, 0}},                   // 41
    {"GAIN_FILTRE1", 79, 79, N, 0.5f, {U::filterSettings, 0}},                  // 42
    {"AMOUNT_FM1_FILTRE1", 82, 82, N, 0.5f, {U::filterModulation, 0}},          // 43
    {"AMOUNT_FM2_FILTRE1", 83, 83, N, 0.5f, {U::filterModulation, 0}},          // 44
    {"AMOUNT_FM3_FILTRE1", 84, 84, N, 0.5f, {U::filterModulation, 0}},          // 45
    {"AMOUNT_RES_FILTRE1", 86, 86, N, 0.5f, {U::filterModulation, 0}},          // 46
    {"FREQ_FILTRE2", 92, 92, N, 0.7f, {U::filterSettings, 1}},                  // 47
    {"RES_FILTRE2", 93, 93, N, 0.0f, {U::filterSettings, 1}},                   // 48
    {"GAIN_FILTRE2", 96, 96, N, 0.5f, {U::filterSettings, 1}},                  // 49
    {"AMOUNT_FM1_FILTRE2", 99, 99, N, 0.5f, {U::filterModulation, 1}},          // 50
    {"AMOUNT_FM2_FILTRE2", 100, 100, N, 0.5f, {U::filterModulation, 1}},        // 51
    {"AMOUNT_FM3_FILTRE2", 101, 101, N, 0.5f, {U::filterModulation, 1}},        // 52
    {"AMOUNT_RES_FILTRE2", 103, 103, N, 0.5f, {U::filterModulation, 1}},        // 53
    {"FREQ_FILTRE3", 109, 109, N, 0.7f, {U::filterSettings, 2}},                // 54
    {"RES_FILTRE3", 110, 110, N, 0.0f, {U::filterSettings, 2}},                 // 55
    {"GAIN_FILTRE3", 113, 113, N, 0.5f, {U::filterSettings, 2}},                // 56
    {"AMOUNT_FM1_FILTRE3", 116, 116, N, 0.5f, {U::filterModulation, 2}},        // 57
    {"AMOUNT_FM2_FILTRE3", 117, 117, N, 0.5f, {U::filterModulation, 2}},        // 58
    {"AMOUNT_FM3_FILTRE3", 118, 118, N, 0.5f, {U::filterModulation, 2}},        // 59
    {"AMOUNT_RES_FILTRE3", 120, 120, N, 0.5f, {U::filterModulation, 2}},        // 60
    {"WIDTH_OSC1", 156, 156, N, 0.0f, {U::oscillatorSettings, 0}},              // 61
    {"TUNE_OSC1", 157, 157, N, 0.5f, {U::oscillatorSettings, 0}},               // 62
    {"FREQ_OSC1", 158, 158, N, 0.5f, {U::oscillatorSettings, 0}},               // 63
    {"ACCORD_OSC1", 160, 160, N, 0.51f, {U::oscillatorSettings, 0}},            // 64
    {"AMOUNT_FM1_OSC1", 163, 163, N, 0.5f, {U::oscillatorFm, 0}},               // 65
    {"AMOUNT_FM2_OSC1", 164, 164, N, 0.5f, {U::oscillatorFm, 0}},               // 66
    {"AMOUNT_FM3_OSC1", 165, 165, N, 0.5f, {U::oscillatorFm, 0}},               // 67
    {"AMOUNT_FM4_OSC1", 166, 166, N, 0.5f, {U::oscillatorFm, 0}},               // 68
    {"AMOUNT_FM5_OSC1", 167, 167, N, 0.5f, {U::oscillatorFm, 0}},               // 69
    {"AMOUNT_PWM1_OSC1", 168, 168, N, 0.5f, {U::oscillatorPwm, 0}},             // 70
    {"AMOUNT_PWM2_OSC1", 169, 169, N, 0.5f, {U::oscillatorPwm, 0}},             // 71
    {"WIDTH_OSC2", 180, 180, N, 0.0f, {U::oscillatorSettings, 1}},              // 72
    {"TUNE_OSC2", 181, 181, N, 0.51f, {U::oscillatorSettings, 1}},              // 73
    {"FREQ_OSC2", 182, 182, N, 0.5f, {U::oscillatorSettings, 1}},               // 74
    {"ACCORD_OSC2", 184, 184, N, 0.51f, {U::oscillatorSettings, 1}},            // 75
    {"AMOUNT_FM1_OSC2", 187, 187, N, 0.5f, {U::oscillatorFm, 1}},               // 76
    {"AMOUNT_FM2_OSC2", 188, 188, N, 0.5f, {U::oscillatorFm, 1}},               // 77
    {"AMOUNT_FM3_OSC2", 189, 189, N, 0.5f, {U::oscillatorFm, 1}},               // 78
    {"AMOUNT_FM4_OSC2", 190, 190, N, 0.5f, {U::oscillatorFm, 1}},               // 79
    {"AMOUNT_FM5_OSC2", 191, 191, N, 0.5f, {U::oscillatorFm, 1}},               // 80
    {"AMOUNT_PWM1_OSC2", 192, 192, N, 0.5f, {U::oscillatorPwm, 1}},             // 81
    {"AMOUNT_PWM2_OSC2", 193, 193, N, 0.5f, {U::oscillatorPwm, 1}},             // 82
    {"WIDTH_OSC3", 204, 204, N, 0.0f, {U::oscillatorSettings, 2}},              // 83
    {"TUNE_OSC3", 205, 205, N, 0.5f, {U::oscillatorSettings, 2}},               // 84
    {"FREQ_OSC3", 206, 206, N, 0.5f, {U::oscillatorSettings, 2}},               // 85
    {"ACCORD_OSC3", 208, 208, N, 0.5f, {U::oscillatorSettings, 2}},             // 86
    {"AMOUNT_FM1_OSC3", 211, 211, N, 0.5f, {U::oscillatorFm, 2}},               // 87
    {"AMOUNT_FM2_OSC3", 212, 212, N, 0.5f, {U::oscillatorFm, 2}},               // 88
    {"AMOUNT_FM3_OSC3", 213, 213, N, 0.5f, {U::oscillatorFm, 2}},               // 89
    {"AMOUNT_FM4_OSC3", 214, 214, N, 0.5f, {U::oscillatorFm, 2}},               // 90
    {"AMOUNT_FM5_OSC3", 215, 215, N, 0.5f, {U::oscillatorFm, 2}},               // 91
    {"AMOUNT_PWM1_OSC3", 216, 216, N, 0.5f, {U::oscillatorPwm, 2}},             // 92
    {"AMOUNT_PWM2_OSC3", 217, 217, N, 0.5f, {U::oscillatorPwm, 2}},             // 93
    {"WIDTH_OSC4", 228, 228, N, 0.0f, {U::oscillatorSettings, 3}},              // 94
    {"TUNE_OSC4", 229, 229, N, 0.5f, {U::oscillatorSettings, 3}},               // 95
    {"FREQ_OSC4", 230, 230, N, 0.5f, {U::oscillatorSettings, 3}},               // 96
    {"ACCORD_OSC4", 232, 232, N, 0.5f, {U::oscillatorSettings, 3}},             // 97
    {"AMOUNT_FM1_OSC4", 235, 235, N, 0.5f, {U::oscillatorFm, 3}},               // 98
    {"AMOUNT_FM2_OSC4", 236, 236, N, 0.5f, {U::oscillatorFm, 3}},               // 99
    {"AMOUNT_FM3_OSC4", 237, 237, N, 0.5f, {U::oscillatorFm, 3}},               // 100
    {"AMOUNT_FM4_OSC4", 238, 238, N, 0.5f, {U::oscillatorFm, 3}},               // 101
    {"AMOUNT_FM5_OSC4", 239, 239, N, 0.5f, {U::oscillatorFm, 3}},               // 102
    {"AMOUNT_PWM1_OSC4", 240, 240, N, 0.5f, {U::oscillatorPwm, 3}},             // 103
    {"AMOUNT_PWM2_OSC4", 241, 241, N, 0.5f, {U::oscillatorPwm, 3}},             // 104
    {"WIDTH_OSC5", 252, 252, N, 0.0f, {U::oscillatorSettings, 4}},              // 105
    {"TUNE_OSC5", 253, 253, N, 0.5f, {U::oscillatorSettings, 4}},               // 106
    {"FREQ_OSC5", 254, 254, N, 0.5f, {U::oscillatorSettings, 4}},               // 107
    {"ACCORD_OSC5", 256, 256, N, 0.5f, {U::oscillatorSettings, 4}},             // 108
    {"AMOUNT_FM1_OSC5", 259, 259, N, 0.5f, {U::oscillatorFm, 4}},               // 109
    {"AMOUNT_FM2_OSC5", 260, 260, N, 0.5f, {U::oscillatorFm, 4}},               // 110
    {"AMOUNT_FM3_OSC5", 261, 261, N, 0.5f, {U::oscillatorFm, 4}},               // 111
    {"AMOUNT_FM4_OSC5", 262, 262, N, 0.5f, {U::oscillatorFm, 4}},               // 112
    {"AMOUNT_FM5_OSC5", 263, 263, N, 0.5f, {U::oscillatorFm, 4}},               // 113
    {"AMOUNT_PWM1_OSC5", 264, 264, N, 0.5f, {U::oscillatorPwm, 4}},             // 114
    {"AMOUNT_PWM2_OSC5", 265, 265, N, 0.5f, {U::oscillatorPwm, 4}},             // 115
    {"WIDTH_OSC6", 276, 276, N, 0.0f, {U::oscillatorSettings, 5}},              // 116
    {"TUNE_OSC6", 277, 277, N, 0.5f, {U::oscillatorSettings, 5}},               // 117
    {"FREQ_OSC6", 278, 278, N, 0.5f, {U::oscillatorSettings, 5}},               // 118
    {"ACCORD_OSC6", 280, 280, N, 0.5f, {U::oscillatorSettings, 5}},             // 119
    {"AMOUNT_FM1_OSC6", 283, 283, N, 0.5f, {U::oscillatorFm, 5}},               // 120
    {"AMOUNT_FM2_OSC6", 284, 284, N, 0.5f, {U::oscillatorFm, 5}},               // 121
    {"AMOUNT_FM3_OSC6", 285, 285, N, 0.5f, {U::oscillatorFm, 5}},               // 122
    {"AMOUNT_FM4_OSC6", 286, 286, N, 0.5f, {U::oscillatorFm, 5}},               // 123
    {"AMOUNT_FM5_OSC6", 287, 287, N, 0.5f, {U::oscillatorFm, 5}},               // 124
    {"AMOUNT_PWM1_OSC6", 288, 288, N, 0.5f, {U::oscillatorPwm, 5}},             // 125
    {"AMOUNT_PWM2_OSC6", 289, 289, N, 0.5f, {U::oscillatorPwm, 5}},             // 126
    {"WIDTH_OSC7", 300, 300, N, 0.0f, {U::oscillatorSettings, 6}},              // 127
    {"TUNE_OSC7", 301, 301, N, 0.5f, {U::oscillatorSettings, 6}},               // 128
    {"FREQ_OSC7", 302, 302, N, 0.5f, {U::oscillatorSettings, 6}},               // 129
    {"ACCORD_OSC7", 304, 304, N, 0.5f, {U::oscillatorSettings, 6}},             // 130
    {"AMOUNT_FM1_OSC7", 307, 307, N, 0.5f, {U::oscillatorFm, 6}},               // 131
    {"AMOUNT_FM2_OSC7", 308, 308, N, 0.5f, {U::oscillatorFm, 6}},               // 132
    {"AMOUNT_FM3_OSC7", 309, 309, N, 0.5f, {U::oscillatorFm, 6}},               // 133
    {"AMOUNT_FM4_OSC7", 310, 310, N, 0.5f, {U::oscillatorFm, 6}},               // 134
    {"AMOUNT_FM5_OSC7", 311, 311, N, 0.5f, {U::oscillatorFm, 6}},               // 135
    {"AMOUNT_PWM1_OSC7", 312, 312, N, 0.5f, {U::oscillatorPwm, 6}},             // 136
    {"AMOUNT_PWM2_OSC7", 313, 313, N, 0.5f, {U::oscillatorPwm, 6}},             // 137
    {"WIDTH_OSC8", 324, 324, N, 0.0f, {U::oscillatorSettings, 7}},              // 138
    {"TUNE_OSC8", 325, 325, N, 0.5f, {U::oscillatorSettings, 7}},               // 139
    {"FREQ_OSC8", 326, 326, N, 0.5f, {U::oscillatorSettings, 7}},               // 140
    {"ACCORD_OSC8", 328, 328, N, 0.5f, {U::oscillatorSettings, 7}},             // 141
    {"AMOUNT_FM1_OSC8", 331, 331, N, 0.5f, {U::oscillatorFm, 7}},               // 142
    {"AMOUNT_FM2_OSC8", 332, 332, N, 0.5f, {U::oscillatorFm, 7}},               // 143
    {"AMOUNT_FM3_OSC8", 333, 333, N, 0.5f, {U::oscillatorFm, 7}},               // 144
    {"AMOUNT_FM4_OSC8", 334, 334, N, 0.5f, {U::oscillatorFm, 7}},               // 145
    {"AMOUNT_FM5_OSC8", 335, 335, N, 0.5f, {U::oscillatorFm, 7}},               // 146
    {"AMOUNT_PWM1_OSC8", 336, 336, N, 0.5f, {U::oscillatorPwm, 7}},             // 147
    {"AMOUNT_PWM2_OSC8", 337, 337, N, 0.5f, {U::oscillatorPwm, 7}},             // 148
    {"WIDTH_OSC9", 348, 348, N, 0.0f, {U::oscillatorSettings, 8}},              // 149
    {"TUNE_OSC9", 349, 349, N, 0.5f, {U::oscillatorSettings, 8}},               // 150
    {"FREQ_OSC9", 350, 350, N, 0.5f, {U::oscillatorSettings, 8}},               // 151
    {"ACCORD_OSC9", 352, 352, N, 0.5f, {U::oscillatorSettings, 8}},             // 152
    {"AMOUNT_FM1_OSC9", 355, 355, N, 0.5f, {U::oscillatorFm, 8}},               // 153
    {"AMOUNT_FM2_OSC9", 356, 356, N, 0.5f, {U::oscillatorFm, 8}},               // 154
    {"AMOUNT_FM3_OSC9", 357, 357, N, 0.5f, {U::oscillatorFm, 8}},               // 155
    {"AMOUNT_FM4_OSC9", 358, 358, N, 0.5f, {U::oscillatorFm, 8}},               // 156
    {"AMOUNT_FM5_OSC9", 359, 359, N, 0.5f, {U::oscillatorFm, 8}},               // 157
    {"AMOUNT_PWM1_OSC9", 360, 360, N, 0.5f, {U::oscillatorPwm, 8}},             // 158
    {"AMOUNT_PWM2_OSC9", 361, 361, N, 0.5f, {U::oscillatorPwm, 8}},             // 159
    {"PORTAMENTO", 373, 373, N, 0.0f, {U::glide}},                              // 160
    {"ROUTAGE_PAN_VCA1", 377, 377, N, 0.5f, {U::busGains}},                     // 161
    {"ROUTAGE_PAN_VCA2", 378, 378, N, 0.5f, {U::busGains}},                     // 162
    {"RES_GAIN_BANDE1", 379, 379, N, 0.5f, {U::filterBank}},                    // 163
    {"RES_GAIN_BANDE2", 380, 380, N, 0.5f, {U::filterBank}},                    // 164
    {"RES_GAIN_BANDE3", 381, 381, N, 0.5f, {U::filterBank}},                    // 165
    {"RES_GAIN_BANDE4", 382, 382, N, 0.5f, {U::filterBank}},                    // 166
    {"RES_GAIN_BANDE5", 383, 383, N, 0.5f, {U::filterBank}},                    // 167
    {"RES_GAIN_BANDE6", 384, 384, N, 0.5f, {U::filterBank}},                    // 168
    {"RES_GAIN_BANDE7", 385, 385, N, 0.5f, {U::filterBank}},                    // 169
    {"RES_GAIN_BANDE8", 386, 386, N, 0.5f, {U::filterBank}},                    // 170
    {"RES_GAIN_BANDE9", 387, 387, N, 0.5f, {U::filterBank}},                    // 171
    {"RES_GAIN_BANDE10", 388, 388, N, 0.5f, {U::filterBank}},                   // 172
    {"RES_GAIN_BANDE11", 389, 389, N, 0.5f, {U::filterBank}},                   // 173
    {"RES_GAIN_BANDE12", 390, 390, N, 0.5f, {U::filterBank}},                   // 174
    {"RES_GAIN_BANDE13", 391, 391, N, 0.5f, {U::filterBank}},                   // 175
    {"RES_GAIN_BANDE14", 392, 392, N, 0.5f, {U::filterBank}},                   // 176
    {"RES_QUAL_BANDE2", 394, 394, N, 0.5f, {U::filterBank}},                    // 177
    {"RES_QUAL_BANDE3", 395, 395, N, 0.5f, {U::filterBank}},                    // 178
    {"RES_QUAL_BANDE4", 396, 396, N, 0.5f, {U::filterBank}},                    // 179
    {"RES_QUAL_BANDE5", 397, 397, N, 0.5f, {U::filterBank}},                    // 180
    {"RES_QUAL_BANDE6", 398, 398, N, 0.5f, {U::filterBank}},                    // 181
    {"RES_QUAL_BANDE7", 399, 399, N, 0.5f, {U::filterBank}},                    // 182
    {"RES_QUAL_BANDE8", 400, 400, N, 0.5f, {U::filterBank}},                    // 183
    {"RES_QUAL_BANDE9", 401, 401, N, 0.5f, {U::filterBank}},                    // 184
    {"RES_QUAL_BANDE10", 402, 402, N, 0.5f, {U::filterBank}},                   // 185
    {"RES_QUAL_BANDE11", 403, 403, N, 0.5f, {U::filterBank}},                   // 186
    {"RES_QUAL_BANDE12", 404, 404, N, 0.5f, {U::filterBank}},                   // 187
    {"RES_QUAL_BANDE13", 405, 405, N, 0.5f, {U::filterBank}},                   // 188
    {"RES_VOLUME", 407, 407, N, 0.5f, {U::filterBankVolume}},                   // 189
    {"GAIN1_SUPERMIXE", 439, 439, N, 0.0f, {U::mixerChannel, 0}},               // 190
    {"GAIN2_SUPERMIXE", 440, 440, N, 0.0f, {U::mixerChannel, 1}},               // 191
    {"GAIN3_SUPERMIXE", 441, 441, N, 0.0f, {U::mixerChannel, 2}},               // 192
    {"GAIN4_SUPERMIXE", 442, 442, N, 0.0f, {U::mixerChannel, 3}},               // 193
    {"GAIN5_SUPERMIXE", 443, 443, N, 0.0f, {U::mixerChannel, 4}},               // 194
    {"GAIN6_SUPERMIXE", 444, 444, N, 0.0f, {U::mixerChannel, 5}},               // 195
    {"GAIN7_SUPERMIXE", 445, 445, N, 0.0f, {U::mixerChannel, 6}},               // 196
    {"GAIN8_SUPERMIXE", 446, 446, N, 0.0f, {U::mixerChannel, 7}},               // 197
    {"GAIN9_SUPERMIXE", 447, 447, N, 0.0f, {U::mixerChannel, 8}},               // 198
    {"GAIN10_SUPERMIXE", 448, 448, N, 0.0f, {U::mixerChannel, 9}},              // 199
    {"GAIN11_SUPERMIXE", 449, 449, N, 0.0f, {U::mixerChannel, 10}},             // 200
    {"GAIN12_SUPERMIXE", 450, 450, N, 0.0f, {U::mixerChannel, 11}},             // 201
    {"GAIN13_SUPERMIXE", 451, 451, N, 0.0f, {U::mixerChannel, 12}},             // 202
    {"GAIN14_SUPERMIXE", 452, 452, N, 0.0f, {U::mixerChannel, 13}},             // 203
    {"GAIN15_SUPERMIXE", 453, 453, N, 0.0f, {U::mixerChannel, 14}},             // 204
    {"GAIN16_SUPERMIXE", 454, 454, N, 0.0f, {U::mixerChannel, 15}},             // 205
    {"GAIN_AM1_SUPERMIXE", 455, 455, N, 0.5f, {U::mixerChannel, 0}},            // 206
    {"GAIN_AM2_SUPERMIXE", 456, 456, N, 0.5f, {U::mixerChannel, 1}},            // 207
    {"GAIN_AM3_SUPERMIXE", 457, 457, N, 0.5f, {U::mixerChannel, 2}},            // 208
    {"GAIN_AM4_SUPERMIXE", 458, 458, N, 0.5f, {U::mixerChannel, 3}},            // 209
    {"GAIN_AM5_SUPERMIXE", 459, 459, N, 0.5f, {U::mixerChannel, 4}},            // 210
    {"GAIN_AM6_SUPERMIXE", 460, 460, N, 0.5f, {U::mixerChannel, 5}},            // 211
    {"GAIN_AM7_SUPERMIXE", 461, 461, N, 0.5f, {U::mixerChannel, 6}},            // 212
    {"GAIN_AM8_SUPERMIXE", 462, 462, N, 0.5f, {U::mixerChannel, 7}},            // 213
    {"GAIN_AM9_SUPERMIXE", 463, 463, N, 0.5f, {U::mixerChannel, 8}},            // 214
    {"GAIN_AM10_SUPERMIXE", 464, 464, N, 0.5f, {U::mixerChannel, 9}},           // 215
    {"GAIN_AM11_SUPERMIXE", 465, 465, N, 0.5f, {U::mixerChannel, 10}},          // 216
    {"GAIN_AM12_SUPERMIXE", 466, 466, N, 0.5f, {U::mixerChannel, 11}},          // 217
    {"GAIN_AM13_SUPERMIXE", 467, 467, N, 0.5f, {U::mixerChannel, 12}},          // 218
    {"GAIN_AM14_SUPERMIXE", 468, 468, N, 0.5f, {U::mixerChannel, 13}},          // 219
    {"GAIN_AM15_SUPERMIXE", 469, 469, N, 0.5f, {U::mixerChannel, 14}},          // 220
    {"GAIN_AM16_SUPERMIXE", 470, 470, N, 0.5f, {U::mixerChannel, 15}},          // 221
    {"FREQ_NOISE_PASSE_HAUT", 570, 570, N, 0.0f, {U::noise}},                   // 222
    {"FREQ_NOISE_PASSE_BAS", 569, 569, N, 0.0f, {U::noise}},                    // 223
    {"RATE_LFO1", 571, 571, N, 0.1f, {U::lfo, 0}},                              // 224
    {"WIDTH_LFO1", 573, 573, N, 0.0f, {U::lfo, 0}},                             // 225
    {"DELAI_LFO1", 574, 574, N, 0.0f, {U::lfo, 0}},                             // 226
    {"FADE_LFO1", 575, 575, N, 0.0f, {U::lfo, 0}},                              // 227
    {"AMOUNT_FM_LFO1", 577, 577, N, 0.5f, {U::lfo, 0}},                         // 228
    {"AMOUNT_PWM_LFO1", 578, 578, N, 0.5f, {U::lfo, 0}},                        // 229
    {"RATE_LFO2", 581, 581, N, 0.1f, {U::lfo, 1}},                              // 230
    {"WIDTH_LFO2", 583, 583, N, 0.0f, {U::lfo, 1}},                             // 231
    {"DELAI_LFO2", 584, 584, N, 0.0f, {U::lfo, 1}},                             // 232
    {"FADE_LFO2", 585, 585, N, 0.0f, {U::lfo, 1}},                              // 233
    {"AMOUNT_FM_LFO2", 587, 587, N, 0.5f, {U::lfo, 1}},                         // 234
    {"AMOUNT_PWM_LFO2", 588, 588, N, 0.5f, {U::lfo, 1}},                        // 235
    {"RATE_LFO_SEQUENCEUR", 594, 594, N, 0.001f, {U::sequencerSettings}},       // 236
    {"LISSAGE1_SEQUENCEUR", 597, 597, N, 0.0f, {U::sequencerSettings}},         // 237
    {"LISSAGE2_SEQUENCEUR", 598, 598, N, 0.0f, {U::sequencerSettings}},         // 238
    {"LISSAGE3_SEQUENCEUR", 599, 599, N, 0.0f, {U::sequencerSettings}},         // 239
    {"LISSAGE4_SEQUENCEUR", 600, 600, N, 0.0f, {U::sequencerSettings}},         // 240
    {"TEMPS_SUSTAIN_SEQUENCEUR", 602, 602, N, 0.1f, {U::sequencerSettings}},    // 241
    {"AMOUNT_FM_LFO_SEQUENCEUR", 591, 591, N, 0.5f, {U::sequencerSettings}},    // 242
    {nullptr, 702, -1, N, none, {U::followerScales}},                           // 243
    {nullptr, 703, -1, N, none, {U::wheel}},                                    // 244
    {"PAD1_X", 704, 704, N, 0.5f, {U::pads}},                                   // 245
    {"PAD1_Y", 705, 705, N, 0.5f, {U::pads}},                                   // 246
    {"PAD2_X", 706, 706, N, 0.5f, {U::pads}},                                   // 247
    {"PAD2_Y", 707, 707, N, 0.5f, {U::pads}},                                   // 248
    {"SORTIE1_PAS1_SEQUENCEUR", 609, 609, N, 0.0f, {U::sequencerStep, 0}},      // 249
    {"SORTIE2_PAS1_SEQUENCEUR", 610, 610, N, 0.0f, {U::sequencerStep, 0}},      // 250
    {"SORTIE3_PAS1_SEQUENCEUR", 611, 611, N, 0.0f, {U::sequencerStep, 0}},      // 251
    {"SORTIE1_PAS2_SEQUENCEUR", 618, 618, N, 0.0f, {U::sequencerStep, 1}},      // 252
    {"SORTIE2_PAS2_SEQUENCEUR", 619, 619, N, 0.0f, {U::sequencerStep, 1}},      // 253
    {"SORTIE3_PAS2_SEQUENCEUR", 620, 620, N, 0.0f, {U::sequencerStep, 1}},      // 254
    {"SORTIE1_PAS3_SEQUENCEUR", 627, 627, N, 0.0f, {U::sequencerStep, 2}},      // 255
    {"SORTIE2_PAS3_SEQUENCEUR", 628, 628, N, 0.0f, {U::sequencerStep, 2}},      // 256
    {"SORTIE3_PAS3_SEQUENCEUR", 629, 629, N, 0.0f, {U::sequencerStep, 2}},      // 257
    {"SORTIE1_PAS4_SEQUENCEUR", 636, 636, N, 0.0f, {U::sequencerStep, 3}},      // 258
    {"SORTIE2_PAS4_SEQUENCEUR", 637, 637, N, 0.0f, {U::sequencerStep, 3}},      // 259
    {"SORTIE3_PAS4_SEQUENCEUR", 638, 638, N, 0.0f, {U::sequencerStep, 3}},      // 260
    {"SORTIE1_PAS5_SEQUENCEUR", 645, 645, N, 0.0f, {U::sequencerStep, 4}},      // 261
    {"SORTIE2_PAS5_SEQUENCEUR", 646, 646, N, 0.0f, {U::sequencerStep, 4}},      // 262
    {"SORTIE3_PAS5_SEQUENCEUR", 647, 647, N, 0.0f, {U::sequencerStep, 4}},      // 263
    {"SORTIE1_PAS6_SEQUENCEUR", 654, 654, N, 0.0f, {U::sequencerStep, 5}},      // 264
    {"SORTIE2_PAS6_SEQUENCEUR", 655, 655, N, 0.0f, {U::sequencerStep, 5}},      // 265
    {"SORTIE3_PAS6_SEQUENCEUR", 656, 656, N, 0.0f, {U::sequencerStep, 5}},      // 266
    {"SORTIE1_PAS7_SEQUENCEUR", 663, 663, N, 0.0f, {U::sequencerStep, 6}},      // 267
    {"SORTIE2_PAS7_SEQUENCEUR", 664, 664, N, 0.0f, {U::sequencerStep, 6}},      // 268
    {"SORTIE3_PAS7_SEQUENCEUR", 665, 665, N, 0.0f, {U::sequencerStep, 6}},      // 269
    {"SORTIE1_PAS8_SEQUENCEUR", 672, 672, N, 0.0f, {U::sequencerStep, 7}},      // 270
    {"SORTIE2_PAS8_SEQUENCEUR", 673, 673, N, 0.0f, {U::sequencerStep, 7}},      // 271
    {"SORTIE3_PAS8_SEQUENCEUR", 674, 674, N, 0.0f, {U::sequencerStep, 7}},      // 272
    {"DELAI_FREQ0", 410, 410, N, 0.5f, {U::delay}},                             // 273
    {"DELAI_FREQ1", 411, 411, N, 0.5f, {U::delay}},                             // 274
    {"DELAI_LEVEL0", 412, 412, N, 0.5f, {U::delay}},                            // 275
    {"DELAI_LEVEL1", 413, 413, N, 0.5f, {U::delay}},                            // 276
    {"DELAI_CROSS0", 414, 414, N, 0.5f, {U::delay}},                            // 277
    {"DELAI_CROSS1", 415, 415, N, 0.5f, {U::delay}},                            // 278
    {"DELAI_DRY", 420, 420, N, 0.5f, {U::delay}},                               // 279
    {"DELAI_WET", 419, 419, N, 0.5f, {U::delay}},                               // 280
    {"CHORUS_PROF", 430, 430, N, 0.5f, {U::chorus}},                            // 281
    {"CHORUS_DELAI", 431, 431, N, 0.5f, {U::chorus}},                           // 282
    {"CHORUS_RATE", 432, 432, N, 0.5f, {U::chorus}},                            // 283
    {"CHORUS_STEREO_RATE", 433, 433, N, 0.5f, {U::chorus}},                     // 284
    {"CHORUS_STEREO_PROF", 434, 434, N, 0.5f, {U::chorus}},                     // 285
    {"CHORUS_DRY", 436, 435, N, 0.5f, {U::chorusSwitches}},                     // 286
    {"CHORUS_WET", 435, 436, N, 0.5f, {U::chorus}},                             // 287
    {"PHASER_SWEEP", 425, 425, N, 0.5f, {U::phaser}},                           // 288
    {"PHASER_RES", 424, 424, N, 0.5f, {U::phaser}},                             // 289
    {"PHASER_RATE", 423, 423, N, 0.5f, {U::phaser}},                            // 290
    {"PHASER_WET", 426, 426, N, 0.5f, {U::phaser}},                             // 291
    {"PHASER_AMOUNT", 427, 427, N, 0.5f, {U::phaser}},                          // 292
    {"PHASER_STEREO_PROF", 428, 428, N, 0.5f, {U::phaser}},                     // 293
    {"SUIVEUR1_TEMPS", 711, 711, N, 0.5f, {U::follower, 0}},                    // 294
    {"SUIVEUR1_SEUIL", 712, 712, N, 0.5f, {U::follower, 0}},                    // 295
    {"SUIVEUR2_TEMPS", 714, 714, N, 0.5f, {U::follower, 1}},                    // 296
    {"SUIVEUR2_SEUIL", 715, 715, N, 0.5f, {U::follower, 1}},                    // 297
    {"SUIVEUR3_TEMPS", 717, 717, N, 0.5f, {U::follower, 2}},                    // 298
    {"SUIVEUR3_SEUIL", 718, 718, N, 0.5f, {U::follower, 2}},                    // 299
    {"SUIVEUR4_TEMPS", 720, 720, N, 0.5f, {U::follower, 3}},                    // 300
    {"SUIVEUR4_SEUIL", 721, 721, N, 0.5f, {U::follower, 3}},                    // 301
    {"SAMPLE1_RATE", 731, 731, N, 0.5f, {U::sampleHold, 0}},                    // 302
    {"SAMPLE1_GLIDE", 732, 732, N, 0.5f, {U::sampleHold, 0}},                   // 303
    {"SAMPLE2_RATE", 737, 737, N, 0.5f, {U::sampleHold, 1}},                    // 304
    {"SAMPLE2_GLIDE", 738, 738, N, 0.5f, {U::sampleHold, 1}},                   // 305
    {"RINGMOD_FREQ", 744, 744, N, 0.5f, {U::ringModulator}},                    // 306
    {"RINGMOD_DEPTH", 745, 745, N, 0.5f, {U::ringModulator}},                   // 307
    {"RINGMOD_FM_AMOUNT", 746, 746, N, 0.0f, {U::ringModulator}},               // 308
    {"RINGMOD_DEPTH_AMOUNT", 747, 747, N, 0.0f, {U::ringModulator}},            // 309
    {"BODSHIFT_FREQ", 752, 752, N, 0.5f, {U::frequencyShifter}},                // 310
    {"BODSHIFT_DEPTH", 753, 753, N, 0.5f, {U::frequencyShifter}},               // 311
    {"BODSHIFT_FM_AMOUNT1", 755, 755, N, 0.5f, {U::frequencyShifter}},          // 312
    {"BODSHIFT_FM_AMOUNT2", 756, 756, N, 0.5f, {U::frequencyShifter}},          // 313
    {"BODSHIFT_FM_AMOUNT3", 757, 757, N, 0.5f, {U::frequencyShifter}},          // 314
    {"DETUNE_VOIES", 762, 762, N, 0.2f, {U::detune}},                           // 315
    {"FORMANT_VOYELLE", 775, 775, N, 0.0f, {U::vowel}},                         // 316
    {"FORMANT_VM_AMOUNT", 777, 777, N, 0.5f, {U::vowel}},                       // 317
    {"FORMANT1_FREQ", 778, 778, N, 0.5f, {U::vowelFormant, 0}},                 // 318
    {"FORMANT1_GAIN", 779, 779, N, 0.5f, {U::vowelFormant, 0}},                 // 319
    {"FORMANT1_RES", 780, 780, N, 0.5f, {U::vowelFormant, 0}},                  // 320
    {"FORMANT2_FREQ", 781, 781, N, 0.5f, {U::vowelFormant, 1}},                 // 321
    {"FORMANT2_GAIN", 782, 782, N, 0.5f, {U::vowelFormant, 1}},                 // 322
    {"FORMANT2_RES", 783, 783, N, 0.5f, {U::vowelFormant, 1}},                  // 323
    {"FORMANT3_FREQ", 784, 784, N, 0.5f, {U::vowelFormant, 2}},                 // 324
    {"FORMANT3_GAIN", 785, 785, N, 0.5f, {U::vowelFormant, 2}},                 // 325
    {"FORMANT3_RES", 786, 786, N, 0.5f, {U::vowelFormant, 2}},                  // 326
    {"FORMANT4_FREQ", 787, 787, N, 0.5f, {U::vowelFormant, 3}},                 // 327
    {"FORMANT4_GAIN", 788, 788, N, 0.5f, {U::vowelFormant, 3}},                 // 328
    {"FORMANT4_RES", 789, 789, N, 0.5f, {U::vowelFormant, 3}},                  // 329
    {"FORMANT1_FM_AMOUNT", 790, 790, N, 0.5f, {U::vowelFormant, 0}},            // 330
    {"FORMANT1_GM_AMOUNT", 791, 791, N, 0.5f, {U::vowelFormant, 0}},            // 331
    {"FORMANT1_RM_AMOUNT", 792, 792, N, 0.5f, {U::vowelFormant, 0}},            // 332
    {"FORMANT2_FM_AMOUNT", 793, 793, N, 0.5f, {U::vowelFormant, 1}},            // 333
    {"FORMANT2_GM_AMOUNT", 794, 794, N, 0.5f, {U::vowelFormant, 1}},            // 334
    {"FORMANT2_RM_AMOUNT", 795, 795, N, 0.5f, {U::vowelFormant, 1}},            // 335
    {"FORMANT3_FM_AMOUNT", 796, 796, N, 0.5f, {U::vowelFormant, 2}},            // 336
    {"FORMANT3_GM_AMOUNT", 797, 797, N, 0.5f, {U::vowelFormant, 2}},            // 337
    {"FORMANT3_RM_AMOUNT", 798, 798, N, 0.5f, {U::vowelFormant, 2}},            // 338
    {"FORMANT4_FM_AMOUNT", 799, 799, N, 0.5f, {U::vowelFormant, 3}},            // 339
    {"FORMANT4_GM_AMOUNT", 800, 800, N, 0.5f, {U::vowelFormant, 3}},            // 340
    {"FORMANT4_RM_AMOUNT", 801, 801, N, 0.5f, {U::vowelFormant, 3}},            // 341
    {"VOLUME_GENERAL", 816, 816, N, 0.8f, {U::master}},                         // 342
    {"TUNE_GENERAL", 817, 817, N, 0.5f, {U::master}},                           // 343
    {"COARSE_BENDER_OSC", 374, 374, N, 0.0f, {U::followerBases}},               // 344
    {"COARSE_BENDER_FILTRE", 375, 375, N, 0.1f, {U::followerBases}},            // 345
    {"CHORUS_VCA1", 437, 437, N, 0.5f, {U::chorusSwitches}},                    // 346
    {"CHORUS_VCA2", 438, 438, N, 0.5f, {U::chorusSwitches}},                    // 347
    {"CHORUS_TYPE", 429, 429, N, 0.5f, {U::chorus}},                            // 348
    {"PHASER_TYPE", 422, 422, N, 0.0f, {U::phaser}},                            // 349
    {"DELAI_VCA1", 417, 417, N, 0.5f, {U::delay}},                              // 350
    {"DELAI_VCA2", 418, 418, N, 0.5f, {U::delay}},                              // 351
    {"RES_VCA1", 408, 408, N, 0.5f, {U::filterBank}},                           // 352
    {"RES_VCA2", 409, 409, N, 0.5f, {U::filterBank}},                           // 353
    {"CLIP_VCA1", 13, 13, N, 1.0f, {U::vcaLevel, 0}},                           // 354
    {"CLIP_VCA2", 26, 26, N, 1.0f, {U::vcaLevel, 1}},                           // 355
    {nullptr, 709, -1, N, none, {U::testTone}},                                 // 356
    {"PORTAMENTO_ON", 710, 710, N, 1.0f, {U::glide}},                           // 357
    {"ON_LFO_SEQUENCEUR", 595, -1, A, none, {U::sequencerStart, 0}},            // 358
    {"OFF_LFO_SEQUENCEUR", 596, -1, A, none, {U::sequencerStop, 1}},            // 359
    {"SUIVANT_PAS1_SEQUENCEUR", 613, 613, N, 0.0f, {U::sequencerStep, 0}},      // 360
    {"SUIVANT_PAS2_SEQUENCEUR", 622, 622, N, 0.0f, {U::sequencerStep, 1}},      // 361
    {"SUIVANT_PAS3_SEQUENCEUR", 631, 631, N, 0.0f, {U::sequencerStep, 2}},      // 362
    {"SUIVANT_PAS4_SEQUENCEUR", 640, 640, N, 0.0f, {U::sequencerStep, 3}},      // 363
    {"SUIVANT_PAS5_SEQUENCEUR", 649, 649, N, 0.0f, {U::sequencerStep, 4}},      // 364
    {"SUIVANT_PAS6_SEQUENCEUR", 658, 658, N, 0.0f, {U::sequencerStep, 5}},      // 365
    {"SUIVANT_PAS7_SEQUENCEUR", 667, 667, N, 0.0f, {U::sequencerStep, 6}},      // 366
    {"SUIVANT_PAS8_SEQUENCEUR", 676, 676, N, 0.0f, {U::sequencerStep, 7}},      // 367
    {"SET_LIGNE1_SEQUENCEUR", 603, -1, A, none, {U::sequencerRow, 2, 0}},       // 368
    {"SET_LIGNE2_SEQUENCEUR", 604, -1, A, none, {U::sequencerRow, 3, 1}},       // 369
    {"SET_LIGNE3_SEQUENCEUR", 605, -1, A, none, {U::sequencerRow, 4, 2}},       // 370
    {"SET_PAS1_SEQUENCEUR", 616, -1, A, none, {U::sequencerStepAndRow, 5, 0}},  // 371
    {"SET_PAS2_SEQUENCEUR", 625, -1, A, none, {U::sequencerStepAndRow, 6, 1}},  // 372
    {"SET_PAS3_SEQUENCEUR", 634, -1, A, none, {U::sequencerStepAndRow, 7, 2}},  // 373
    {"SET_PAS4_SEQUENCEUR", 643, -1, A, none, {U::sequencerStepAndRow, 8, 3}},  // 374
    {"SET_PAS5_SEQUENCEUR", 652, -1, A, none, {U::sequencerStepAndRow, 9, 4}},  // 375
    {"SET_PAS6_SEQUENCEUR", 661, -1, A, none, {U::sequencerStepAndRow, 10, 5}}, // 376
    {"SET_PAS7_SEQUENCEUR", 670, -1, A, none, {U::sequencerStepAndRow, 11, 6}}, // 377
    {"SET_PAS8_SEQUENCEUR", 679, -1, A, none, {U::sequencerStepAndRow, 12, 7}}, // 378
    {"SAMPLE1_TRIGG", 733, 733, N, 0.5f, {U::sampleHold, 0}},                   // 379
    {"SAMPLE2_TRIGG", 739, 739, N, 0.5f, {U::sampleHold, 1}},                   // 380
    {"POLYPHONIE", 370, 370, N, 0.0f, {U::playMode}},                           // 381
    {"LEGATO", 371, 371, N, 0.0f, {U::glide}},                                  // 382
    {"RETRIGG", 372, 372, N, 1.0f, {U::glide}},                                 // 383
    {"DELAI_SYNC_TEMPO", 416, 416, N, 0.5f, {U::delay}},                        // 384
    {"SYNC_TEMPO_LFO1", 576, 576, N, 1.0f, {U::lfo, 0}},                        // 385
    {"SYNC_TEMPO_LFO2", 586, 586, N, 1.0f, {U::lfo, 1}},                        // 386
    {"PROGRESSION_SEQUENCEUR", 592, 592, N, 0.0f, {U::sequencerSettings}},      // 387
    {"SYNC_TEMPO_SEQUENCEUR", 593, 593, N, 1.0f, {U::sequencerSettings}},       // 388
    {"BODSHIFT_RANGE", 754, 754, N, 0.5f, {U::frequencyShifter}},               // 389
    {"RINGMOD_SURECH", 743, 743, N, 0.0f, {U::ringModulator}},                  // 390
    {"TRANCHE2U_1", 763, 763, N, 0.0f, {U::none}},                              // 391
    {"TRANCHE2U_2", 764, 764, N, 1.0f, {U::none}},                              // 392
    {"TRANCHE2U_3", 765, 765, N, 2.0f, {U::none}},                              // 393
    {"TRANCHE2U_4", 766, 766, N, 3.0f, {U::none}},                              // 394
    {"TRANCHE1U_1", 767, 767, N, 0.0f, {U::none}},                              // 395
    {"TRANCHE1U_2", 768, 768, N, 1.0f, {U::none}},                              // 396
    {"TRANCHE1U_3", 769, 769, N, 2.0f, {U::none}},                              // 397
    {"TRANCHE1U_4", 770, 770, N, 3.0f, {U::none}},                              // 398
    {"TRANCHE1U_5", 771, 771, N, 6.0f, {U::none}},                              // 399
    {"TRANCHE1U_6", 772, 772, N, 4.0f, {U::none}},                              // 400
    {"TRANCHE1U_7", 773, 773, N, 5.0f, {U::none}},                              // 401
    {"TRANCHE1U_8", 774, 774, N, 7.0f, {U::none}},                              // 402
    {"CHORUS_PHASER_SELECT", 421, 421, N, 0.0f, {U::effectSelector}},           // 403
    {"BOUCLAGE_VCA1", 7, 7, N, 1.0f, {U::vcaEnvelope, 0}},                      // 404
    {"RETRIGG_VCA1", 8, 8, N, 0.0f, {U::vcaEnvelope, 0}},                       // 405
    {"BOUCLAGE_VCA2", 20, 20, N, 1.0f, {U::vcaEnvelope, 1}},                    // 406
    {"RETRIGG_VCA2", 21, 21, N, 0.0f, {U::vcaEnvelope, 1}},                     // 407
    {"TEMPS_SLOP_AUX1", 28, 28, N, 0.0f, {U::auxEnvelope, 0}},                  // 408
    {"NIVEAU_SLOP_AUX1", 31, 31, N, 0.0f, {U::auxEnvelope, 0}},                 // 409
    {"BOUCLAGE_AUX1", 33, 33, N, 1.0f, {U::auxEnvelope, 0}},                    // 410
    {"RETRIGG_AUX1", 34, 34, N, 0.0f, {U::auxEnvelope, 0}},                     // 411
    {"TEMPS_SLOP_AUX2", 36, 36, N, 0.0f, {U::auxEnvelope, 1}},                  // 412
    {"NIVEAU_SLOP_AUX2", 39, 39, N, 0.0f, {U::auxEnvelope, 1}},                 // 413
    {"BOUCLAGE_AUX2", 41, 41, N, 1.0f, {U::auxEnvelope, 1}},                    // 414
    {"RETRIGG_AUX2", 42, 42, N, 0.0f, {U::auxEnvelope, 1}},                     // 415
    {"TEMPS_SLOP_AUX3", 44, 44, N, 0.0f, {U::auxEnvelope, 2}},                  // 416
    {"NIVEAU_SLOP_AUX3", 47, 47, N, 0.0f, {U::auxEnvelope, 2}},                 // 417
    {"BOUCLAGE_AUX3", 49, 49, N, 1.0f, {U::auxEnvelope, 2}},                    // 418
    {"RETRIGG_AUX3", 50, 50, N, 0.0f, {U::auxEnvelope, 2}},                     // 419
    {"TEMPS_SLOP_AUX4", 52, 52, N, 0.0f, {U::auxEnvelope, 3}},                  // 420
    {"NIVEAU_SLOP_AUX4", 55, 55, N, 0.0f, {U::auxEnvelope, 3}},                 // 421
    {"BOUCLAGE_AUX4", 57, 57, N, 1.0f, {U::auxEnvelope, 3}},                    // 422
    {"RETRIGG_AUX4", 58, 58, N, 0.0f, {U::auxEnvelope, 3}},                     // 423
    {"TEMPS_SLOP_AUX5", 60, 60, N, 0.0f, {U::auxEnvelope, 4}},                  // 424
    {"NIVEAU_SLOP_AUX5", 63, 63, N, 0.0f, {U::auxEnvelope, 4}},                 // 425
    {"BOUCLAGE_AUX5", 65, 65, N, 1.0f, {U::auxEnvelope, 4}},                    // 426
    {"RETRIGG_AUX5", 66, 66, N, 0.0f, {U::auxEnvelope, 4}},                     // 427
    {"TEMPS_SLOP_AUX6", 68, 68, N, 0.0f, {U::auxEnvelope, 5}},                  // 428
    {"NIVEAU_SLOP_AUX6", 71, 71, N, 0.0f, {U::auxEnvelope, 5}},                 // 429
    {"BOUCLAGE_AUX6", 73, 73, N, 1.0f, {U::auxEnvelope, 5}},                    // 430
    {"RETRIGG_AUX6", 74, 74, N, 0.0f, {U::auxEnvelope, 5}},                     // 431
    {"TYPE_FILTRE1", 77, 77, N, 0.0f, {U::filterSettings, 0}},                  // 432
    {"SELECT_FILTRE1", 78, 78, N, 0.0f, {U::filterSettings, 0}},                // 433
    {"CHOIX_KEYB_FILTRE1", 80, 80, N, 0.0f, {U::filterSettings, 0}},            // 434
    {"CHOIX_SEQ_FILTRE1", 81, 81, N, 0.0f, {U::filterSequencer, 0}},            // 435
    {nullptr, 85, -1, N, none, {U::filterModulation, 0}},                       // 436
    {"TYPE_FILTRE2", 94, 94, N, 0.0f, {U::filterSettings, 1}},                  // 437
    {"SELECT_FILTRE2", 95, 95, N, 0.0f, {U::filterSettings, 1}},                // 438
    {"CHOIX_KEYB_FILTRE2", 97, 97, N, 0.0f, {U::filterSettings, 1}},            // 439
    {"CHOIX_SEQ_FILTRE2", 98, 98, N, 0.0f, {U::filterSequencer, 1}},            // 440
    {nullptr, 102, -1, N, none, {U::filterModulation, 1}},                      // 441
    {"TYPE_FILTRE3", 111, 111, N, 0.0f, {U::filterSettings, 2}},                // 442
    {"SELECT_FILTRE3", 112, 112, N, 0.0f, {U::filterSettings, 2}},              // 443
    {"CHOIX_KEYB_FILTRE3", 114, 114, N, 0.0f, {U::filterSettings, 2}},          // 444
    {"CHOIX_SEQ_FILTRE3", 115, 115, N, 0.0f, {U::filterSequencer, 2}},          // 445
    {nullptr, 119, -1, N, none, {U::filterModulation, 2}},                      // 446
    {"CHOIX_FILTRE1", 558, 558, N, 0.0f, {U::none}},                            // 447
    {"CHOIX_FILTRE2", 559, 559, N, 0.0f, {U::none}},                            // 448
    {"CHOIX_FILTRE3", 560, 560, N, 0.0f, {U::none}},                            // 449
    {"SEUIL_SUIVIT1", 126, 126, N, 0.5f, {U::keyFollower, 0}},                  // 450
    {"PENTE_SUIVIT1", 128, 128, N, 0.5f, {U::keyFollower, 0}},                  // 451
    {"PIVOT_SUIVIT1", 127, 127, N, 0.5f, {U::keyFollower, 0}},                  // 452
    {"SEUIL_INF_TRIG1", 129, 129, N, 0.5f, {U::keyFollower, 0}},                // 453
    {"SEUIL_SUP_TRIG1", 130, 130, N, 0.5f, {U::keyFollower, 0}},                // 454
    {"PORTAMENTO_SUIVIT1", 131, 131, N, 0.0f, {U::keyFollower, 0}},             // 455
    {"PITCH_BEND_SUIVIT1", 132, 132, N, 0.0f, {U::keyFollower, 0}},             // 456
    {"SEUIL_SUIVIT2", 133, 133, N, 0.5f, {U::keyFollower, 1}},                  // 457
    {"PENTE_SUIVIT2", 135, 135, N, 0.5f, {U::keyFollower, 1}},                  // 458
    {"PIVOT_SUIVIT2", 134, 134, N, 0.5f, {U::keyFollower, 1}},                  // 459
    {"SEUIL_INF_TRIG2", 136, 136, N, 0.5f, {U::keyFollower, 1}},                // 460
    {"SEUIL_SUP_TRIG2", 137, 137, N, 0.5f, {U::keyFollower, 1}},                // 461
    {"PORTAMENTO_SUIVIT2", 138, 138, N, 0.0f, {U::keyFollower, 1}},             // 462
    {"PITCH_BEND_SUIVIT2", 139, 139, N, 0.0f, {U::keyFollower, 1}},             // 463
    {"SEUIL_SUIVIT3", 140, 140, N, 0.5f, {U::keyFollower, 2}},                  // 464
    {"PENTE_SUIVIT3", 142, 142, N, 0.5f, {U::keyFollower, 2}},                  // 465
    {"PIVOT_SUIVIT3", 141, 141, N, 0.5f, {U::keyFollower, 2}},                  // 466
    {"SEUIL_INF_TRIG3", 143, 143, N, 0.5f, {U::keyFollower, 2}},                // 467
    {"SEUIL_SUP_TRIG3", 144, 144, N, 0.5f, {U::keyFollower, 2}},                // 468
    {"PORTAMENTO_SUIVIT3", 145, 145, N, 0.0f, {U::keyFollower, 2}},             // 469
    {"PITCH_BEND_SUIVIT3", 146, 146, N, 0.0f, {U::keyFollower, 2}},             // 470
    {"SEUIL_SUIVIT4", 147, 147, N, 0.5f, {U::keyFollower, 3}},                  // 471
    {"PENTE_SUIVIT4", 149, 149, N, 0.5f, {U::keyFollower, 3}},                  // 472
    {"PIVOT_SUIVIT4", 148, 148, N, 0.5f, {U::keyFollower, 3}},                  // 473
    {"SEUIL_INF_TRIG4", 150, 150, N, 0.5f, {U::keyFollower, 3}},                // 474
    {"SEUIL_SUP_TRIG4", 151, 151, N, 0.5f, {U::keyFollower, 3}},                // 475
    {"PORTAMENTO_SUIVIT4", 152, 152, N, 0.0f, {U::keyFollower, 3}},             // 476
    {"PITCH_BEND_SUIVIT4", 153, 153, N, 0.0f, {U::keyFollower, 3}},             // 477
    {"CHOIX_KEYB_OSC1", 154, 154, N, 0.5f, {U::oscillatorSettings, 0}},         // 478
    {"CHOIX_SEQ_OSC1", 155, 155, N, 0.0f, {U::oscillatorSequencer, 0}},         // 479
    {"RANGE_OSC1", 159, 159, N, 0.5f, {U::oscillatorSettings, 0}},              // 480
    {"RANGE_ACCORD_OSC1", 161, 161, N, 0.51f, {U::oscillatorSettings, 0}},      // 481
    {"SYNC_ON_OSC1", 162, 162, N, 1.0f, {U::oscillatorSettings, 0}},            // 482
    {"CHOIX_KEYB_OSC2", 178, 178, N, 0.5f, {U::oscillatorSettings, 1}},         // 483
    {"CHOIX_SEQ_OSC2", 179, 179, N, 0.0f, {U::oscillatorSequencer, 1}},         // 484
    {"RANGE_OSC2", 183, 183, N, 0.5f, {U::oscillatorSettings, 1}},              // 485
    {"RANGE_ACCORD_OSC2", 185, 185, N, 0.51f, {U::oscillatorSettings, 1}},      // 486
    {"SYNC_ON_OSC2", 186, 186, N, 1.0f, {U::oscillatorSettings, 1}},            // 487
    {"CHOIX_KEYB_OSC3", 202, 202, N, 0.5f, {U::oscillatorSettings, 2}},         // 488
    {"CHOIX_SEQ_OSC3", 203, 203, N, 0.0f, {U::oscillatorSequencer, 2}},         // 489
    {"RANGE_OSC3", 207, 207, N, 0.5f, {U::oscillatorSettings, 2}},              // 490
    {"RANGE_ACCORD_OSC3", 209, 209, N, 0.51f, {U::oscillatorSettings, 2}},      // 491
    {"SYNC_ON_OSC3", 210, 210, N, 1.0f, {U::oscillatorSettings, 2}},            // 492
    {"CHOIX_KEYB_OSC4", 226, 226, N, 0.5f, {U::oscillatorSettings, 3}},         // 493
    {"CHOIX_SEQ_OSC4", 227, 227, N, 0.0f, {U::oscillatorSequencer, 3}},         // 494
    {"RANGE_OSC4", 231, 231, N, 0.5f, {U::oscillatorSettings, 3}},              // 495
    {"RANGE_ACCORD_OSC4", 233, 233, N, 0.51f, {U::oscillatorSettings, 3}},      // 496
    {"SYNC_ON_OSC4", 234, 234, N, 1.0f, {U::oscillatorSettings, 3}},            // 497
    {"CHOIX_KEYB_OSC5", 250, 250, N, 0.5f, {U::oscillatorSettings, 4}},         // 498
    {"CHOIX_SEQ_OSC5", 251, 251, N, 0.0f, {U::oscillatorSequencer, 4}},         // 499
    {"RANGE_OSC5", 255, 255, N, 0.5f, {U::oscillatorSettings, 4}},              // 500
    {"RANGE_ACCORD_OSC5", 257, 257, N, 0.51f, {U::oscillatorSettings, 4}},      // 501
    {"SYNC_ON_OSC5", 258, 258, N, 1.0f, {U::oscillatorSettings, 4}},            // 502
    {"CHOIX_KEYB_OSC6", 274, 274, N, 0.5f, {U::oscillatorSettings, 5}},         // 503
    {"CHOIX_SEQ_OSC6", 275, 275, N, 0.0f, {U::oscillatorSequencer, 5}},         // 504
    {"RANGE_OSC6", 279, 279, N, 0.5f, {U::oscillatorSettings, 5}},              // 505
    {"RANGE_ACCORD_OSC6", 281, 281, N, 0.51f, {U::oscillatorSettings, 5}},      // 506
    {"SYNC_ON_OSC6", 282, 282, N, 1.0f, {U::oscillatorSettings, 5}},            // 507
    {"CHOIX_KEYB_OSC7", 298, 298, N, 0.5f, {U::oscillatorSettings, 6}},         // 508
    {"CHOIX_SEQ_OSC7", 299, 299, N, 0.0f, {U::oscillatorSequencer, 6}},         // 509
    {"RANGE_OSC7", 303, 303, N, 0.5f, {U::oscillatorSettings, 6}},              // 510
    {"RANGE_ACCORD_OSC7", 305, 305, N, 0.51f, {U::oscillatorSettings, 6}},      // 511
    {"SYNC_ON_OSC7", 306, 306, N, 1.0f, {U::oscillatorSettings, 6}},            // 512
    {"CHOIX_KEYB_OSC8", 322, 322, N, 0.5f, {U::oscillatorSettings, 7}},         // 513
    {"CHOIX_SEQ_OSC8", 323, 323, N, 0.0f, {U::oscillatorSequencer, 7}},         // 514
    {"RANGE_OSC8", 327, 327, N, 0.5f, {U::oscillatorSettings, 7}},              // 515
    {"RANGE_ACCORD_OSC8", 329, 329, N, 0.51f, {U::oscillatorSettings, 7}},      // 516
    {"SYNC_ON_OSC8", 330, 330, N, 1.0f, {U::oscillatorSettings, 7}},            // 517
    {"CHOIX_KEYB_OSC9", 346, 346, N, 0.5f, {U::oscillatorSettings, 8}},         // 518
    {"CHOIX_SEQ_OSC9", 347, 347, N, 0.0f, {U::oscillatorSequencer, 8}},         // 519
    {"RANGE_OSC9", 351, 351, N, 0.5f, {U::oscillatorSettings, 8}},              // 520
    {"RANGE_ACCORD_OSC9", 353, 353, N, 0.51f, {U::oscillatorSettings, 8}},      // 521
    {"SYNC_ON_OSC9", 354, 354, N, 1.0f, {U::oscillatorSettings, 8}},            // 522
    {"NBR_NOTES_RELEASE", 376, 376, N, 0.5f, {U::none}},                        // 523
    {"RES_QUAL_BANDE1", 393, 393, N, 0.5f, {U::filterBank}},                    // 524
    {"RES_QUAL_BANDE14", 406, 406, N, 0.5f, {U::filterBank}},                   // 525
    {"LINK2_SUPERMIXE", 471, 471, N, 0.0f, {U::mixerChannel, 1}},               // 526
    {"LINK3_SUPERMIXE", 472, 472, N, 0.0f, {U::mixerChannel, 2}},               // 527
    {"LINK4_SUPERMIXE", 473, 473, N, 0.0f, {U::mixerChannel, 3}},               // 528
    {"LINK5_SUPERMIXE", 474, 474, N, 0.0f, {U::mixerChannel, 4}},               // 529
    {"LINK6_SUPERMIXE", 475, 475, N, 0.0f, {U::mixerChannel, 5}},               // 530
    {"LINK7_SUPERMIXE", 476, 476, N, 0.0f, {U::mixerChannel, 6}},               // 531
    {"LINK8_SUPERMIXE", 477, 477, N, 0.0f, {U::mixerChannel, 7}},               // 532
    {"LINK9_SUPERMIXE", 478, 478, N, 0.0f, {U::mixerChannel, 8}},               // 533
    {"LINK10_SUPERMIXE", 479, 479, N, 0.0f, {U::mixerChannel, 9}},              // 534
    {"LINK11_SUPERMIXE", 480, 480, N, 0.0f, {U::mixerChannel, 10}},             // 535
    {"LINK12_SUPERMIXE", 481, 481, N, 0.0f, {U::mixerChannel, 11}},             // 536
    {"LINK13_SUPERMIXE", 482, 482, N, 0.0f, {U::mixerChannel, 12}},             // 537
    {"LINK14_SUPERMIXE", 483, 483, N, 0.0f, {U::mixerChannel, 13}},             // 538
    {"LINK15_SUPERMIXE", 484, 484, N, 0.0f, {U::mixerChannel, 14}},             // 539
    {"LINK16_SUPERMIXE", 485, 485, N, 0.0f, {U::mixerChannel, 15}},             // 540
    {"CLIP1_SUPERMIXE", 486, 486, N, 1.0f, {U::mixerChannel, 0}},               // 541
    {"CLIP2_SUPERMIXE", 487, 487, N, 1.0f, {U::mixerChannel, 1}},               // 542
    {"CLIP3_SUPERMIXE", 488, 488, N, 1.0f, {U::mixerChannel, 2}},               // 543
    {"CLIP4_SUPERMIXE", 489, 489, N, 1.0f, {U::mixerChannel, 3}},               // 544
    {"CLIP5_SUPERMIXE", 490, 490, N, 1.0f, {U::mixerChannel, 4}},               // 545
    {"CLIP6_SUPERMIXE", 491, 491, N, 1.0f, {U::mixerChannel, 5}},               // 546
    {"CLIP7_SUPERMIXE", 492, 492, N, 1.0f, {U::mixerChannel, 6}},               // 547
    {"CLIP8_SUPERMIXE", 493, 493, N, 1.0f, {U::mixerChannel, 7}},               // 548
    {"CLIP9_SUPERMIXE", 494, 494, N, 1.0f, {U::mixerChannel, 8}},               // 549
    {"CLIP10_SUPERMIXE", 495, 495, N, 1.0f, {U::mixerChannel, 9}},              // 550
    {"CLIP11_SUPERMIXE", 496, 496, N, 1.0f, {U::mixerChannel, 10}},             // 551
    {"CLIP12_SUPERMIXE", 497, 497, N, 1.0f, {U::mixerChannel, 11}},             // 552
    {"CLIP13_SUPERMIXE", 498, 498, N, 1.0f, {U::mixerChannel, 12}},             // 553
    {"CLIP14_SUPERMIXE", 499, 499, N, 1.0f, {U::mixerChannel, 13}},             // 554
    {"CLIP15_SUPERMIXE", 500, 500, N, 1.0f, {U::mixerChannel, 14}},             // 555
    {"CLIP16_SUPERMIXE", 501, 501, N, 1.0f, {U::mixerChannel, 15}},             // 556
    {"INV1_SUPERMIXE", 502, 502, N, 1.0f, {U::mixerChannel, 0}},                // 557
    {"INV2_SUPERMIXE", 503, 503, N, 1.0f, {U::mixerChannel, 1}},                // 558
    {"INV3_SUPERMIXE", 504, 504, N, 1.0f, {U::mixerChannel, 2}},                // 559
    {"INV4_SUPERMIXE", 505, 505, N, 1.0f, {U::mixerChannel, 3}},                // 560
    {"INV5_SUPERMIXE", 506, 506, N, 1.0f, {U::mixerChannel, 4}},                // 561
    {"INV6_SUPERMIXE", 507, 507, N, 1.0f, {U::mixerChannel, 5}},                // 562
    {"INV7_SUPERMIXE", 508, 508, N, 1.0f, {U::mixerChannel, 6}},                // 563
    {"INV8_SUPERMIXE", 509, 509, N, 1.0f, {U::mixerChannel, 7}},                // 564
    {"INV9_SUPERMIXE", 510, 510, N, 1.0f, {U::mixerChannel, 8}},                // 565
    {"INV10_SUPERMIXE", 511, 511, N, 1.0f, {U::mixerChannel, 9}},               // 566
    {"INV11_SUPERMIXE", 512, 512, N, 1.0f, {U::mixerChannel, 10}},              // 567
    {"INV12_SUPERMIXE", 513, 513, N, 1.0f, {U::mixerChannel, 11}},              // 568
    {"INV13_SUPERMIXE", 514, 514, N, 1.0f, {U::mixerChannel, 12}},              // 569
    {"INV14_SUPERMIXE", 515, 515, N, 1.0f, {U::mixerChannel, 13}},              // 570
    {"INV15_SUPERMIXE", 516, 516, N, 1.0f, {U::mixerChannel, 14}},              // 571
    {"INV16_SUPERMIXE", 517, 517, N, 1.0f, {U::mixerChannel, 15}},              // 572
    {"IN_RM1_FILTRE1", 87, 87, C, -1.0f, {U::cord}},                            // 573
    {"IN_FM1_FILTRE1", 88, 88, C, -1.0f, {U::cord}},                            // 574
    {"IN_FM2_FILTRE1", 89, 89, C, -1.0f, {U::cord}},                            // 575
    {"IN_FM3_FILTRE1", 90, 90, C, -1.0f, {U::cord}},                            // 576
    {"INPUT_FILTRE1", 91, 91, C, -1.0f, {U::cord}},                             // 577
    {"IN_RM1_FILTRE2", 104, 104, C, -1.0f, {U::cord}},                          // 578
    {"IN_FM1_FILTRE2", 105, 105, C, -1.0f, {U::cord}},                          // 579
    {"IN_FM2_FILTRE2", 106, 106, C, -1.0f, {U::cord}},                          // 580
    {"IN_FM3_FILTRE2", 107, 107, C, -1.0f, {U::cord}},                          // 581
    {"INPUT_FILTRE2", 108, 108, C, -1.0f, {U::cord}},                           // 582
    {"IN_RM1_FILTRE3", 121, 121, C, -1.0f, {U::cord}},                          // 583
    {"IN_FM1_FILTRE3", 122, 122, C, -1.0f, {U::cord}},                          // 584
    {"IN_FM2_FILTRE3", 123, 123, C, -1.0f, {U::cord}},                          // 585
    {"IN_FM3_FILTRE3", 124, 124, C, -1.0f, {U::cord}},                          // 586
    {"INPUT_FILTRE3", 125, 125, C, -1.0f, {U::cord}},                           // 587
    {"IN_FM1_OSC1", 170, 170, C, -1.0f, {U::cord}},                             // 588
    {"IN_FM2_OSC1", 171, 171, C, -1.0f, {U::cord}},                             // 589
    {"IN_FM3_OSC1", 172, 172, C, -1.0f, {U::cord}},                             // 590
    {"IN_FM4_OSC1", 173, 173, C, -1.0f, {U::cord}},                             // 591
    {"IN_FM5_OSC1", 174, 174, C, -1.0f, {U::cord}},                             // 592
    {"IN_PWM1_OSC1", 175, 175, C, -1.0f, {U::cord}},                            // 593
    {"IN_PWM2_OSC1", 176, 176, C, -1.0f, {U::cord}},                            // 594
    {"IN_SYNC_OSC1", 177, 177, C, -1.0f, {U::cord}},                            // 595
    {"IN_FM1_OSC2", 194, 194, C, -1.0f, {U::cord}},                             // 596
    {"IN_FM2_OSC2", 195, 195, C, -1.0f, {U::cord}},                             // 597
    {"IN_FM3_OSC2", 196, 196, C, -1.0f, {U::cord}},                             // 598
    {"IN_FM4_OSC2", 197, 197, C, -1.0f, {U::cord}},                             // 599
    {"IN_FM5_OSC2", 198, 198, C, -1.0f, {U::cord}},                             // 600
    {"IN_PWM1_OSC2", 199, 199, C, -1.0f, {U::cord}},                            // 601
    {"IN_PWM2_OSC2", 200, 200, C, -1.0f, {U::cord}},                            // 602
    {"IN_SYNC_OSC2", 201, 201, C, -1.0f, {U::cord}},                            // 603
    {"IN_FM1_OSC3", 218, 218, C, -1.0f, {U::cord}},                             // 604
    {"IN_FM2_OSC3", 219, 219, C, -1.0f, {U::cord}},                             // 605
    {"IN_FM3_OSC3", 220, 220, C, -1.0f, {U::cord}},                             // 606
    {"IN_FM4_OSC3", 221, 221, C, -1.0f, {U::cord}},                             // 607
    {"IN_FM5_OSC3", 222, 222, C, -1.0f, {U::cord}},                             // 608
    {"IN_PWM1_OSC3", 223, 223, C, -1.0f, {U::cord}},                            // 609
    {"IN_PWM2_OSC3", 224, 224, C, -1.0f, {U::cord}},                            // 610
    {"IN_SYNC_OSC3", 225, 225, C, -1.0f, {U::cord}},                            // 611
    {"IN_FM1_OSC4", 242, 242, C, -1.0f, {U::cord}},                             // 612
    {"IN_FM2_OSC4", 243, 243, C, -1.0f, {U::cord}},                             // 613
    {"IN_FM3_OSC4", 244, 244, C, -1.0f, {U::cord}},                             // 614
    {"IN_FM4_OSC4", 245, 245, C, -1.0f, {U::cord}},                             // 615
    {"IN_FM5_OSC4", 246, 246, C, -1.0f, {U::cord}},                             // 616
    {"IN_PWM1_OSC4", 247, 247, C, -1.0f, {U::cord}},                            // 617
    {"IN_PWM2_OSC4", 248, 248, C, -1.0f, {U::cord}},                            // 618
    {"IN_SYNC_OSC4", 249, 249, C, -1.0f, {U::cord}},                            // 619
    {"IN_FM1_OSC5", 266, 266, C, -1.0f, {U::cord}},                             // 620
    {"IN_FM2_OSC5", 267, 267, C, -1.0f, {U::cord}},                             // 621
    {"IN_FM3_OSC5", 268, 268, C, -1.0f, {U::cord}},                             // 622
    {"IN_FM4_OSC5", 269, 269, C, -1.0f, {U::cord}},                             // 623
    {"IN_FM5_OSC5", 270, 270, C, -1.0f, {U::cord}},                             // 624
    {"IN_PWM1_OSC5", 271, 271, C, -1.0f, {U::cord}},                            // 625
    {"IN_PWM2_OSC5", 272, 272, C, -1.0f, {U::cord}},                            // 626
    {"IN_SYNC_OSC5", 273, 273, C, -1.0f, {U::cord}},                            // 627
    {"IN_FM1_OSC6", 290, 290, C, -1.0f, {U::cord}},                             // 628
    {"IN_FM2_OSC6", 291, 291, C, -1.0f, {U::cord}},                             // 629
    {"IN_FM3_OSC6", 292, 292, C, -1.0f, {U::cord}},                             // 630
    {"IN_FM4_OSC6", 293, 293, C, -1.0f, {U::cord}},                             // 631
    {"IN_FM5_OSC6", 294, 294, C, -1.0f, {U::cord}},                             // 632
    {"IN_PWM1_OSC6", 295, 295, C, -1.0f, {U::cord}},                            // 633
    {"IN_PWM2_OSC6", 296, 296, C, -1.0f, {U::cord}},                            // 634
    {"IN_SYNC_OSC6", 297, 297, C, -1.0f, {U::cord}},                            // 635
    {"IN_FM1_OSC7", 314, 314, C, -1.0f, {U::cord}},                             // 636
    {"IN_FM2_OSC7", 315, 315, C, -1.0f, {U::cord}},                             // 637
    {"IN_FM3_OSC7", 316, 316, C, -1.0f, {U::cord}},                             // 638
    {"IN_FM4_OSC7", 317, 317, C, -1.0f, {U::cord}},                             // 639
    {"IN_FM5_OSC7", 318, 318, C, -1.0f, {U::cord}},                             // 640
    {"IN_PWM1_OSC7", 319, 319, C, -1.0f, {U::cord}},                            // 641
    {"IN_PWM2_OSC7", 320, 320, C, -1.0f, {U::cord}},                            // 642
    {"IN_SYNC_OSC7", 321, 321, C, -1.0f, {U::cord}},                            // 643
    {"IN_FM1_OSC8", 338, 338, C, -1.0f, {U::cord}},                             // 644
    {"IN_FM2_OSC8", 339, 339, C, -1.0f, {U::cord}},                             // 645
    {"IN_FM3_OSC8", 340, 340, C, -1.0f, {U::cord}},                             // 646
    {"IN_FM4_OSC8", 341, 341, C, -1.0f, {U::cord}},                             // 647
    {"IN_FM5_OSC8", 342, 342, C, -1.0f, {U::cord}},                             // 648
    {"IN_PWM1_OSC8", 343, 343, C, -1.0f, {U::cord}},                            // 649
    {"IN_PWM2_OSC8", 344, 344, C, -1.0f, {U::cord}},                            // 650
    {"IN_SYNC_OSC8", 345, 345, C, -1.0f, {U::cord}},                            // 651
    {"IN_FM1_OSC9", 362, 362, C, -1.0f, {U::cord}},                             // 652
    {"IN_FM2_OSC9", 363, 363, C, -1.0f, {U::cord}},                             // 653
    {"IN_FM3_OSC9", 364, 364, C, -1.0f, {U::cord}},                             // 654
    {"IN_FM4_OSC9", 365, 365, C, -1.0f, {U::cord}},                             // 655
    {"IN_FM5_OSC9", 366, 366, C, -1.0f, {U::cord}},                             // 656
    {"IN_PWM1_OSC9", 367, 367, C, -1.0f, {U::cord}},                            // 657
    {"IN_PWM2_OSC9", 368, 368, C, -1.0f, {U::cord}},                            // 658
    {"IN_SYNC_OSC9", 369, 369, C, -1.0f, {U::cord}},                            // 659
    {"INPUT_VCA1", 11, 11, C, -1.0f, {U::cord}},                                // 660
    {"INPUT_VCA2", 24, 24, C, -1.0f, {U::cord}},                                // 661
    {"INPUT_AM_VCA1", 12, 12, C, -1.0f, {U::cord}},                             // 662
    {"INPUT_AM_VCA2", 25, 25, C, -1.0f, {U::cord}},                             // 663
    {"INPUT1_SUPERMIXE", 518, 518, C, -1.0f, {U::cord}},                        // 664
    {"INPUT2_SUPERMIXE", 519, 519, C, -1.0f, {U::cord}},                        // 665
    {"INPUT3_SUPERMIXE", 520, 520, C, -1.0f, {U::cord}},                        // 666
    {"INPUT4_SUPERMIXE", 521, 521, C, -1.0f, {U::cord}},                        // 667
    {"INPUT5_SUPERMIXE", 522, 522, C, -1.0f, {U::cord}},                        // 668
    {"INPUT6_SUPERMIXE", 523, 523, C, -1.0f, {U::cord}},                        // 669
    {"INPUT7_SUPERMIXE", 524, 524, C, -1.0f, {U::cord}},                        // 670
    {"INPUT8_SUPERMIXE", 525, 525, C, -1.0f, {U::cord}},                        // 671
    {"INPUT9_SUPERMIXE", 526, 526, C, -1.0f, {U::cord}},                        // 672
    {"INPUT10_SUPERMIXE", 527, 527, C, -1.0f, {U::cord}},                       // 673
    {"INPUT11_SUPERMIXE", 528, 528, C, -1.0f, {U::cord}},                       // 674
    {"INPUT12_SUPERMIXE", 529, 529, C, -1.0f, {U::cord}},                       // 675
    {"INPUT13_SUPERMIXE", 530, 530, C, -1.0f, {U::cord}},                       // 676
    {"INPUT14_SUPERMIXE", 531, 531, C, -1.0f, {U::cord}},                       // 677
    {"INPUT15_SUPERMIXE", 532, 532, C, -1.0f, {U::cord}},                       // 678
    {"INPUT16_SUPERMIXE", 533, 533, C, -1.0f, {U::cord}},                       // 679
    {"IN_AM1_SUPERMIXE", 534, 534, C, -1.0f, {U::cord}},                        // 680
    {"IN_AM2_SUPERMIXE", 535, 535, C, -1.0f, {U::cord}},                        // 681
    {"IN_AM3_SUPERMIXE", 536, 536, C, -1.0f, {U::cord}},                        // 682
    {"IN_AM4_SUPERMIXE", 537, 537, C, -1.0f, {U::cord}},                        // 683
    {"IN_AM5_SUPERMIXE", 538, 538, C, -1.0f, {U::cord}},                        // 684
    {"IN_AM6_SUPERMIXE", 539, 539, C, -1.0f, {U::cord}},                        // 685
    {"IN_AM7_SUPERMIXE", 540, 540, C, -1.0f, {U::cord}},                        // 686
    {"IN_AM8_SUPERMIXE", 541, 541, C, -1.0f, {U::cord}},                        // 687
    {"IN_AM9_SUPERMIXE", 542, 542, C, -1.0f, {U::cord}},                        // 688
    {"IN_AM10_SUPERMIXE", 543, 543, C, -1.0f, {U::cord}},                       // 689
    {"IN_AM11_SUPERMIXE", 544, 544, C, -1.0f, {U::cord}},                       // 690
    {"IN_AM12_SUPERMIXE", 545, 545, C, -1.0f, {U::cord}},                       // 691
    {"IN_AM13_SUPERMIXE", 546, 546, C, -1.0f, {U::cord}},                       // 692
    {"IN_AM14_SUPERMIXE", 547, 547, C, -1.0f, {U::cord}},                       // 693
    {"IN_AM15_SUPERMIXE", 548, 548, C, -1.0f, {U::cord}},                       // 694
    {"IN_AM16_SUPERMIXE", 549, 549, C, -1.0f, {U::cord}},                       // 695
    {"FICHIER_MENU", 695, -1, M, none, {U::selection}},                         // 696
    {"BANQUE_MENU", 696, -1, M, none, {U::selection}},                          // 697
    {"INSTRUMENT_MENU", 697, -1, M, none, {U::selection}},                      // 698
    {"IN_TRIGG_ADSR_VCA1", 550, 550, C, -1.0f, {U::cord}},                      // 699
    {"IN_TRIGG_ADSR_VCA2", 551, 551, C, -1.0f, {U::cord}},                      // 700
    {"IN_TRIGG_ADSR_AUX1", 552, 552, C, -1.0f, {U::cord}},                      // 701
    {"IN_TRIGG_ADSR_AUX2", 553, 553, C, -1.0f, {U::cord}},                      // 702
    {"IN_TRIGG_ADSR_AUX3", 554, 554, C, -1.0f, {U::cord}},                      // 703
    {"IN_TRIGG_ADSR_AUX4", 555, 555, C, -1.0f, {U::cord}},                      // 704
    {"IN_TRIGG_ADSR_AUX5", 556, 556, C, -1.0f, {U::cord}},                      // 705
    {"IN_TRIGG_ADSR_AUX6", 557, 557, C, -1.0f, {U::cord}},                      // 706
    {"TEMPS1_TRIGG_DELAI1", 562, 562, N, 0.0f, {U::triggerDelay}},              // 707
    {"TEMPS2_TRIGG_DELAI1", 563, 563, N, 0.0f, {U::triggerDelay}},              // 708
    {"MODE_TRIGG_DELAI1", 564, 564, N, 0.0f, {U::triggerDelay}},                // 709
    {"INPUT1_TRIGG_DELAI1", 565, 565, C, -1.0f, {U::cord}},                     // 710
    {"INPUT2_TRIGG_DELAI1", 566, 566, C, -1.0f, {U::cord}},                     // 711
    {"INPUT_NOISE_PASSE_HAUT", 567, 567, C, -1.0f, {U::cord}},                  // 712
    {"INPUT_NOISE_PASSE_BAS", 568, 568, C, -1.0f, {U::cord}},                   // 713
    {"INPUT_FM_LFO1", 579, 579, C, -1.0f, {U::cord}},                           // 714
    {"INPUT_PWM_LFO1", 580, 580, C, -1.0f, {U::cord}},                          // 715
    {"INPUT_FM_LFO2", 589, 589, C, -1.0f, {U::cord}},                           // 716
    {"INPUT_PWM_LFO2", 590, 590, C, -1.0f, {U::cord}},                          // 717
    {"TYPE_SORTIE4_SEQUENCEUR", 601, 601, N, 0.0f, {U::sequencerSettings}},     // 718
    {"IN_TRIG_LIGNE1_SEQUENCEUR", 606, 606, C, -1.0f, {U::cord}},               // 719
    {"IN_TRIG_LIGNE2_SEQUENCEUR", 607, 607, C, -1.0f, {U::cord}},               // 720
    {"IN_TRIG_LIGNE3_SEQUENCEUR", 608, 608, C, -1.0f, {U::cord}},               // 721
    {"ATTENTE_PAS1_SEQUENCEUR", 612, 612, N, 0.0f, {U::sequencerStep, 0}},      // 722
    {"LIAISON_PAS1_SEQUENCEUR", 614, 614, N, 1.0f, {U::sequencerStep, 0}},      // 723
    {"REPET_PAS1_SEQUENCEUR", 615, 615, N, 1.0f, {U::sequencerStep, 0}},        // 724
    {"INPUT_TRIG_SET1_SEQUENCEUR", 617, 617, C, -1.0f, {U::cord}},              // 725
    {"ATTENTE_PAS2_SEQUENCEUR", 621, 621, N, 0.0f, {U::sequencerStep, 1}},      // 726
    {"LIAISON_PAS2_SEQUENCEUR", 623, 623, N, 1.0f, {U::sequencerStep, 1}},      // 727
    {"REPET_PAS2_SEQUENCEUR", 624, 624, N, 1.0f, {U::sequencerStep, 1}},        // 728
    {"INPUT_TRIG_SET2_SEQUENCEUR", 626, 626, C, -1.0f, {U::cord}},              // 729
    {"ATTENTE_PAS3_SEQUENCEUR", 630, 630, N, 0.0f, {U::sequencerStep, 2}},      // 730
    {"LIAISON_PAS3_SEQUENCEUR", 632, 632, N, 1.0f, {U::sequencerStep, 2}},      // 731
    {"REPET_PAS3_SEQUENCEUR", 633, 633, N, 1.0f, {U::sequencerStep, 2}},        // 732
    {"INPUT_TRIG_SET3_SEQUENCEUR", 635, 635, C, -1.0f, {U::cord}},              // 733
    {"ATTENTE_PAS4_SEQUENCEUR", 639, 639, N, 0.0f, {U::sequencerStep, 3}},      // 734
    {"LIAISON_PAS4_SEQUENCEUR", 641, 641, N, 1.0f, {U::sequencerStep, 3}},      // 735
    {"REPET_PAS4_SEQUENCEUR", 642, 642, N, 1.0f, {U::sequencerStep, 3}},        // 736
    {"INPUT_TRIG_SET4_SEQUENCEUR", 644, 644, C, -1.0f, {U::cord}},              // 737
    {"ATTENTE_PAS5_SEQUENCEUR", 648, 648, N, 0.0f, {U::sequencerStep, 4}},      // 738
    {"LIAISON_PAS5_SEQUENCEUR", 650, 650, N, 1.0f, {U::sequencerStep, 4}},      // 739
    {"REPET_PAS5_SEQUENCEUR", 651, 651, N, 1.0f, {U::sequencerStep, 4}},        // 740
    {"INPUT_TRIG_SET5_SEQUENCEUR", 653, 653, C, -1.0f, {U::cord}},              // 741
    {"ATTENTE_PAS6_SEQUENCEUR", 657, 657, N, 0.0f, {U::sequencerStep, 5}},      // 742
    {"LIAISON_PAS6_SEQUENCEUR", 659, 659, N, 1.0f, {U::sequencerStep, 5}},      // 743
    {"REPET_PAS6_SEQUENCEUR", 660, 660, N, 1.0f, {U::sequencerStep, 5}},        // 744
    {"INPUT_TRIG_SET6_SEQUENCEUR", 662, 662, C, -1.0f, {U::cord}},              // 745
    {"ATTENTE_PAS7_SEQUENCEUR", 666, 666, N, 0.0f, {U::sequencerStep, 6}},      // 746
    {"LIAISON_PAS7_SEQUENCEUR", 668, 668, N, 1.0f, {U::sequencerStep, 6}},      // 747
    {"REPET_PAS7_SEQUENCEUR", 669, 669, N, 1.0f, {U::sequencerStep, 6}},        // 748
    {"INPUT_TRIG_SET7_SEQUENCEUR", 671, 671, C, -1.0f, {U::cord}},              // 749
    {"ATTENTE_PAS8_SEQUENCEUR", 675, 675, N, 0.0f, {U::sequencerStep, 7}},      // 750
    {"LIAISON_PAS8_SEQUENCEUR", 677, 677, N, 1.0f, {U::sequencerStep, 7}},      // 751
    {"REPET_PAS8_SEQUENCEUR", 678, 678, N, 1.0f, {U::sequencerStep, 7}},        // 752
    {"INPUT_TRIG_SET8_SEQUENCEUR", 680, 680, C, -1.0f, {U::cord}},              // 753
    {"INPUT_FM_LFO_SEQUENCEUR", 681, 681, C, -1.0f, {U::cord}},                 // 754
    {"INPUT_TRIG_ON_LFO_SEQUENCEUR", 682, 682, C, -1.0f, {U::cord}},            // 755
    {"INPUT_TRIG_OFF_LFO_SEQUENCEUR", 683, 683, C, -1.0f, {U::cord}},           // 756
    {"INPUT_TRIG_NEXT_SEQUENCEUR", 684, 684, C, -1.0f, {U::cord}},              // 757
    {"SUIVEUR1_MODE", 713, 713, N, 0.0f, {U::follower, 0}},                     // 758
    {"SUIVEUR2_MODE", 716, 716, N, 0.0f, {U::follower, 1}},                     // 759
    {"SUIVEUR3_MODE", 719, 719, N, 0.0f, {U::follower, 2}},                     // 760
    {"SUIVEUR4_MODE", 722, 722, N, 0.0f, {U::follower, 3}},                     // 761
    {"INPUT_SUIVEUR1", 723, 723, C, -1.0f, {U::cord}},                          // 762
    {"INPUT_CONTROL_SUIVEUR1", 724, 724, C, -1.0f, {U::cord}},                  // 763
    {"INPUT_SUIVEUR2", 725, 725, C, -1.0f, {U::cord}},                          // 764
    {"INPUT_CONTROL_SUIVEUR2", 726, 726, C, -1.0f, {U::cord}},                  // 765
    {"INPUT_SUIVEUR3", 727, 727, C, -1.0f, {U::cord}},                          // 766
    {"INPUT_CONTROL_SUIVEUR3", 728, 728, C, -1.0f, {U::cord}},                  // 767
    {"INPUT_SUIVEUR4", 729, 729, C, -1.0f, {U::cord}},                          // 768
    {"INPUT_CONTROL_SUIVEUR4", 730, 730, C, -1.0f, {U::cord}},                  // 769
    {"INPUT_SAMPLE1", 734, 734, C, -1.0f, {U::cord}},                           // 770
    {"INPUT_FM_SAMPLE1", 736, 736, C, -1.0f, {U::cord}},                        // 771
    {"INPUT_TRIGG_SAMPLE1", 735, 735, C, -1.0f, {U::cord}},                     // 772
    {"INPUT_SAMPLE2", 740, 740, C, -1.0f, {U::cord}},                           // 773
    {"INPUT_FM_SAMPLE2", 742, 742, C, -1.0f, {U::cord}},                        // 774
    {"INPUT_TRIGG_SAMPLE2", 741, 741, C, -1.0f, {U::cord}},                     // 775
    {"INPUT_AUDIO_RINGMOD", 748, 748, C, -1.0f, {U::cord}},                     // 776
    {"INPUT_MULT_RINGMOD", 749, 749, C, -1.0f, {U::cord}},                      // 777
    {"INPUT_FM_RINGMOD", 750, 750, C, -1.0f, {U::cord}},                        // 778
    {"INPUT_DEPTH_RINGMOD", 751, 751, C, -1.0f, {U::cord}},                     // 779
    {"INPUT_AUDIO_FORMANT", 802, 802, C, -1.0f, {U::cord}},                     // 780
    {"INPUT_FMOD1_FORMANT", 804, 804, C, -1.0f, {U::cord}},                     // 781
    {"INPUT_FMOD2_FORMANT", 807, 807, C, -1.0f, {U::cord}},                     // 782
    {"INPUT_FMOD3_FORMANT", 810, 810, C, -1.0f, {U::cord}},                     // 783
    {"INPUT_FMOD4_FORMANT", 813, 813, C, -1.0f, {U::cord}},                     // 784
    {"INPUT_GMOD1_FORMANT", 805, 805, C, -1.0f, {U::cord}},                     // 785
    {"INPUT_GMOD2_FORMANT", 808, 808, C, -1.0f, {U::cord}},                     // 786
    {"INPUT_GMOD3_FORMANT", 811, 811, C, -1.0f, {U::cord}},                     // 787
    {"INPUT_GMOD4_FORMANT", 814, 814, C, -1.0f, {U::cord}},                     // 788
    {"INPUT_RMOD1_FORMANT", 806, 806, C, -1.0f, {U::cord}},                     // 789
    {"INPUT_RMOD2_FORMANT", 809, 809, C, -1.0f, {U::cord}},                     // 790
    {"INPUT_RMOD3_FORMANT", 812, 812, C, -1.0f, {U::cord}},                     // 791
    {"INPUT_RMOD4_FORMANT", 815, 815, C, -1.0f, {U::cord}},                     // 792
    {"INPUT_VM_FORMANT", 803, 803, C, -1.0f, {U::cord}},                        // 793
    {"INPUT_BOD_SHIFT", 758, 758, C, -1.0f, {U::cord}},                         // 794
    {"INPUT_FM1_BOD_SHIFT", 759, 759, C, -1.0f, {U::cord}},                     // 795
    {"INPUT_FM2_BOD_SHIFT", 760, 760, C, -1.0f, {U::cord}},                     // 796
    {"INPUT_FM3_BOD_SHIFT", 761, 761, C, -1.0f, {U::cord}},                     // 797
    {"CHOIX_NBR_POLYPHONIE", 708, 708, N, 0.0f, {U::voices}},                   // 798
}};

} // namespace brex
