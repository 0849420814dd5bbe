#pragma once

// Engine E's program record: the 1056-byte block that holds one sound. It is the unit of
// preset loading, of program selection and of the state the engine hands out through its
// chunk and its vendor-specific commands, so its byte layout is fixed: floats are IEEE 754
// single precision and integers 32-bit signed, both little-endian, whatever the machine.
//
//    0..3     format value (float, 1.0)
//    4..35    version text ("Dovrel V1.0")
//   36..559   parameter floats
//  560..611   matrix lines 1..13 (integers; 12 and 13 are reached by no key)
//  612..859   parameter floats
//  860..871   bank, sub-bank and preset menu positions (parameters 206..208)
//  872..999   preset path "bank/sub-bank/preset"
// 1000..1047  program name ("defaut")
// 1048..1051  MIDI channel (parameter 193, float)
// 1052..1055  model (parameter 156, "SYNTH_MODE"; below 0.5 model 3, else QX)
//
// Each parameter's key (the word of the preset texts and of the controller map), its field
// and its default are listed once, in the parameter table; DovrelParameterKeys indexes them.

#include "engine_framework/ParameterKeyTable.h"
#include "engines/dovrel/plugin/DovrelParameterTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace dovrel
{

class DovrelProgramRecord
{
public:
    static constexpr size_t size = 1056;

    static constexpr size_t formatOffset = 0;
    static constexpr size_t versionOffset = 4;
    static constexpr size_t versionSize = 32;
    static constexpr size_t matrixLineOffset = 560;
    static constexpr int32_t matrixLineCount = 13;
    static constexpr size_t menuOffset = 860;
    static constexpr size_t presetPathOffset = 872;
    static constexpr size_t presetPathSize = 128;
    static constexpr size_t programNameOffset = 1000;
    static constexpr size_t programNameSize = 48;
    static constexpr size_t midiChannelOffset = 1048;
    static constexpr size_t modelOffset = 1052;

    static constexpr float formatValue = 1.0f;
    static constexpr const char* versionText = "Dovrel V1.0";
    static constexpr const char* defaultProgramName = "defaut";

    // A new record is all zeros: no model, no path until the first load.
    DovrelProgramRecord() = default;

    float getFloat(size_t offset) const noexcept;
    void setFloat(size_t offset, float value) noexcept;
    int32_t getInt(size_t offset) const noexcept;
    void setInt(size_t offset, int32_t value) noexcept;

    // A zero-terminated text field of capacity bytes. Writing cuts the text to
    // capacity - 1 characters and zeroes the rest of the field; reading stops at the
    // field's end when the terminator is missing.
    std::string getText(size_t offset, size_t capacity) const;
    void setText(size_t offset, size_t capacity, const std::string& text) noexcept;

    // Matrix line 1..13; 0 for others (and writes to others are ignored).
    int32_t getMatrixLine(int32_t line) const noexcept;
    void setMatrixLine(int32_t line, int32_t value) noexcept;

    std::string getProgramName() const { return getText(programNameOffset, programNameSize); }
    void setProgramName(const std::string& name) noexcept
    {
        setText(programNameOffset, programNameSize, name);
    }
    std::string getPresetPath() const { return getText(presetPathOffset, presetPathSize); }
    void setPresetPath(const std::string& path) noexcept
    {
        setText(presetPathOffset, presetPathSize, path);
    }

    // The defaults written before a preset text is read: format value, version text (and
    // its terminator; the rest of the field stays), program name, every parameter default
    // and 0 in matrix lines 12 and 13. Menu positions, preset path, MIDI channel and model
    // are left as they are.
    void resetToDefaults() noexcept;

    uint8_t* data() noexcept { return bytes.data(); }
    const uint8_t* data() const noexcept { return bytes.data(); }

    bool operator==(const DovrelProgramRecord& other) const noexcept
    {
        return bytes == other.bytes;
    }
    bool operator!=(const DovrelProgramRecord& other) const noexcept { return !(*this == other); }

private:
    std::array<uint8_t, size> bytes{};
};

// The keys, fields and defaults of engine E's parameters.
class DovrelParameterKeys final : public ParameterKeyTable
{
public:
    static constexpr int32_t parameterCount = DovrelParameter::count;
    static constexpr int32_t lastKeyedParameter = DovrelParameter::footWheelControl;
    static constexpr int32_t modelParameter = DovrelParameter::synthMode;
    static constexpr int32_t midiChannelParameter = DovrelParameter::midiChannel;
    static constexpr int32_t firstMatrixParameter = DovrelParameter::firstMatrixLine;
    static constexpr int32_t lastMatrixParameter = DovrelParameter::lastMatrixLine;
    static constexpr int32_t bankMenuParameter = DovrelParameter::fichierMenu;
    static constexpr int32_t subBankMenuParameter = DovrelParameter::banqueMenu;
    static constexpr int32_t presetMenuParameter = DovrelParameter::instrumentMenu;
    static constexpr int32_t footParameter = DovrelParameter::footWheelControl;
    static constexpr size_t noField = static_cast<size_t>(-1);

    enum class KeyKind
    {
        none,
        floatField,
        matrixLine
    };

    struct Field
    {
        size_t offset = noField; // noField: the parameter has no record field
        float defaultValue = 0.0f;
        bool resetOnLoad = false; // written by resetToDefaults
        bool isInteger = false;   // a matrix line
    };

    static const DovrelParameterKeys& instance();

    // The parameter a key names and the kind of its field; SYNTH_MODE is not among the
    // keys (the readers test for it by name first). Exact, case-sensitive comparison.
    int32_t parameterIndexForKey(const char* key, KeyKind* kind) const;

    // The key of parameter p ("QX_VCA_PAN1".."QX_VCA_PAN32" for 64..95), or null.
    const char* keyOf(int32_t p) const noexcept;
    // The record field of parameter p (SYNTH_MODE's model field for 156).
    Field fieldOf(int32_t p) const noexcept;

    // ParameterKeyTable, as the framework's readers use it.
    int32_t findParameter(const char* key) const override
    {
        return parameterIndexForKey(key, nullptr);
    }
    const char* getKey(int32_t p) const override;

private:
    DovrelParameterKeys();

    std::array<std::string, parameterCount> keys;
    std::array<Field, parameterCount> fields;
    std::unordered_map<std::string, int32_t> lookup;
};
} // namespace dovrel
