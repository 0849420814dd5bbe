/*
 * Lists presets in order through plain pointers, while a second vector frees the ones this
 * sub-bank owns; those added with appendNode must outlive their use here.
 */
#include "engine_framework/SubBankNode.h"

#include <cstring>

int32_t SubBankNode::setName(const char* text)
{
    if (text == nullptr || std::strlen(text) > maxNameLength)
        return -1;
    name = text;
    return 0;
}

void SubBankNode::addPreset(std::unique_ptr<PresetNode> preset)
{
    if (preset == nullptr)
        return;
    // Taken before the push, so the first preset gets number 0.
    preset->setNumber(getPresetCount());
    presets.push_back(preset.get());
    owned.push_back(std::move(preset));
}

void SubBankNode::appendNode(PresetNode* preset)
{
    if (preset != nullptr)
        presets.push_back(preset);
}

PresetNode* SubBankNode::getPreset(int32_t p) const noexcept
{
    if (p < 0 || p >= getPresetCount())
        return nullptr;
    return presets[static_cast<size_t>(p)];
}
