#pragma once

// One preset of a bank tree: its name, its place, and the attributes its parameter text
// declares ("@ATTR key=value").

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PresetAttribute
{
    std::string key;
    std::string value;
};

class PresetNode
{
public:
    static constexpr size_t maxNameLength = 255;

    // 0, or -1 when the text is missing or longer than 255 characters (name kept).
    int32_t setName(const char* text);
    const std::string& getName() const noexcept { return name; }

    int32_t getNumber() const noexcept { return number; }
    void setNumber(int32_t n) noexcept { number = n; }

    // Where the preset lives, set when the "All" bank lists it.
    int32_t homeBank = -1;
    int32_t homeSubBank = -1;
    int32_t homePreset = -1;

    // A preset text's attribute word "key=value": the key is the text before the first "=",
    // the value all after it (both cut at 119 characters). 0 when added or when the key is
    // there already (the first value stays); -1 for a missing text or one without "=".
    static constexpr size_t maxAttributeLength = 119;
    int32_t addAttributeFromText(const char* text);

    // The first value given for a key is kept; later ones are not. Returns whether added.
    bool addAttribute(const std::string& key, const std::string& value);
    const PresetAttribute* findAttribute(const std::string& key) const;
    const std::vector<PresetAttribute>& getAttributes() const noexcept { return attributes; }

private:
    std::vector<PresetAttribute> attributes;
    int32_t number = -1;
    std::string name = "Preset?";
};
