/*
 * Keeps the bank, sub-bank and preset indices valid against a bank tree that may have been
 * rebuilt. refresh and relocate both end in moveTo, which works downwards because each count
 * depends on the index chosen above it. relocate turns the names saved by rememberNames back into
 * indices first.
 */
#include "engine_framework/PresetPosition.h"

#include "engine_framework/BankTree.h"

#include <algorithm>

int32_t PresetPosition::wrap(int32_t number, int32_t count) noexcept
{
    // With five entries, 5 gives 0 while -1 and -3 both give 4: one step past either end comes
    // round, but a larger step is not taken modulo.
    if (count <= 0 || number >= count)
        return 0;
    return number < 0 ? count - 1 : number;
}

float PresetPosition::fraction(int32_t number, int32_t count) noexcept
{
    // An empty level has no position: 0, and the load that follows finds nothing.
    return count > 0 ? static_cast<float>(number) / static_cast<float>(count) : 0.0f;
}

void PresetPosition::refresh(const BankTree* tree) noexcept
{
    moveTo(tree, bank, subBank, preset);
}

void PresetPosition::moveTo(const BankTree* tree, int32_t toBank, int32_t toSubBank,
                            int32_t toPreset) noexcept
{
    bankCount = tree != nullptr ? tree->getNumBanks() + 1 : 0;
    bank = wrap(toBank, bankCount);
    subBankCount = tree != nullptr ? tree->getSubBankCount(bank) : 0;
    subBank = wrap(toSubBank, subBankCount);
    // A negative count from the tree is taken as an empty level.
    presetCount = tree != nullptr ? std::max(tree->getPresetCount(bank, subBank), 0) : 0;
    preset = wrap(toPreset, presetCount);
}

void PresetPosition::rememberNames()
{
    rememberedBankName = bankName;
    rememberedSubBankName = subBankName;
    rememberedPresetName = presetName;
}

void PresetPosition::relocate(const BankTree* tree, std::string (*cut)(const std::string&))
{
    // Without a tree the position is kept, whereas moveTo would set it to 0.
    if (tree == nullptr)
        return;
    auto find = [cut](int32_t count, auto&& nameOf, const std::string& wanted)
    {
        for (int32_t i = 0; i < count; ++i)
            if ((cut != nullptr ? cut(nameOf(i)) : nameOf(i)) == wanted)
                return i;
        return 0;
    };
    // A bank not found gives 0, and the search goes on under bank 0, where a sub-bank of the same
    // name may still match.
    const int32_t b = find(
        tree->getNumBanks() + 1, [tree](int32_t i) { return tree->getBankName(i); },
        rememberedBankName);
    const int32_t s = find(
        tree->getSubBankCount(b), [tree, b](int32_t i) { return tree->getSubBankName(b, i); },
        rememberedSubBankName);
    const int32_t p = find(
        std::max(tree->getPresetCount(b, s), 0),
        [tree, b, s](int32_t i) { return tree->getPresetName(b, s, i); }, rememberedPresetName);
    moveTo(tree, b, s, p);
}

std::string PresetPosition::subBankNameOf(const BankTree* tree, int32_t bankIndex,
                                          int32_t subBankIndex) const
{
    if (tree == nullptr)
        return "Error";
    return tree->getSubBankName(bankIndex < 0 ? bank : bankIndex,
                                subBankIndex < 0 ? subBank : subBankIndex);
}

std::string PresetPosition::presetNameOf(const BankTree* tree, int32_t bankIndex,
                                         int32_t subBankIndex, int32_t presetIndex) const
{
    if (tree == nullptr)
        return "Error";
    // Only the two upper levels fall back to the current position; presetIndex goes to the tree as
    // given.
    return tree->getPresetName(bankIndex < 0 ? bank : bankIndex,
                               subBankIndex < 0 ? subBank : subBankIndex, presetIndex);
}
