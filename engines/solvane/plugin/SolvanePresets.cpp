// Solvane's preset texts and controller map over the shared store: selection by position,
// the load of the current preset, the keys of the texts and of the map. Message thread.

#include "engine_framework/BankTree.h"
#include "engine_framework/CCPFileIO.h"
#include "engine_framework/ParameterKeyTable.h"
#include "engine_framework/PresetNode.h"
#include "engine_framework/PresetPath.h"
#include "engine_framework/PresetText.h"
#include "engines/solvane/plugin/Solvane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace solvane
{
namespace
{
using T = SolvParameterTable;

constexpr const char* kMatrixPrefix = "MODULATION";
constexpr size_t kMatrixPrefixLength = 10;
constexpr const char* kAutoPrefix = "AUTO";
constexpr size_t kAutoPrefixLength = 5; // "AUTO_"

enum class MatrixPart
{
    none,
    output,
    input,
    amount
};

struct MatrixKey
{
    int32_t line = 0; // 1-6; 0 for a key that is no matrix key of a real line
    MatrixPart part = MatrixPart::none;
};

// "MODULATION" + two digits + "_" + OUTPUT, INPUT or AMOUNT. A line outside 1-6 has no slots
// in the program: such keys read as no matrix key at all.
MatrixKey parseMatrixKey(const std::string& key) noexcept
{
    MatrixKey result;
    if (key.size() < 11 || key.compare(0, kMatrixPrefixLength, kMatrixPrefix) != 0)
        return result;
    if (key.size() < 13 || key[10] < '0' || key[10] > '9' || key[11] < '0' || key[11] > '9' ||
        key[12] != '_')
        return result;
    const int32_t line = (key[10] - '0') * 10 + (key[11] - '0');
    if (line < 1 || line > T::kMatrixLines)
        return result;
    const char* suffix = key.c_str() + 13;
    if (std::strcmp(suffix, "OUTPUT") == 0)
        result.part = MatrixPart::output;
    else if (std::strcmp(suffix, "INPUT") == 0)
        result.part = MatrixPart::input;
    else if (std::strcmp(suffix, "AMOUNT") == 0)
        result.part = MatrixPart::amount;
    else
        return result;
    result.line = line;
    return result;
}

bool isPositionIndex(int32_t index) noexcept
{
    return index >= T::kBankPosition && index <= T::kPresetPosition;
}

// The plain keys of the table (matrix keys are built), each with its index. Built once, on
// the first use (a function-local static: thread-safe).
const std::unordered_map<std::string, int32_t>& plainKeys()
{
    static const auto keys = []
    {
        std::unordered_map<std::string, int32_t> map;
        for (int32_t i = 0; i < T::kIndexCount; ++i)
        {
            const auto& r = T::row(i);
            if (r.key != nullptr && *r.key != 0)
                map.emplace(r.key, i);
        }
        return map;
    }();
    return keys;
}

// The program slot a preset text's key fills; -1 for keys the text cannot set (the menu
// positions, "PARAM_FREQ_ECOUT", matrix lines outside 1-6, words outside the table).
int32_t slotOfTextKey(const std::string& key) noexcept
{
    // The wheel's key begins like a matrix key: it is looked up first.
    const auto& keys = plainKeys();
    if (const auto it = keys.find(key); it != keys.end())
        return isPositionIndex(it->second) ? -1 : T::slotOf(it->second);
    const MatrixKey m = parseMatrixKey(key);
    switch (m.part)
    {
    case MatrixPart::output:
        return 45 + 3 * m.line;
    case MatrixPart::input:
        return 46 + 3 * m.line;
    case MatrixPart::amount:
        return 47 + 3 * m.line;
    case MatrixPart::none:
        break;
    }
    return -1;
}

// The controller map's keys: "AUTO_" and the key for indices 0-41, the key alone for 100-151;
// a word beginning with "AUTO" (five characters or more) loses its first five when read.
class SolvMapKeys final : public ParameterKeyTable
{
public:
    SolvMapKeys()
    {
        char text[64];
        for (int32_t i = 0; i < T::kIndexCount; ++i)
        {
            const bool written =
                (i < T::kHostParameterCount || (i >= 100 && i < T::kEngineParameterCount)) &&
                !isPositionIndex(i) && i != T::kReferenceTone && i != T::kMidiChannel;
            if (!written || !T::keyOf(i, text, sizeof text) || text[0] == 0)
                continue;
            keys[static_cast<size_t>(i)] =
                (i < T::kHostParameterCount ? std::string(kAutoPrefix) + "_" : std::string()) +
                text;
        }
    }

    int32_t findParameter(const char* word) const override
    {
        if (word == nullptr)
            return -1;
        std::string key = word;
        if (key.size() >= kAutoPrefixLength && key.compare(0, 4, kAutoPrefix) == 0)
            key.erase(0, kAutoPrefixLength);
        const auto& plain = plainKeys();
        if (const auto it = plain.find(key); it != plain.end())
            return it->second;
        const MatrixKey m = parseMatrixKey(key);
        switch (m.part)
        {
        case MatrixPart::amount:
            return 35 + m.line;
        case MatrixPart::output:
            return 150 + 2 * m.line;
        case MatrixPart::input:
            return 151 + 2 * m.line;
        case MatrixPart::none:
            break;
        }
        return -1;
    }

    const char* getKey(int32_t p) const override
    {
        if (!T::isIndex(p) || keys[static_cast<size_t>(p)].empty())
            return nullptr;
        return keys[static_cast<size_t>(p)].c_str();
    }

private:
    std::string keys[T::kIndexCount];
};

const SolvMapKeys& mapKeys()
{
    static const SolvMapKeys keys;
    return keys;
}

// Fills the program from a preset text: every body word is a key followed by its value;
// keys the text cannot set take their value and drop it.
class SolvTextSink final : public PresetTextSink
{
public:
    explicit SolvTextSink(Solvane& owner)
        : engine(owner)
    {
    }
    bool isValueKey(const std::string& word) const override { return slotOfTextKey(word) >= 0; }
    void setValue(const std::string& key, float value) override
    {
        engine.setProgramValueByKey(key, value);
    }
    void setMatrixLine(int32_t, int32_t) override {}
    bool unknownWordsTakeAValue() const override { return true; }

private:
    Solvane& engine;
};

int32_t wrap(int32_t number, int32_t count) noexcept
{
    if (count <= 0 || number >= count)
        return 0;
    return number < 0 ? count - 1 : number;
}

// A 24-byte name field: at most 23 characters, always terminated.
void copyName(char (&to)[24], const std::string& from) noexcept
{
    std::snprintf(to, sizeof to, "%s", from.c_str());
}

// Raises the busy count for the whole of a selection or load: renders are silent meanwhile.
class BusyScope
{
public:
    explicit BusyScope(std::atomic<int32_t>& counter) noexcept
        : count(counter)
    {
        count.fetch_add(1);
    }
    ~BusyScope() { count.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<int32_t>& count;
};
} // namespace

bool Solvane::setProgramValueByKey(const std::string& key, float value) noexcept
{
    const int32_t s = slotOfTextKey(key);
    if (s < 0 || s >= SolvProgram::kSlotCount)
        return false;
    program.slots[s] = value;
    return true;
}

int32_t Solvane::selectPreset(int32_t bank, int32_t subBank, int32_t preset)
{
    // The busy count keeps renders silent for the whole selection; the exclusive section
    // waits for a render that was already past that test (one block at most).
    const BusyScope busy(busyCount);
    const ExclusiveSection section(guard);
    bankCount = tree != nullptr ? tree->getNumBanks() + 1 : 0;
    bankIndex = wrap(bank, bankCount);
    program.slots[SolvProgram::kBankSlot] = PresetPosition::fraction(bankIndex, bankCount);
    subBankCount = tree != nullptr && bankCount > 0 ? tree->getSubBankCount(bankIndex) : 0;
    subBankIndex = wrap(subBank, subBankCount);
    program.slots[SolvProgram::kSubBankSlot] = PresetPosition::fraction(subBankIndex, subBankCount);
    presetCount = tree != nullptr && subBankCount > 0
                      ? std::max(0, tree->getPresetCount(bankIndex, subBankIndex))
                      : 0;
    presetIndex = wrap(preset, presetCount);
    program.slots[SolvProgram::kPresetSlot] = PresetPosition::fraction(presetIndex, presetCount);
    // An empty bank or sub-bank holds nothing to load: the sound stays as it is.
    if (bankCount <= 0 || subBankCount <= 0 || presetCount <= 0)
        return 1;
    return loadPreset();
}

int32_t Solvane::loadPreset()
{
    const BusyScope busy(busyCount);
    const ExclusiveSection section(guard);
    allNotesOffAndReset();
    program.setDefault();

    bankCount = tree != nullptr ? tree->getNumBanks() + 1 : 0;
    bankIndex = wrap(bankIndex, bankCount);
    subBankCount = tree != nullptr && bankCount > 0 ? tree->getSubBankCount(bankIndex) : 0;
    subBankIndex = wrap(subBankIndex, subBankCount);
    presetCount = tree != nullptr && subBankCount > 0
                      ? std::max(0, tree->getPresetCount(bankIndex, subBankIndex))
                      : 0;
    presetIndex = wrap(presetIndex, presetCount);
    if (tree == nullptr || presetCount <= 0)
        return 1;

    int32_t b = bankIndex, s = subBankIndex, p = presetIndex;
    PresetNode* entry = tree->toHomePosition(b, s, p);
    auto file = tree->openParameterFileForLoad(b, s, p, entry);
    if (file == nullptr)
        return 1;

    copyName(bankName, tree->getBankName(bankIndex));
    copyName(subBankName_, tree->getSubBankName(bankIndex, subBankIndex));
    copyName(presetName_, tree->getPresetName(bankIndex, subBankIndex, presetIndex));
    std::memcpy(rememberedBankName, bankName, sizeof bankName);
    std::memcpy(rememberedSubBankName, subBankName_, sizeof subBankName_);
    std::memcpy(rememberedPresetName, presetName_, sizeof presetName_);
    // The path field holds 97 characters and its terminator.
    std::snprintf(program.path, sizeof program.path, "%s",
                  PresetPath::join(bankName, subBankName_, presetName_).c_str());

    const SolvProgram before = program;
    SolvTextSink sink(*this);
    PresetText::readAndClose(std::move(file), sink, entry);
    admitValues(program, before);
    setProgramAndResend(0);
    updateDisplay();
    return 0;
}

void Solvane::runDeferredLoad()
{
    // The position moved with the program change; the load runs here, on the message thread.
    loadPreset();
}

int32_t Solvane::readControllerMap()
{
    return controllerMap.readFromStore(&paths, mapKeys());
}

int32_t Solvane::writeControllerMap()
{
    return controllerMap.writeToStore(&paths, mapKeys());
}

} // namespace solvane
