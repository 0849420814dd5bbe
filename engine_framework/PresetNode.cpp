/*
 * Stores a preset's attributes in the order given, with the linear search of findAttribute behind
 * addAttribute keeping each key single.
 */
#include "engine_framework/PresetNode.h"

#include <algorithm>
#include <cstring>

int32_t PresetNode::setName(const char* text)
{
    if (text == nullptr || std::strlen(text) > maxNameLength)
        return -1;
    name = text;
    return 0;
}

bool PresetNode::addAttribute(const std::string& key, const std::string& value)
{
    if (findAttribute(key) != nullptr)
        return false;
    attributes.push_back({key, value});
    return true;
}

// The pointer is into the vector, so a later addAttribute may invalidate it.
const PresetAttribute* PresetNode::findAttribute(const std::string& key) const
{
    for (const auto& attribute : attributes)
        if (attribute.key == key)
            return &attribute;
    return nullptr;
}

int32_t PresetNode::addAttributeFromText(const char* text)
{
    if (text == nullptr)
        return -1;
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr)
        return -1;
    const auto keyLength = std::min(static_cast<size_t>(equals - text), maxAttributeLength);
    const auto valueLength = std::min(std::strlen(equals + 1), maxAttributeLength);
    // The cut comes first, so two long keys alike in their first 119 characters count as the same
    // key.
    addAttribute(std::string(text, keyLength), std::string(equals + 1, valueLength));
    return 0;
}
