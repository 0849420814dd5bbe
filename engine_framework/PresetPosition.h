#pragma once

// Where an engine stands in its bank tree: the current bank, sub-bank and preset, the counts
// of the levels around them, the names the program's path gave them, and the names
// remembered from the last load or chunk, by which a rebuilt tree finds the preset again.
//
// Bank indices run over the tree's banks and the aggregated "All" bank after them, so the
// bank count is one more than the tree's. Each index wraps into its count (at or past it: 0,
// negative: the last).
//
// Threads: the message thread changes it inside the engine's render guard section; the audio
// thread reads it in the render (MIDI bank select and program change).

#include <cstdint>
#include <string>

class BankTree;

struct PresetPosition
{
    int32_t bank = 0;
    int32_t subBank = 0;
    int32_t preset = 0;
    int32_t bankCount = 0;
    int32_t subBankCount = 0;
    int32_t presetCount = 0;
    std::string bankName, subBankName, presetName;
    std::string rememberedBankName, rememberedSubBankName, rememberedPresetName;

    // number within 0 .. count - 1; at or past count 0, negative the last (0 for no count).
    static int32_t wrap(int32_t number, int32_t count) noexcept;
    // number / count, 0 for an empty level.
    static float fraction(int32_t number, int32_t count) noexcept;

    // The counts read from the tree again, each index wrapped into its new count.
    void refresh(const BankTree* tree) noexcept;
    // Moves to the position, each index wrapped into its level's count.
    void moveTo(const BankTree* tree, int32_t bank, int32_t subBank, int32_t preset) noexcept;
    // The current names become the remembered ones.
    void rememberNames();
    // The first bank, sub-bank and preset bearing the remembered names (a name not found
    // leaves its level at 0), then the counts. cut shortens a tree name as the program's
    // path keeps it (null: compared whole).
    void relocate(const BankTree* tree, std::string (*cut)(const std::string&) = nullptr);

    // Names for the engine object: a negative bank or sub-bank is the current one.
    std::string subBankNameOf(const BankTree* tree, int32_t bankIndex, int32_t subBankIndex) const;
    std::string presetNameOf(const BankTree* tree, int32_t bankIndex, int32_t subBankIndex,
                             int32_t presetIndex) const;
};
