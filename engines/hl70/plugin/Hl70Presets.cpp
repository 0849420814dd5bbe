// Hl70's presets: the default program, selection over the shared bank tree, the load of
// a preset folder ("Parametres" and the patch files "Patch1".."Patch8"), preset keys, and the
// controller map with its tuning lines. Message thread.

#include "engine_framework/BankTree.h"
#include "engine_framework/CWinFileIO.h"
#include "engine_framework/PresetNode.h"
#include "engine_framework/PresetPath.h"
#include "engines/hl70/plugin/Hl70.h"
#include "platform/CheckedXml.h"
#include "platform/DamagedFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace hl70
{
namespace
{
using T = Hl70ParameterTable;

constexpr size_t kWordCapacity = 32; // 31 characters and the terminator
constexpr int32_t kHeaderLineLength = 100;

// Cuts to kNameCapacity - 1 bytes, which leaves room for a terminator when the name is put into a
// field of kNameCapacity bytes.
std::string cutName(const std::string& text)
{
    return text.size() < Hl70::kNameCapacity ? text : text.substr(0, Hl70::kNameCapacity - 1);
}

bool startsWith(const char* text, const char* prefix) noexcept
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The program float a global key fills from a preset, -1 for none (lookup-only keys, tuning
// keys and keys without a place).
int32_t globalFloatOfKey(const char* key) noexcept
{
    // Walks two separate ranges of globals, kGlobalsBase to kGlobalsEnd and kGlobals2000 to
    // kLastIndex. The first row whose key matches decides, even when its answer is -1.
    for (int32_t i = T::kGlobalsBase; i <= T::kLastIndex; ++i)
    {
        // One past the first range the index jumps to the second, so the rows between them, which
        // belong to patch group B, are not looked up as globals.
        if (i == T::kGlobalsEnd + 1)
            i = T::kGlobals2000;
        const char* k = T::keyOfGlobal(i);
        if (k == nullptr || std::strcmp(k, key) != 0)
            continue;
        // Tuning values and the three menu positions are found but refused, so a line in a preset
        // text can neither retune the engine nor move the menus.
        if (T::isTuningIndex(i) || (i >= T::kBankMenu && i <= T::kPresetMenu))
            return -1;
        return T::programFloatOf(i);
    }
    return -1;
}

// The modulation rule for a patch key: the patch float of "MODULATIONnn_OUTPUT/INPUT/AMOUNT",
// -1 when the key resolves to nothing, -2 when it is no modulation key.
int32_t modulationPatchFloat(const char* key) noexcept
{
    int32_t index = -1;
    // "MODULATION" has 10 letters, so a key needs at least one more character to count as a
    // modulation key.
    if (std::strlen(key) < 11 || std::strncmp(key, "MODULATION", 10) != 0)
        return -2;
    // The key is resolved against block 0, so a group A index is already the local row and a group
    // B index only needs its base taken off. The index stays -1 when nothing matches.
    hl70KeyToIndex(0, key, index);
    if (index < 0)
        return -1;
    if (index < T::kGlobalsBase)
        return T::patchFloatOfA(index);
    return T::patchFloatOfB(index - T::kGroupBBase);
}
} // namespace

void Hl70::initVoiceBlockDefaults(int32_t block) noexcept
{
    T::writeBlockDefaults(program.values, block);
}

void Hl70::setDefaultProgram() noexcept
{
    T::writeDefaults(program.values);
    // The whole name field is cleared first, so no tail of a longer name stays behind the
    // terminator. The 8 bytes copied next are the seven letters of "default" and its terminator.
    std::memset(program.name(), 0, Hl70Program::kMaxNameLength + 1);
    std::memcpy(program.name(), "default", 8);
}

// Writes one key of a preset straight into the program's values. Blocks from 0 to kBlocks - 1 take
// patch keys, -1 takes global keys, and with another block number nothing happens. A key that has
// no place is dropped without a sign to the caller.
void Hl70::setValueByKey(const char* key, float value, int32_t block) noexcept
{
    if (key == nullptr)
        return;
    if (block >= 0 && block < T::kBlocks)
    {
        const int32_t line = modulationPatchFloat(key);
        int32_t at = line >= 0 ? line : -1;
        // Only -2, no modulation key at all, goes on to the table search. A modulation key that
        // resolved to nothing (-1) is dropped here and not looked for under the plain keys.
        if (line == -2)
        {
            // Group A is searched before group B, and both loops stop as soon as a place is found,
            // so a key present in both fills the group A float.
            for (int32_t k = 0; k < T::kGroupASize && at < 0; ++k)
                if (std::strcmp(T::keyOfA(k), key) == 0)
                    at = T::patchFloatOfA(k);
            for (int32_t k = 0; k < T::kGroupBSize && at < 0; ++k)
                if (std::strcmp(T::keyOfB(k), key) == 0)
                    at = T::patchFloatOfB(k);
        }
        // Blocks lie one after another in the program: place 5 of block 2 is value 2 *
        // kPatchFloats + 5.
        if (at >= 0)
            program.values[T::kPatchFloats * block + at] = value;
        return;
    }
    if (block == -1)
    {
        const int32_t at = globalFloatOfKey(key);
        if (at >= 0)
            program.values[at] = value;
    }
}

// The way back from a table position to its preset key and stored value. A negative block means
// the globals: the first range for group A, the range from kGlobals2000 for group B. Without a key
// the result is empty and value is 0.
std::string Hl70::keyForParameter(bool groupB, int32_t local, int32_t block, float& value) const
{
    value = 0.0f;
    int32_t index = -1;
    if (block >= 0)
        index = groupB ? T::kGroupBBase + T::kGroupBSize * block + local
                       : T::kGroupASize * block + local;
    else
        index = (groupB ? T::kGlobals2000 : T::kGlobalsBase) + local;
    // The index is classified again because local is not range checked above: one that runs into
    // another group gets no key instead of a key from the wrong table.
    const auto c = T::classify(index);
    const char* key = nullptr;
    if (c.group == Hl70Group::patchA && !groupB)
        key = T::keyOfA(c.local);
    else if (c.group == Hl70Group::patchB && groupB)
        key = T::keyOfB(c.local);
    else if ((c.group == Hl70Group::globals496 && !groupB) ||
             (c.group == Hl70Group::globals2000 && groupB))
        key = T::isTuningIndex(index) ? nullptr : T::keyOfGlobal(index);
    if (key == nullptr)
        return {};
    value = getValue(index);
    return key;
}

void Hl70::refreshCounts() noexcept
{
    presetPosition.refresh(tree);
}

// Moves the position, shows it in the three menu values and then loads. The result is that of
// loadPreset, 0 for loaded and 1 for not, and the position stays moved even when the load fails.
int32_t Hl70::selectPreset(int32_t bank, int32_t subBank, int32_t preset)
{
    {
        // The inner scope ends this section before loadPreset, which enters the same guard itself
        // once its file is open.
        const ExclusiveSection section(guard);
        auto& at = presetPosition;
        at.moveTo(tree, bank, subBank, preset);
        program.values[T::kFloatBankMenu] = PresetPosition::fraction(at.bank, at.bankCount);
        program.values[T::kFloatSubBankMenu] =
            PresetPosition::fraction(at.subBank, at.subBankCount);
        program.values[T::kFloatPresetMenu] = PresetPosition::fraction(at.preset, at.presetCount);
    }
    return loadPreset();
}

// Opens one patch file for reading and hands its ownership to the caller, or gives null. The
// number n counts from 1: sub-bank 2, preset 5 and n = 1 lead to "B2", "I5" and "Patch1" below the
// bank's folder.
std::unique_ptr<CCPFileIO> Hl70::openPatchFile(int32_t bank, int32_t subBank, int32_t preset,
                                               int32_t n) const
{
    if (tree == nullptr || n < 1 || n > T::kBlocks)
        return nullptr;
    auto file = CWinFileIO::create(&paths);
    if (file == nullptr)
        return nullptr;
    const auto separator = paths.getPathSeparator();
    const auto path = tree->getBankFolderPath(bank) + separator + "B" + std::to_string(subBank) +
                      separator + "I" + std::to_string(preset) + separator + "Patch" +
                      std::to_string(n);
    if (file->openInInstallFolder(path.c_str(), "rb") != CCPFileIO::ok)
    {
        file->close();
        return nullptr;
    }
    return file;
}

// Replaces the whole program with the preset at the current position. It returns 1, with the
// program's values as they were, when the tree is empty or the text cannot be opened. After that
// point it runs to the end and returns 0, even if the text breaks off early.
int32_t Hl70::loadPreset()
{
    refreshCounts();
    if (tree == nullptr || presetPosition.bankCount <= 0 || presetPosition.subBankCount <= 0 ||
        presetPosition.presetCount <= 0)
        return 1;
    // These are copies, so whatever toHomePosition does to them, presetPosition keeps the selected
    // place, from which the names are read further down.
    int32_t b = presetPosition.bank, s = presetPosition.subBank, p = presetPosition.preset;
    PresetNode* entry = tree->toHomePosition(b, s, p);
    // The text is opened first: when it is missing, the program and the core both keep the
    // preset they hold, rather than a record of defaults the core never heard of. A damaged
    // patch file would play another sound as surely as a damaged text.
    static const std::vector<std::string> patchFiles = []
    {
        // Built once, on the first load, with names counted from 1 as openPatchFile counts them.
        std::vector<std::string> names;
        for (int32_t n = 1; n <= T::kBlocks; ++n)
            names.push_back("Patch" + std::to_string(n));
        return names;
    }();
    auto file = tree->openParameterFileForLoad(b, s, p, entry, patchFiles);
    if (file == nullptr)
        return 1;

    // Held to the end of the load, so whoever takes the same guard does not meet a program that is
    // half defaults and half preset.
    const ExclusiveSection section(guard);
    allNotesOff();
    // Defaults go in before the text is read, so a key the preset lacks gets its default and not
    // the value of the preset before.
    setDefaultProgram();
    presetPosition.bankName = cutName(tree->getBankName(presetPosition.bank));
    presetPosition.subBankName =
        cutName(tree->getSubBankName(presetPosition.bank, presetPosition.subBank));
    presetPosition.presetName = cutName(
        tree->getPresetName(presetPosition.bank, presetPosition.subBank, presetPosition.preset));
    // The remembered names take the values just read, so after a load both sets agree.
    presetPosition.rememberedBankName = presetPosition.bankName;
    presetPosition.rememberedSubBankName = presetPosition.subBankName;
    presetPosition.rememberedPresetName = presetPosition.presetName;
    // Has to follow the three names, since it joins them into the program's path field.
    writeProgramPath();

    // The lists of voices per patch block are rebuilt from the text below; -1 marks a free slot.
    patchVoiceCount.fill(0);
    for (auto& list : patchVoices)
        list.fill(-1);
    // Marks blocks whose patch file was already tried, since several voices may share one patch.
    std::array<bool, T::kBlocks> loaded{};

    char key[kWordCapacity];
    bool header = true;
    while (file->readWord(key, sizeof key) == CCPFileIO::ok)
    {
        // Header lines are accepted only until the first real key. After that "Nom", "#" and
        // "@ATTR" have no special meaning and are read as keys.
        if (header)
        {
            if (std::strcmp(key, "Nom") == 0 || key[0] == '#')
            {
                // The text only has to be consumed, so this buffer is thrown away.
                char rest[kHeaderLineLength];
                file->readLine(kHeaderLineLength, rest);
                continue;
            }
            if (std::strcmp(key, "@ATTR") == 0)
            {
                // The attribute's text overwrites key, which is what lets the code below go on
                // with it as the first key.
                if (file->readWord(key, sizeof key) != CCPFileIO::ok)
                    break;
                // An attribute without a tree entry or without "=" ends the header and is
                // read as the first key.
                if (entry != nullptr && entry->addAttributeFromText(key) == 0)
                    continue;
            }
            header = false;
        }
        // Each key is followed by one number. When none can be read the loop ends, and what was
        // set so far stays.
        float value = 0.0f;
        if (file->readFloat(&value) != CCPFileIO::ok)
            break;
        int32_t index = -1;
        // Besides global values the text assigns patches to voices: a result from 0 to kVoices - 1
        // is the voice this line speaks of, others are plain globals. The value itself is stored
        // in both cases.
        const int32_t voice = hl70KeyToIndex(-1, key, index);
        setValueByKey(key, value, -1);
        if (voice < 0 || voice >= kVoices)
            continue;
        // The patch block of this voice: a whole number, 0 to 7 (outside values are held).
        const int32_t whole = std::isfinite(value)
                                  ? static_cast<int32_t>(std::fmax(-1.0f, std::fmin(8.0f, value)))
                                  : 0;
        const int32_t block = whole < 0 ? 0 : (whole > 7 ? 7 : whole);
        const auto at = static_cast<size_t>(block);
        // The voice joins its block in the order of the text. The bound matters when a text
        // repeats voice keys, which would otherwise write past the list.
        if (patchVoiceCount[at] < kVoices)
            patchVoices[at][static_cast<size_t>(patchVoiceCount[at]++)] = voice;
        if (loaded[at])
            continue;
        // Set before the file is opened, so a patch that fails to open is tried once only and its
        // block keeps the defaults.
        loaded[at] = true;
        auto patchFile = openPatchFile(b, s, p, block + 1);
        if (patchFile == nullptr)
            continue;
        char patchKey[kWordCapacity];
        float patchValue = 0.0f;
        // Reads pairs of key and number until either fails; the values read before that stay in
        // the block.
        while (patchFile->readWord(patchKey, sizeof patchKey) == CCPFileIO::ok &&
               patchFile->readFloat(&patchValue) == CCPFileIO::ok)
            setValueByKey(patchKey, patchValue, block);
        patchFile->close();
    }
    file->close();
    file.reset();
    // Comes after all files are read, when every value and voice list is in place.
    setProgram(0);
    updateDisplay();
    return 0;
}

void Hl70::writeProgramPath()
{
    const auto path = PresetPath::join(presetPosition.bankName, presetPosition.subBankName,
                                       presetPosition.presetName);
    // A path longer than the field is cut, and the field is terminated in each case.
    std::snprintf(program.path(), Hl70Program::kPathSize, "%s", path.c_str());
}

void Hl70::splitProgramPath()
{
    // The field may hold anything a chunk brought: read it within its bounds.
    char text[Hl70Program::kPathSize];
    std::memcpy(text, program.path(), sizeof text);
    // Forces an end for the split below: a field filled to its last byte loses that byte.
    text[sizeof text - 1] = 0;
    const auto parts = PresetPath::split(text, kNameCapacity);
    presetPosition.bankName = parts.bank;
    presetPosition.subBankName = parts.subBank;
    presetPosition.presetName = parts.preset;
}

void Hl70::relocateByNames()
{
    // The held names were shortened by cutName, so the same cut goes along for the names of the
    // tree; a long name would not match in its full length.
    presetPosition.relocate(tree, cutName);
}

std::string Hl70::bankName(int32_t bank) const
{
    if (tree == nullptr)
        return "Error";
    // A negative bank asks for the current one.
    return tree->getBankName(bank < 0 ? presetPosition.bank : bank);
}

std::string Hl70::subBankName(int32_t bank, int32_t subBank) const
{
    return presetPosition.subBankNameOf(tree, bank, subBank);
}

std::string Hl70::presetName(int32_t bank, int32_t subBank, int32_t preset) const
{
    return presetPosition.presetNameOf(tree, bank, subBank, preset);
}

// ---------------------------------------------------------------------------------------
// Controller map

namespace
{
// The rows that hold tuning values. The list is not a plain range: 2106 is left out.
constexpr int32_t kTuningIndices[11] = {2097, 2098, 2099, 2100, 2101, 2102,
                                        2103, 2104, 2105, 2107, 2108};

// "%f" with a point whatever the locale: six decimals.
std::string fixedSix(float value)
{
    // Large enough for each finite float: a sign, 39 digits, the point and six decimals make 47
    // characters.
    char text[64];
    // A value that is not finite is written as 0, so the file holds a plain number.
    const double v = std::isfinite(value) ? static_cast<double>(value) : 0.0;
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    // to_chars writes no terminator, so the string is built from the end it returns.
    return std::string(text, result.ptr);
}
} // namespace

// Reads lines of a key and a number into the controller map and the tuning values. It returns 1
// when the file cannot be opened and 0 otherwise, also when lines were lost.
int32_t Hl70::loadControllerMap()
{
    // Assignments and tunings are cleared before the file is opened, so a missing file leaves an
    // empty map and tunings of 0, not the former ones.
    controllerMap.clearAssignments();
    for (const int32_t i : kTuningIndices)
        program.values[T::programFloatOf(i)] = 0.0f;
    auto file = CWinFileIO::create(&paths);
    if (file == nullptr ||
        file->openInInstallFolder(paths.getControlMidiPath().c_str(), "r") != CCPFileIO::ok)
    {
        if (file != nullptr)
            file->close();
        return 1;
    }
    char word[kWordCapacity];
    // The first line the tables cannot hold: the next save would drop it, and everything
    // after it when the reading stops there.
    std::string firstLost;
    auto lose = [&firstLost](const char* line)
    {
        if (firstLost.empty())
            firstLost = line;
    };
    // Values the reader leaves alone when the text there is no number.
    constexpr int32_t noController = std::numeric_limits<int32_t>::min() + 1;
    const float noValue = std::numeric_limits<float>::quiet_NaN();
    while (file->readWord(word, sizeof word) == CCPFileIO::ok)
    {
        if (startsWith(word, "TUNE"))
        {
            float value = noValue;
            if (file->readFloat(&value) != CCPFileIO::ok)
            {
                lose(word);
                break;
            }
            // Text that is no number counts as lost, yet the line goes on with 0, and a known
            // tuning key gets that 0.
            if (std::isnan(value))
            {
                lose(word);
                value = 0.0f;
            }
            // Skips "TUNE" and one separator, whatever character that is. A shorter word gives an
            // empty key instead of a pointer past its end.
            const char* key = std::strlen(word) >= 5 ? word + 5 : "";
            bool known = false;
            for (const int32_t i : kTuningIndices)
                if (std::strcmp(key, T::keyOfGlobal(i)) == 0)
                {
                    program.values[T::programFloatOf(i)] = value;
                    known = true;
                }
            if (!known)
                lose(word);
            continue;
        }
        const char* key = word;
        // The prefix is optional, since the save writes some lines with "AUTO_" and some without.
        if (startsWith(key, "AUTO"))
            key = std::strlen(key) >= 5 ? key + 5 : "";
        int32_t block = 0;
        bool resolvable = true;
        // A patch key names its block: "VOIX_3_" has the digit at position 5 and the local key
        // from position 7, so "VOIX_3_ABC" is key "ABC" of block 3.
        if (startsWith(key, "VOIX"))
        {
            const char digit = std::strlen(key) >= 6 ? key[5] : '\0';
            resolvable = digit >= '0' && digit <= '7';
            block = resolvable ? digit - '0' : 0;
            key = std::strlen(key) >= 7 ? key + 7 : "";
        }
        int32_t index = -1;
        if (resolvable)
            hl70KeyToIndex(block, key, index);
        int32_t controller = noController;
        // The number is read even when the key was not resolved; left in place, it would be taken
        // for the next key.
        if (file->readInt(&controller) != CCPFileIO::ok)
        {
            lose(word);
            break;
        }
        if (controller == noController || !T::isIndex(index))
            lose(word);
        if (controller == noController)
            controller = -1;
        // A number outside the controller range leaves the parameter unassigned. With a known key
        // this is not counted as a lost line.
        if (T::isIndex(index) && controller >= 0 && controller < ControllerMap::controllerCount)
            controllerMap.assign(index, controller);
    }
    file->close();
    // A map the engine did not write whole: the file as it is stays beside it, before a
    // save can replace it.
    if (!firstLost.empty())
    {
        std::string full;
        if (file->resolveInInstallFolder(paths.getControlMidiPath().c_str(), full) == CCPFileIO::ok)
            DamagedFile::copyAside(juce::File(juce::String(full)),
                                   "has lines the engine cannot use, the first at \"" +
                                       CheckedXml::stringFromUtf8(firstLost) +
                                       "\"; a save would drop them");
    }
    return 0;
}

// Builds the whole map as text in memory before it opens the file, in the line forms
// loadControllerMap reads. Returns 0 when the map was written and 1 when not.
int32_t Hl70::saveControllerMap()
{
    std::string text;
    char line[128];
    auto controllerOf = [this](int32_t index)
    { return static_cast<int>(controllerMap.controllerOfParameter[static_cast<size_t>(index)]); };
    for (int32_t b = 0; b < T::kBlocks; ++b)
        for (int32_t k = 0; k < T::kGroupASize; ++k)
        {
            std::snprintf(line, sizeof line, "AUTO_VOIX_%d_%s %d\n", static_cast<int>(b),
                          T::keyOfA(k), controllerOf(T::kGroupASize * b + k));
            text += line;
        }
    for (int32_t i = T::kGlobalsBase; i <= T::kGlobalsEnd; ++i)
    {
        const char* key = T::keyOfGlobal(i);
        if (!T::isParameterValid(i) || key == nullptr)
            continue;
        std::snprintf(line, sizeof line, "AUTO_%s %d\n", key, controllerOf(i));
        text += line;
    }
    // Of group B only these local rows are written. Their lines carry no "AUTO_", which the loader
    // accepts as well.
    for (int32_t b = 0; b < T::kBlocks; ++b)
        for (const int32_t k : {0, 1, 2, 7, 10, 11, 12, 17})
        {
            std::snprintf(line, sizeof line, "VOIX_%d_%s %d\n", static_cast<int>(b), T::keyOfB(k),
                          controllerOf(T::kGroupBBase + T::kGroupBSize * b + k));
            text += line;
        }
    for (int32_t i = T::kGlobals2000; i <= T::kLastIndex; ++i)
    {
        if (T::isParameterValid(i))
        {
            std::snprintf(line, sizeof line, "%s %d\n", T::keyOfGlobal(i), controllerOf(i));
            text += line;
        }
        else if (T::isTuningIndex(i))
        {
            // Tuning rows store their value, not a controller: a value of 0.5 ends its line with
            // "0.500000".
            text += std::string("TUNE_") + T::keyOfGlobal(i) + " " +
                    fixedSix(program.values[T::programFloatOf(i)]) + "\n";
        }
    }
    // The file object commits the whole map at close: a temporary file renamed over it.
    auto file = CWinFileIO::create(&paths);
    if (file == nullptr ||
        file->openInInstallFolder(paths.getControlMidiPath().c_str(), "w") != CCPFileIO::ok)
    {
        if (file != nullptr)
            file->close();
        return 1;
    }
    const int32_t written = file->write(text.data(), 1, text.size());
    const int32_t closed = file->close();
    // Both results count, because the new map takes the place of the old one only at close; a good
    // write with a failed close has saved nothing.
    return written == CCPFileIO::ok && closed == CCPFileIO::ok ? 0 : 1;
}

} // namespace hl70
