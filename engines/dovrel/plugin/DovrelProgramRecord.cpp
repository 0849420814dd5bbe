#include "engines/dovrel/plugin/DovrelProgramRecord.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace dovrel
{

namespace
{
struct KeyEntry
{
    int32_t parameter;
    const char* key;
    int32_t offset;
    float defaultValue;
};

// Parameters with a float field that a load resets, in parameter order. The record groups
// its fields by the instrument's sections, hence the jumps (40 lies after 41, for one).
constexpr KeyEntry floatKeys[] = {
    {0, "WIDTH_OSC1", 36, 0.5f},
    {1, "COARSE_TUNE_OSC1", 40, 0.5f},
    {2, "WIDTH_OSC2", 56, 0.5f},
    {3, "FINE_TUNE_OSC2", 60, 0.0f},
    {4, "COARSE_TUNE_OSC2", 64, 0.5f},
    {5, "WIDTH_OSC_TABLE1", 88, 0.5f},
    {6, "FINE_TUNE_OSC_TABLE1", 92, 0.0f},
    {7, "COARSE_TUNE_OSC_TABLE1", 96, 0.5f},
    {8, "WIDTH_OSC_TABLE2", 100, 0.5f},
    {9, "FINE_TUNE_OSC_TABLE2", 104, 0.0f},
    {10, "COARSE_TUNE_OSC_TABLE2", 108, 0.5f},
    {11, "WIDTH_OSC_TABLE3", 112, 0.5f},
    {12, "FINE_TUNE_OSC_TABLE3", 116, 0.0f},
    {13, "COARSE_TUNE_OSC_TABLE3", 120, 0.5f},
    {14, "WIDTH_OSC_TABLE4", 124, 0.5f},
    {15, "FINE_TUNE_OSC_TABLE4", 128, 0.0f},
    {16, "COARSE_TUNE_OSC_TABLE4", 132, 0.5f},
    {17, "CUTOFF_FILTER", 136, 0.5f},
    {18, "CUTOFF_FINE_FILTER", 140, 0.5f},
    {19, "RESONANCE_FILTER", 144, 0.5f},
    {20, "AMOUNT_ENVELOPPE_FILTER", 148, 0.0f},
    {21, "KEYB_FILTER", 152, 1.0f},
    {22, "QX_FILTER_CUT", 156, 0.0f},
    {23, "QX_FILTER_REZ", 160, 0.0f},
    {24, "ATTACK_ENV_FILTER", 168, 0.0f},
    {25, "DECAY_ENV_FILTER", 172, 0.0f},
    {26, "SUSTAIN_ENV_FILTER", 176, 1.0f},
    {27, "RELEASE_ENV_FILTER", 180, 0.0f},
    {28, "ATTACK_ENV_VCA", 184, 0.0f},
    {29, "DECAY_ENV_VCA", 188, 0.0f},
    {30, "SUSTAIN_ENV_VCA", 192, 1.0f},
    {31, "RELEASE_ENV_VCA", 196, 0.0f},
    {32, "NIVEAU_POINT0_ENV1", 200, 0.0f},
    {33, "TEMPS_POINT1_ENV1", 204, 0.0f},
    {34, "NIVEAU_POINT1_ENV1", 208, 1.0f},
    {35, "TEMPS_POINT2_ENV1", 212, 0.3f},
    {36, "NIVEAU_POINT2_ENV1", 216, 0.6f},
    {37, "TEMPS_POINT3_ENV1", 220, 0.3f},
    {38, "NIVEAU_POINT3_ENV1", 224, 0.6f},
    {39, "TEMPS_POINT4_ENV1", 228, 0.2f},
    {40, "NIVEAU_POINT4_ENV1", 236, 0.0f},
    {41, "TEMPS_POINT4A_ENV1", 232, 0.4f},
    {42, "NIVEAU_POINT0_ENV2", 248, 0.0f},
    {43, "TEMPS_POINT1_ENV2", 252, 0.0f},
    {44, "NIVEAU_POINT1_ENV2", 256, 1.0f},
    {45, "TEMPS_POINT2_ENV2", 260, 0.2f},
    {46, "NIVEAU_POINT2_ENV2", 264, 1.0f},
    {47, "TEMPS_POINT3_ENV2", 268, 0.2f},
    {48, "NIVEAU_POINT3_ENV2", 272, 1.0f},
    {49, "TEMPS_POINT4_ENV2", 276, 0.2f},
    {50, "TEMPS_POINT4A_ENV2", 280, 0.4f},
    {51, "SPEED_LFO", 364, 0.5f},
    {52, "QX_LFO1_RATE", 384, 0.5f},
    {53, "QX_LFO2_RATE", 396, 0.5f},
    {54, "WHEEL_LFO_NOISE", 408, 0.0f},
    {55, "POLY_ENV_FILTER", 432, 0.0f},
    {56, "POLY_OSC_B", 436, 0.0f},
    {57, "PAD_X", 516, 0.5f},
    {58, "PAD_Y", 520, 0.5f},
    {59, "QX_FILTER_AMOUNT", 524, 1.0f},
    {60, "MIXER_OSCA", 528, 1.0f},
    {61, "MIXER_OSCB", 532, 1.0f},
    {62, "MIXER_NOISE", 536, 0.0f},
    {63, "QX_VCA_VOL", 720, 1.0f},
    // 64..95: QX_VCA_PAN1..32, filled in by the table's constructor.
    {96, "RATE_CHORUS", 452, 0.5f},
    {97, "DEPTH_CHORUS", 456, 0.5f},
    {98, "DRY_WET_CHORUS", 460, 0.0f},
    {99, "FEEDBACK_LEFT_DELAY", 472, 0.5f},
    {100, "FEEDBACK_RIGHT_DELAY", 476, 0.5f},
    {101, "DRY_WET_DELAY", 480, 0.0f},
    {102, "PORTAMENTO", 668, 0.5f},
    {103, "PITCH_WHEEL_CONTROL", 700, 0.5f},
    {104, "MODULATION_WHEEL_CONTROL", 708, 0.0f},
    {105, "AFTERTOUCH_CONTROL", 716, 0.0f},
    {106, "VOLUME_GENERAL", 852, 0.5f},
    {107, "TUNE_GENERAL", 856, 0.5f},
    {108, "SQUARE_OSC1", 44, 0.0f},
    {109, "SAW_OSC1", 48, 1.0f},
    {110, "SYNCHRO_OSC1", 52, 0.0f},
    {111, "SQUARE_OSC2", 68, 0.0f},
    {112, "SAW_OSC2", 72, 1.0f},
    {113, "TRIANGLE_OSC2", 76, 0.0f},
    {114, "LOFREQ_OSC2", 80, 0.0f},
    {115, "KEYB_OSC2", 84, 1.0f},
    {116, "SYNCHRO_LFO", 368, 0.0f},
    {117, "SAW_LFO", 372, 0.0f},
    {118, "SQUARE_LFO", 376, 0.0f},
    {119, "TRIANGLE_LFO", 380, 0.0f},
    {120, "QX_LFO1_SYNC", 388, 0.0f},
    {121, "QX_LFO2_SYNC", 400, 0.0f},
    {122, "WHEEL_FREQ_A", 412, 0.0f},
    {123, "WHEEL_FREQ_B", 416, 0.0f},
    {124, "WHEEL_PW_A", 420, 0.0f},
    {125, "WHEEL_PW_B", 424, 0.0f},
    {126, "WHEEL_FILTRE", 428, 0.0f},
    {127, "POLY_FREQ_A", 440, 0.0f},
    {128, "POLY_PW_A", 444, 0.0f},
    {129, "POLY_FILTRE", 448, 0.0f},
    {130, "ON_CHORUS", 464, 0.0f},
    {131, "CHORUS_TYPE", 468, 0.0f},
    {132, "TIME_LEFT_DELAY", 484, 0.5f},
    {133, "TIME_RIGHT_DELAY", 488, 0.5f},
    {134, "SYNCHRO_DELAY", 492, 0.0f},
    {135, "ON_DELAY", 496, 0.0f},
    {136, "VOICE_DETUNE", 656, 0.0f},
    {137, "KEYBOARD_HOLD", 660, 0.0f},
    {138, "RELEASE_ON", 664, 1.0f},
    {139, "PORTAMENTO_ON", 672, 0.0f},
    {140, "LEGATO_ON", 676, 0.0f},
    {141, "UNISSON", 692, 0.0f},
    {142, "SELECT_A440", 680, 0.0f},
    {143, "COARSE_BENDER_OSC", 684, 0.0f},
    {144, "PITCH_BEND_RANGE", 704, 13.0f / 22.0f},
    {145, "MATRIX_AMOUNT1", 612, 0.0f},
    {146, "MATRIX_AMOUNT2", 616, 0.0f},
    {147, "MATRIX_AMOUNT3", 620, 0.5f},
    {148, "MATRIX_AMOUNT4", 624, 0.5f},
    {149, "MATRIX_AMOUNT5", 628, 1.0f},
    {150, "MATRIX_AMOUNT6", 632, 0.5f},
    {151, "MATRIX_AMOUNT7", 636, 0.0f},
    {152, "MATRIX_AMOUNT8", 640, 0.0f},
    {153, "MATRIX_AMOUNT9", 644, 0.0f},
    {154, "MATRIX_AMOUNT10", 648, 0.5f},
    {155, "MATRIX_AMOUNT11", 652, 0.5f},
    {157, "SOURCE_AUDIO1", 500, 1.0f},
    {158, "SOURCE_AUDIO2", 504, 1.0f},
    {159, "SOURCE_AUDIO3", 508, 0.0f},
    {160, "SOURCE_AUDIO4", 512, 0.0f},
    {161, "PAD_MIXE_FILTRE_QX", 540, 1.0f},
    {162, "PAD_MIXE_FILTRE_DOV3", 544, 1.0f},
    {163, "NOISE_ON_FILTER_QX", 552, 0.0f},
    {164, "NOISE_ON_FILTER_D3", 556, 0.0f},
    {165, "FILTRE_QX_FILTRE_DOV3", 548, 0.0f},
    {166, "QX_ENV1_LOOP_MODE", 240, 0.0f},
    {167, "QX_ENV1_LOOP_REPEAT", 244, 0.0f},
    {168, "QX_ENV2_LOOP_MODE", 284, 0.0f},
    {169, "QX_ENV2_LOOP_REPEAT", 288, 0.0f},
    {170, "MIXER_ENV_PX0", 292, 0.5f},
    {171, "MIXER_ENV_PY0", 296, 0.5f},
    {172, "MIXER_ENV_PX1", 300, 0.5f},
    {173, "MIXER_ENV_PY1", 304, 0.5f},
    {174, "MIXER_ENV_PX2", 308, 0.5f},
    {175, "MIXER_ENV_PY2", 312, 0.5f},
    {176, "MIXER_ENV_PX3", 316, 0.5f},
    {177, "MIXER_ENV_PY3", 320, 0.5f},
    {178, "MIXER_ENV_PX4", 324, 0.5f},
    {179, "MIXER_ENV_PY4", 328, 0.5f},
    {180, "MIXER_ENV_T1", 332, 0.2f},
    {181, "MIXER_ENV_T2", 336, 0.2f},
    {182, "MIXER_ENV_T3", 340, 0.2f},
    {183, "MIXER_ENV_T4", 344, 0.2f},
    {184, "MIXER_ENV_T4A", 348, 0.2f},
    {185, "MIXER_ENV_ON", 352, 0.0f},
    {186, "MIXER_ENV_LOOP_MODE", 356, 0.0f},
    {187, "MIXER_ENV_LOOP_REPEAT", 360, 0.0f},
    {188, "QX_LFO1_WAVE", 392, 0.0f},
    {189, "QX_LFO2_WAVE", 404, 0.0f},
    {190, "QX_FILTER_TYPE", 164, 0.0f},
    {191, "MODE_JEUX", 688, 1.0f},
    {192, "NBR_VOICES", 696, 3.0f / 32.0f},
    {216, "FOOT_WHEEL_CONTROL", 712, 0.0f},
};

// Keyed fields that a load leaves as they are.
constexpr KeyEntry keptKeys[] = {
    {193, "MIDI_CHANNEL", 1048, 0.0f},
    {206, "FICHIER_MENU", 860, 0.0f},
    {207, "BANQUE_MENU", 864, 0.0f},
    {208, "INSTRUMENT_MENU", 868, 0.0f},
};

constexpr int32_t firstPanParameter = 64;
constexpr int32_t lastPanParameter = 95;
constexpr int32_t firstPanOffset = 724;
constexpr int32_t matrixLineFiveDefault = 64;

void putLittleEndian(uint8_t* at, uint32_t bits) noexcept
{
    at[0] = static_cast<uint8_t>(bits & 0xFF);
    at[1] = static_cast<uint8_t>((bits >> 8) & 0xFF);
    at[2] = static_cast<uint8_t>((bits >> 16) & 0xFF);
    at[3] = static_cast<uint8_t>((bits >> 24) & 0xFF);
}

uint32_t getLittleEndian(const uint8_t* at) noexcept
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
} // namespace

// --- DovrelProgramRecord --------------------------------------------------------------

float DovrelProgramRecord::getFloat(size_t offset) const noexcept
{
    if (offset > size - 4)
        return 0.0f;
    const uint32_t bits = getLittleEndian(bytes.data() + offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void DovrelProgramRecord::setFloat(size_t offset, float value) noexcept
{
    if (offset > size - 4)
        return;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    putLittleEndian(bytes.data() + offset, bits);
}

int32_t DovrelProgramRecord::getInt(size_t offset) const noexcept
{
    if (offset > size - 4)
        return 0;
    return static_cast<int32_t>(getLittleEndian(bytes.data() + offset));
}

void DovrelProgramRecord::setInt(size_t offset, int32_t value) noexcept
{
    if (offset > size - 4)
        return;
    putLittleEndian(bytes.data() + offset, static_cast<uint32_t>(value));
}

std::string DovrelProgramRecord::getText(size_t offset, size_t capacity) const
{
    if (offset >= size || capacity == 0)
        return {};
    if (capacity > size - offset)
        capacity = size - offset;
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
    size_t length = 0;
    while (length < capacity && begin[length] != 0)
        ++length;
    return std::string(begin, length);
}

void DovrelProgramRecord::setText(size_t offset, size_t capacity, const std::string& text) noexcept
{
    if (offset >= size || capacity == 0)
        return;
    if (capacity > size - offset)
        capacity = size - offset;
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memset(bytes.data() + offset, 0, capacity);
    std::memcpy(bytes.data() + offset, text.data(), length);
}

int32_t DovrelProgramRecord::getMatrixLine(int32_t line) const noexcept
{
    if (line < 1 || line > matrixLineCount)
        return 0;
    return getInt(matrixLineOffset + 4 * static_cast<size_t>(line - 1));
}

void DovrelProgramRecord::setMatrixLine(int32_t line, int32_t value) noexcept
{
    if (line < 1 || line > matrixLineCount)
        return;
    setInt(matrixLineOffset + 4 * static_cast<size_t>(line - 1), value);
}

void DovrelProgramRecord::resetToDefaults() noexcept
{
    setFloat(formatOffset, formatValue);
    // The version text and its terminator only; the rest of its field is left alone.
    std::memcpy(bytes.data() + versionOffset, versionText, std::strlen(versionText) + 1);
    setProgramName(defaultProgramName);

    const auto& keys = DovrelParameterKeys::instance();
    for (int32_t p = 0; p < DovrelParameterKeys::parameterCount; ++p)
    {
        const auto field = keys.fieldOf(p);
        if (!field.resetOnLoad)
            continue;
        if (field.isInteger)
            setInt(field.offset, static_cast<int32_t>(field.defaultValue));
        else
            setFloat(field.offset, field.defaultValue);
    }
    setMatrixLine(12, 0);
    setMatrixLine(13, 0);
}

// --- DovrelParameterKeys ----------------------------------------------------------------

const DovrelParameterKeys& DovrelParameterKeys::instance()
{
    static const DovrelParameterKeys table;
    return table;
}

DovrelParameterKeys::DovrelParameterKeys()
{
    for (const auto& entry : floatKeys)
    {
        keys[static_cast<size_t>(entry.parameter)] = entry.key;
        fields[static_cast<size_t>(entry.parameter)] = {static_cast<size_t>(entry.offset),
                                                        entry.defaultValue, true, false};
    }
    for (const auto& entry : keptKeys)
    {
        keys[static_cast<size_t>(entry.parameter)] = entry.key;
        fields[static_cast<size_t>(entry.parameter)] = {static_cast<size_t>(entry.offset),
                                                        entry.defaultValue, false, false};
    }
    for (int32_t p = firstPanParameter; p <= lastPanParameter; ++p)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "QX_VCA_PAN%d", static_cast<int>(p - 63));
        keys[static_cast<size_t>(p)] = key;
        fields[static_cast<size_t>(p)] = {
            static_cast<size_t>(firstPanOffset + 4 * (p - firstPanParameter)), 0.5f, true, false};
    }
    for (int32_t p = firstMatrixParameter; p <= lastMatrixParameter; ++p)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "MATRIX_LINE_%d", static_cast<int>(p - 193));
        keys[static_cast<size_t>(p)] = key;
        const auto offset = DovrelProgramRecord::matrixLineOffset +
                            4 * static_cast<size_t>(p - firstMatrixParameter);
        const float def = p == firstMatrixParameter + 4 ? float(matrixLineFiveDefault) : 0.0f;
        fields[static_cast<size_t>(p)] = {offset, def, true, true};
    }
    // The model has a field but no key in the lookup; the readers test "SYNTH_MODE" first.
    fields[static_cast<size_t>(modelParameter)] = {DovrelProgramRecord::modelOffset, 0.0f, false,
                                                   false};
    for (int32_t p = 0; p < parameterCount; ++p)
        if (!keys[static_cast<size_t>(p)].empty())
            lookup.emplace(keys[static_cast<size_t>(p)], p);
}

int32_t DovrelParameterKeys::parameterIndexForKey(const char* key, KeyKind* kind) const
{
    if (kind != nullptr)
        *kind = KeyKind::none;
    if (key == nullptr)
        return -1;
    const auto found = lookup.find(key);
    if (found == lookup.end())
        return -1;
    if (kind != nullptr)
        *kind = fields[static_cast<size_t>(found->second)].isInteger ? KeyKind::matrixLine
                                                                     : KeyKind::floatField;
    return found->second;
}

const char* DovrelParameterKeys::keyOf(int32_t p) const noexcept
{
    if (p < 0 || p >= parameterCount || keys[static_cast<size_t>(p)].empty())
        return nullptr;
    return keys[static_cast<size_t>(p)].c_str();
}

const char* DovrelParameterKeys::getKey(int32_t p) const
{
    return keyOf(p);
}

DovrelParameterKeys::Field DovrelParameterKeys::fieldOf(int32_t p) const noexcept
{
    if (p < 0 || p >= parameterCount)
        return {};
    return fields[static_cast<size_t>(p)];
}
} // namespace dovrel
