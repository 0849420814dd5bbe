/*
 * Stores one sound as a block of bytes and finds the place of each parameter in it. The typed
 * accessors go through two helpers that fix the byte order, and they check the offset first, so a
 * field that does not exist reads as zero and ignores writes. A single table, built from the
 * parameter table on first use, links keys, parameter numbers and fields. Resetting the record
 * walks that table and writes the defaults of the fields marked for it.
 */
#include "engines/dovrel/plugin/DovrelProgramRecord.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace dovrel
{

namespace
{
// Shifting makes the stored order independent of the machine: 1.0f has the bits 0x3F800000 and is
// stored as 00 00 80 3F.
void putLittleEndian(uint8_t* at, uint32_t bits) noexcept
{
    at[0] = static_cast<uint8_t>(bits & 0xFF);
    at[1] = static_cast<uint8_t>((bits >> 8) & 0xFF);
    at[2] = static_cast<uint8_t>((bits >> 16) & 0xFF);
    at[3] = static_cast<uint8_t>((bits >> 24) & 0xFF);
}

uint32_t getLittleEndian(const uint8_t* at) noexcept
{
    // Each byte is widened before its shift; a plain int could not hold a top byte of 0x80 or more
    // shifted by 24.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
} // namespace

// --- DovrelProgramRecord --------------------------------------------------------------

float DovrelProgramRecord::getFloat(size_t offset) const noexcept
{
    // Compared this way round because offset + 4 would wrap for noField, the largest size_t. The
    // last offset that passes is 1052, the model.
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
    // Copies the bit pattern; a cast would convert the number.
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
    // The conversion keeps the two's complement bits, so -1 is stored as four bytes of FF and
    // getInt() gets it back.
    putLittleEndian(bytes.data() + offset, static_cast<uint32_t>(value));
}

std::string DovrelProgramRecord::getText(size_t offset, size_t capacity) const
{
    if (offset >= size || capacity == 0)
        return {};
    // A field that would run past the record is shortened: 48 bytes at offset 1050 become 6.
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
    // The capacity is at least 1 here, so the subtraction cannot wrap; one byte stays free for the
    // terminator.
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Zeroing the whole field removes the tail of a longer earlier text, which would otherwise
    // make two records with equal texts compare as different.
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
        // Parameters without a record field are skipped here too, since their entry keeps the
        // default of false.
        if (!field.resetOnLoad)
            continue;
        if (field.isInteger)
            setInt(field.offset, static_cast<int32_t>(field.defaultValue));
        else
            setFloat(field.offset, field.defaultValue);
    }
    // No parameter stands for these two lines, so the loop misses them and the previous sound's
    // values would stay.
    setMatrixLine(12, 0);
    setMatrixLine(13, 0);
}

// --- DovrelParameterKeys ----------------------------------------------------------------

const DovrelParameterKeys& DovrelParameterKeys::instance()
{
    // Built on the first call, with initialization that the language makes thread-safe, and
    // constant afterwards.
    static const DovrelParameterKeys table;
    return table;
}

DovrelParameterKeys::DovrelParameterKeys()
{
    using Kind = DovrelParameterInfo::FieldKind;
    for (int32_t p = 0; p < parameterCount; ++p)
    {
        const auto& row = DovrelParameterTable::at(p);
        const auto kind = row.field.kind;
        // These parameters keep an empty key and noField, so they are not found by key and the
        // record ignores accesses through their field.
        if (kind == Kind::none || kind == Kind::option)
            continue;
        // The model has a field but no key in the lookup; the readers test "SYNTH_MODE"
        // first.
        if (kind != Kind::model)
            keys[static_cast<size_t>(p)] = row.key;
        // Fields of other kinds, such as the model, get an offset but are left alone by
        // resetToDefaults().
        const bool resetOnLoad = kind == Kind::resetOnLoad || kind == Kind::matrixLine;
        fields[static_cast<size_t>(p)] = {static_cast<size_t>(row.field.offset),
                                          row.field.defaultValue, resetOnLoad,
                                          kind == Kind::matrixLine};
    }
    // emplace() does not replace an existing entry, so if two parameters shared a key, the lower
    // number would keep it.
    for (int32_t p = 0; p < parameterCount; ++p)
        if (!keys[static_cast<size_t>(p)].empty())
            lookup.emplace(keys[static_cast<size_t>(p)], p);
}

int32_t DovrelParameterKeys::parameterIndexForKey(const char* key, KeyKind* kind) const
{
    // Set before the early returns, so kind is defined for unknown and null keys as well.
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
    // The pointer refers to a string in the table and stays valid as long as the table exists.
    return keys[static_cast<size_t>(p)].c_str();
}

const char* DovrelParameterKeys::getKey(int32_t p) const
{
    return keyOf(p);
}

DovrelParameterKeys::Field DovrelParameterKeys::fieldOf(int32_t p) const noexcept
{
    // An entry with noField is returned, which the record's accessors answer with zero or by
    // ignoring the write.
    if (p < 0 || p >= parameterCount)
        return {};
    return fields[static_cast<size_t>(p)];
}
} // namespace dovrel
