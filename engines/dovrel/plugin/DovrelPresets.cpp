// Dovrel: preset selection and loading, the program record's keys, the controller map and
// the controller ramps.

#include "engine_framework/BankTree.h"
#include "engine_framework/CCPFileIO.h"
#include "engine_framework/PresetNode.h"
#include "engine_framework/PresetPath.h"
#include "engine_framework/PresetText.h"
#include "engines/dovrel/plugin/Dovrel.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace dovrel
{

namespace
{
// Collects what a parameter text holds, so that the file is read before the instance is
// touched; the values are written into the record inside the exclusive section.
class CollectingSink final : public PresetTextSink
{
public:
    // SYNTH_MODE is accepted by name because the key lookup leaves it out. Otherwise only the keys
    // of float fields count as values; a matrix line's key is refused here, and such lines arrive
    // through setMatrixLine() with their number.
    bool isValueKey(const std::string& word) const override
    {
        if (word == PresetText::synthModeKey)
            return true;
        DovrelParameterKeys::KeyKind kind = DovrelParameterKeys::KeyKind::none;
        // The lookup fills kind before the right-hand side reads it, so the order of the two tests
        // matters.
        return DovrelParameterKeys::instance().parameterIndexForKey(word.c_str(), &kind) >= 0 &&
               kind == DovrelParameterKeys::KeyKind::floatField;
    }
    void setValue(const std::string& key, float value) override { values.emplace_back(key, value); }
    void setMatrixLine(int32_t line, int32_t value) override { lines.emplace_back(line, value); }

    // Both lists keep the order of the calls, repeats included; when loadCurrentPreset() replays
    // them, the last value given for a key or a line wins.
    std::vector<std::pair<std::string, float>> values;
    std::vector<std::pair<int32_t, int32_t>> lines;
};

std::string cutName(std::string name)
{
    // One place of nameCapacity is kept back for a terminator, so a name of exactly nameCapacity
    // characters loses its last one.
    if (name.size() > Dovrel::nameCapacity - 1)
        name.resize(Dovrel::nameCapacity - 1);
    return name;
}
} // namespace

// --- Positions -------------------------------------------------------------------------------

int32_t Dovrel::clampToCount(int32_t number, int32_t count) noexcept
{
    // A number outside the range jumps to the opposite end: with a count of 5, 5 becomes 0 and -1
    // becomes 4. It is not a modulo, so 7 also gives 0 and -3 also gives 4.
    if (number >= count)
        number = 0;
    if (number < 0)
        number = count - 1;
    // A count of 0 or less leaves no valid number; 0 stands for "nothing there".
    return number < 0 ? 0 : number;
}

int32_t Dovrel::positionToIndex(float position, int32_t count) noexcept
{
    // NaN and the infinities select the first entry; they have no integer value to convert to.
    if (!std::isfinite(position))
        return 0;
    // The added half absorbs the rounding of the quotient that setMenuField() stores. Entry 2 of 5
    // is stored as 0.4, gives 2.5 here and is cut to 2; without the half, a quotient stored
    // slightly low would select the entry before.
    const double scaled = static_cast<double>(position) * count + 0.5;
    // The limits are tested on the double because casting a value outside the int32_t range is
    // undefined.
    auto index = scaled >= 2147483647.0    ? 2147483647
                 : scaled <= -2147483647.0 ? -2147483647
                                           : static_cast<int32_t>(scaled);
    // The upper bound comes before the lower one: with a count of 0 the index first becomes -1 and
    // then 0. A position of 1.0 among 5 entries gives 5 and is brought down to 4.
    if (index >= count)
        index = count - 1;
    if (index < 0)
        index = 0;
    return index;
}

void Dovrel::setMenuField(int32_t parameter, int32_t number, int32_t count) noexcept
{
    // With nothing to choose from (a count of 0) the menu stands at 0.
    const float position =
        count > 0 ? static_cast<float>(number) / static_cast<float>(count) : 0.0f;
    // Entry 4 of 5 is stored as 0.8, which positionToIndex() turns back into 4 as long as the
    // count is the same.
    record.setFloat(DovrelParameterKeys::instance().fieldOf(parameter).offset, position);
}

void Dovrel::applySelection(int32_t level) noexcept
{
    // The level tells which menu moved: 0 or less the bank, 1 the sub-bank, anything higher the
    // preset. The levels below it are worked out again from their stored positions, because their
    // counts depend on the choice above: a preset position of 0.5 is entry 2 of 4 but entry 5 of
    // 10.
    const auto& keys = DovrelParameterKeys::instance();
    if (level <= 0)
    {
        // The bank menu has one entry more than the tree's getNumBanks(). Selection by index,
        // loading and the search by name add the same one, and they have to agree or a stored
        // position would mean another bank.
        presetPosition.bankCount = tree->getNumBanks() + 1;
        presetPosition.bank = positionToIndex(
            record.getFloat(keys.fieldOf(DovrelParameterKeys::bankMenuParameter).offset),
            presetPosition.bankCount);
    }
    if (level <= 1)
    {
        presetPosition.subBankCount = tree->getSubBankCount(presetPosition.bank);
        presetPosition.subBank = positionToIndex(
            record.getFloat(keys.fieldOf(DovrelParameterKeys::subBankMenuParameter).offset),
            presetPosition.subBankCount);
    }
    presetPosition.presetCount = tree->getPresetCount(presetPosition.bank, presetPosition.subBank);
    presetPosition.preset = positionToIndex(
        record.getFloat(keys.fieldOf(DovrelParameterKeys::presetMenuParameter).offset),
        presetPosition.presetCount);

    // A MIDI bank select or program change asks for a load; it runs on the message thread.
    programChange.positionMoved();
}

void Dovrel::selectPresetByIndex(int32_t bank, int32_t subBank, int32_t preset)
{
    // Works from the top down, since each count can only be asked for once the level above is
    // settled. The clamped numbers, not the arguments, go into the menu fields, so the menus show
    // what is loaded.
    presetPosition.bankCount = tree->getNumBanks() + 1;
    presetPosition.bank = clampToCount(bank, presetPosition.bankCount);
    setMenuField(DovrelParameterKeys::bankMenuParameter, presetPosition.bank,
                 presetPosition.bankCount);
    presetPosition.subBankCount = tree->getSubBankCount(presetPosition.bank);
    presetPosition.subBank = clampToCount(subBank, presetPosition.subBankCount);
    setMenuField(DovrelParameterKeys::subBankMenuParameter, presetPosition.subBank,
                 presetPosition.subBankCount);
    presetPosition.presetCount = tree->getPresetCount(presetPosition.bank, presetPosition.subBank);
    presetPosition.preset = clampToCount(preset, presetPosition.presetCount);
    setMenuField(DovrelParameterKeys::presetMenuParameter, presetPosition.preset,
                 presetPosition.presetCount);
    loadCurrentPreset();
}

int32_t Dovrel::loadCurrentPreset()
{
    // Counts and indices are settled again because the tree may have changed since they were set,
    // and the searches by name leave an index untouched when they find nothing. Returns 0 after a
    // load and 1 when no parameter file could be opened.
    presetPosition.bankCount = tree->getNumBanks() + 1;
    presetPosition.bank = clampToCount(presetPosition.bank, presetPosition.bankCount);
    presetPosition.subBankCount = tree->getSubBankCount(presetPosition.bank);
    presetPosition.subBank = clampToCount(presetPosition.subBank, presetPosition.subBankCount);
    presetPosition.presetCount = tree->getPresetCount(presetPosition.bank, presetPosition.subBank);
    presetPosition.preset = clampToCount(presetPosition.preset, presetPosition.presetCount);

    // The tree works on these copies; the names below are asked for with the indices in
    // presetPosition.
    int32_t b = presetPosition.bank, s = presetPosition.subBank, p = presetPosition.preset;
    PresetNode* entry = tree->toHomePosition(b, s, p);
    auto file = tree->openParameterFileForLoad(b, s, p, entry);

    if (file == nullptr)
    {
        // Without a file the sound is still silenced and the record reset, but no new names are
        // remembered and the display is not updated.
        ExclusiveSection exclusive(guard);
        onAllSoundOff();
        resetProgramRecord();
        synth.settleWhileNoRender();
        return 1;
    }

    // The names are fetched and cut before the exclusive section opens, since renders return at
    // once while it is open.
    const std::string bankName = cutName(tree->getBankName(presetPosition.bank));
    const std::string subBankName =
        cutName(tree->getSubBankName(presetPosition.bank, presetPosition.subBank));
    const std::string presetName = cutName(
        tree->getPresetName(presetPosition.bank, presetPosition.subBank, presetPosition.preset));

    CollectingSink sink;
    PresetText::readAndClose(std::move(file), sink, entry);

    {
        ExclusiveSection exclusive(guard);
        onAllSoundOff();
        // The reset comes before the values are applied, so a parameter that the text does not
        // mention gets its default and does not keep the previous sound's value.
        resetProgramRecord();

        // The remembered names are what presetTreeChanged() searches for later.
        presetPosition.bankName = presetPosition.rememberedBankName = bankName;
        presetPosition.subBankName = presetPosition.rememberedSubBankName = subBankName;
        presetPosition.presetName = presetPosition.rememberedPresetName = presetName;
        // The path field holds 127 characters; a longer path is cut there.
        record.setPresetPath(PresetPath::join(bankName, subBankName, presetName));

        // The channel is not among the defaults that the record's resetToDefaults() writes, so it
        // is put back to 0 here, in the record and in the member together.
        if (midiChannel != 0)
        {
            synth.allNotesOff();
            record.setFloat(DovrelProgramRecord::midiChannelOffset, 0.0f);
            midiChannel = 0;
        }

        // The values go straight into the record by key. Keys without a parameter are ignored, as
        // are matrix lines outside 1..13.
        for (const auto& [key, value] : sink.values)
            setRecordValueByKey(key, value);
        for (const auto& [line, value] : sink.lines)
            record.setMatrixLine(line, value);

        // These steps need the record complete, so they follow the values, and they stay inside
        // the section.
        holdOutputGainCeiling();
        setProgram(0);
        synth.settleWhileNoRender();
    }
    // The section has closed by now, so time spent here does not hold up rendering.
    updateDisplay();
    return 0;
}

void Dovrel::selectBankByName(const std::string& name)
{
    // Takes the first bank whose name matches exactly. Without a match the index stays as it was,
    // even if it now lies beyond the new count; loadCurrentPreset() clamps it.
    presetPosition.bankCount = tree->getNumBanks() + 1;
    for (int32_t i = 0; i < presetPosition.bankCount; ++i)
    {
        if (tree->getBankName(i) == name)
        {
            presetPosition.bank = i;
            return;
        }
    }
}

void Dovrel::selectSubBankByName(const std::string& name)
{
    // Searches only within the bank in presetPosition, so the bank must be settled first.
    presetPosition.subBankCount = tree->getSubBankCount(presetPosition.bank);
    for (int32_t i = 0; i < presetPosition.subBankCount; ++i)
    {
        if (tree->getSubBankName(presetPosition.bank, i) == name)
        {
            presetPosition.subBank = i;
            return;
        }
    }
}

void Dovrel::selectPresetByName(const std::string& name)
{
    presetPosition.presetCount = tree->getPresetCount(presetPosition.bank, presetPosition.subBank);
    for (int32_t i = 0; i < presetPosition.presetCount; ++i)
    {
        if (tree->getPresetName(presetPosition.bank, presetPosition.subBank, i) == name)
        {
            presetPosition.preset = i;
            return;
        }
    }
}

void Dovrel::presetTreeChanged()
{
    // The order matters, since each search uses the index found by the one before. If the
    // remembered bank moves from 1 to 2, its sub-bank is then looked up in bank 2. Neither the
    // menu fields nor the sound change here.
    selectBankByName(presetPosition.rememberedBankName);
    selectSubBankByName(presetPosition.rememberedSubBankName);
    selectPresetByName(presetPosition.rememberedPresetName);
}

void Dovrel::getBankName(int32_t bank, char* text, size_t capacity) const
{
    if (text == nullptr || capacity == 0)
        return;
    std::snprintf(text, capacity, "%s", tree->getBankName(bank).c_str());
}

int32_t Dovrel::getSubBankCount(int32_t bank) const
{
    return tree->getSubBankCount(bank);
}

int32_t Dovrel::getPresetCount(int32_t bank, int32_t subBank) const
{
    return tree->getPresetCount(bank, subBank);
}

// --- Program record keys --------------------------------------------------------------------

void Dovrel::setRecordValueByKey(const std::string& key, float value) noexcept
{
    // This test must come first: the lookup has no entry for SYNTH_MODE and would drop it as
    // unknown.
    if (key == PresetText::synthModeKey)
    {
        record.setFloat(DovrelProgramRecord::modelOffset, value);
        return;
    }
    DovrelParameterKeys::KeyKind kind = DovrelParameterKeys::KeyKind::none;
    const auto p = DovrelParameterKeys::instance().parameterIndexForKey(key.c_str(), &kind);
    if (p < 0)
        return;
    const auto field = DovrelParameterKeys::instance().fieldOf(p);
    // Matrix lines are integers in the record, so a fraction is cut off: 15.9 is stored as 15.
    if (kind == DovrelParameterKeys::KeyKind::matrixLine)
        record.setInt(field.offset, static_cast<int32_t>(value));
    else
        record.setFloat(field.offset, value);
}

void Dovrel::setMatrixLineByKey(const std::string& key, int32_t value) noexcept
{
    static constexpr const char* prefix = "MATRIX_LINE_";
    static constexpr size_t prefixLength = 12;
    // One or two digits must follow the prefix. The limit also keeps the sum below 100, so it
    // cannot overflow.
    if (key.size() <= prefixLength || key.size() > prefixLength + 2 ||
        key.compare(0, prefixLength, prefix) != 0)
        return;
    int32_t line = 0;
    for (size_t i = prefixLength; i < key.size(); ++i)
    {
        if (key[i] < '0' || key[i] > '9')
            return;
        // "MATRIX_LINE_13" gives 1 and then 1 * 10 + 3 = 13. Numbers such as 0 or 14 get through
        // here and are ignored by the record.
        line = line * 10 + (key[i] - '0');
    }
    record.setMatrixLine(line, value);
}

std::string Dovrel::keyForParameter(int32_t p, float* value) const
{
    // Cleared before the checks, so the caller reads 0 whenever the returned key is empty.
    if (value != nullptr)
        *value = 0.0f;
    if (p < 0 || p > DovrelParameterKeys::lastKeyedParameter)
        return {};
    if (p >= DovrelParameterKeys::bankMenuParameter &&
        p <= DovrelParameterKeys::presetMenuParameter)
        return {};
    const auto& keys = DovrelParameterKeys::instance();
    const char* key = keys.keyOf(p);
    // Parameters without a key end here, among them the model, whose word is kept out of the
    // table.
    if (key == nullptr)
        return {};
    const auto field = keys.fieldOf(p);
    if (value != nullptr)
        *value = field.isInteger ? static_cast<float>(record.getInt(field.offset))
                                 : record.getFloat(field.offset);
    return key;
}

// --- Controller map --------------------------------------------------------------------------

int32_t Dovrel::readControllerMap()
{
    return controllerMap.readFromStore(paths, DovrelParameterKeys::instance());
}

int32_t Dovrel::writeControllerMap()
{
    return controllerMap.writeToStore(paths, DovrelParameterKeys::instance());
}

void Dovrel::handleController(int controller, int value) noexcept
{
    // In MIDI these two controllers are the coarse and fine bank select; here 0 moves the bank
    // menu and 32 the sub-bank menu.
    if (controller == 0 || controller == 32)
    {
        const bool bankLevel = controller == 0;
        const int32_t count = bankLevel ? presetPosition.bankCount : presetPosition.subBankCount;
        const int32_t parameter = bankLevel ? DovrelParameterKeys::bankMenuParameter
                                            : DovrelParameterKeys::subBankMenuParameter;
        // Nothing to select from, or already there: the message changes nothing.
        float f;
        if (!DeferredProgramChange::menuMove(value, count, getParameter(parameter), f))
            return;
        // Armed before the parameter moves, so that a move reported to programChange finds the
        // request already in place.
        programChange.arm();
        setParameter(parameter, f);
        return;
    }
    // Controller 64, the sustain pedal in MIDI, is not handed to the controller map from here.
    if (controller == 64 || controller < 0 || controller >= controllerCount)
        return;

    takeController(controller, value);
}
} // namespace dovrel
