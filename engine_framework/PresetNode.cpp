#include "engine_framework/PresetNode.h"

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

const PresetAttribute* PresetNode::findAttribute(const std::string& key) const
{
    for (const auto& attribute : attributes)
        if (attribute.key == key)
            return &attribute;
    return nullptr;
}
