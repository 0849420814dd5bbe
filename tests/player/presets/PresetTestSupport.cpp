/*
 * Supplies the preset tests with presets built from short sketches and with a running JUCE message
 * loop. A static initialiser registers the loop's environment before the tests run, and
 * deliverPostedMessages then pumps that loop so that listeners receive what was posted.
 */
#include "tests/player/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The notifications travel through JUCE's message loop; the test's thread is its
// message thread. juce_events needs no display.
class MessageLoopEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

// GoogleTest takes ownership of the environment and deletes it; the variable exists only so that
// its initialiser does the registration.
const auto* const messageLoop = ::testing::AddGlobalTestEnvironment(new MessageLoopEnvironment);
} // namespace

std::unique_ptr<juce::XmlElement> makePresetElement(const PresetSketch& sketch)
{
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto* id = preset->createNewChildElement("PresetId");
    id->setAttribute("id1", 1);
    id->setAttribute("id2", 2);
    id->setAttribute("ids", juce::String::fromUTF8(sketch.ids.c_str()));
    // Each value gets an element of its own, so several preset_cat values can stand side by side.
    // Empty values produce no element.
    auto addAttribute = [&](const char* key, const juce::String& value)
    {
        if (value.isNotEmpty())
            preset->createNewChildElement("PresetAttributes")->setAttribute(key, value);
    };
    addAttribute("instrument_name", sketch.instrument);
    addAttribute("preset_type", sketch.type);
    addAttribute("preset_name", sketch.name);
    for (const auto& cat : sketch.cats)
        addAttribute("preset_cat", cat);
    addAttribute("favourite", sketch.favourite);
    auto* parameter = preset->createNewChildElement("Parameter");
    parameter->setAttribute("param1", 0);
    parameter->setAttribute("param2", 17);
    return preset;
}

// The caller receives ownership of the new preset.
CVPreset* makePreset(const PresetSketch& sketch, bool isUser)
{
    return new CVPreset(*makePresetElement(sketch), isUser);
}

std::vector<std::string> listedIds(IPresetManager& manager)
{
    std::vector<std::string> ids;
    for (int i = 0; i < manager.getNumPresets(); ++i)
        ids.push_back(manager.getPreset(i)->ids);
    return ids;
}

void deliverPostedMessages()
{
    // Blocks for about 20 ms and must run on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
