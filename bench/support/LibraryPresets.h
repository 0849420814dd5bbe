#pragma once

// The presets of a large library installed over the factory one, as the start-up benchmarks
// add them to engine B's database: preset i of such a library, with its identifiers and the
// attributes the browser indexes.

#include <juce_core/juce_core.h>

#include <memory>

namespace LibraryPresets
{
inline std::unique_ptr<juce::XmlElement> make(int i)
{
    static const char* const types[] = {"Pad", "Bass", "Lead", "Piano", "Organ", "Strings"};
    static const char* const characters[] = {"Simple", "Soft", "Bright", "Dark", "Long", "Short"};
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto* id = preset->createNewChildElement("PresetId");
    id->setAttribute("id1", 1000 + i);
    id->setAttribute("id2", 0);
    id->setAttribute("idj", "");
    id->setAttribute("ids", "BXX0_" + juce::String(i));
    const auto attribute = [&preset](const char* key, const juce::String& value)
    { preset->createNewChildElement("PresetAttributes")->setAttribute(key, value); };
    attribute("instrument_name", "BREX");
    attribute("preset_type", types[i % 6]);
    attribute("preset_cat", characters[i % 6]);
    attribute("preset_cat", characters[(i / 6) % 6]);
    attribute("preset_name", "Library-" + juce::String(i));
    attribute("preset_sdesigner", "Designer " + juce::String(i % 20));
    return preset;
}
} // namespace LibraryPresets
