#pragma once

// One sub-bank: an ordered list of presets. A sub-bank of an ordinary bank owns its
// presets; a sub-bank of the "All" bank lists presets owned elsewhere.

#include "engine_framework/PresetNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SubBankNode
{
public:
    static constexpr size_t maxNameLength = 255;

    int32_t setName(const char* text);
    const std::string& getName() const noexcept { return name; }

    int32_t getNumber() const noexcept { return number; }
    void setNumber(int32_t n) noexcept { number = n; }

    // Takes ownership; the preset's number becomes its position.
    void addPreset(std::unique_ptr<PresetNode> preset);
    // Lists a preset owned by another sub-bank; its number is left as it is.
    void appendNode(PresetNode* preset);

    PresetNode* getPreset(int32_t p) const noexcept;
    int32_t getPresetCount() const noexcept { return static_cast<int32_t>(presets.size()); }

private:
    std::vector<std::unique_ptr<PresetNode>> owned;
    std::vector<PresetNode*> presets;
    int32_t number = -1;
    std::string name = "SubBank?";
};
