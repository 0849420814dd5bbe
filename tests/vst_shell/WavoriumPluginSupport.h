#pragma once

// What the tests of the deliverable share: "Wavorium.dll" from the staged installation,
// loaded by our host, over a private installation whose "database" holds the sine test
// engine as engine 0 ("solvane.dll") and engine 1 ("hl70.dll"), with small preset
// databases, and the player's state chunk read back as its element.

#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/AudioAnalysis.h"
#include "tools/vsthost/VstPluginHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace WavoriumPluginTest
{
inline juce::File stagedPlugin()
{
    return stagedInstallFolder().getChildFile("Wavorium.dll");
}

// Hosts differ in whether they unload a plug-in's file once its last effect is closed;
// these tests keep it loaded for the whole process. The player keeps the engine files it
// opened for good, and once its own file were unmapped, the list that holds them would read
// as a leak to the sanitizers' leak checker.
inline void keepPluginLoaded()
{
    static void* const handle =
        dlopen(stagedPlugin().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    (void)handle;
}

inline std::unique_ptr<VstPluginHost> loadPlayer(const VstHostSettings& settings = {})
{
    keepPluginLoaded();
    juce::String error;
    auto host = VstPluginHost::load(stagedPlugin(), error, settings);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// One factory preset of the databases: its identifier, name, engine and place in its
// engine's bank tree.
inline std::unique_ptr<juce::XmlElement> presetElement(const char* ids, const char* name,
                                                       const char* instrument, int id1, int id2)
{
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto* id = preset->createNewChildElement("PresetId");
    id->setAttribute("id1", id1);
    id->setAttribute("id2", id2);
    id->setAttribute("idj", juce::String(name));
    id->setAttribute("ids", ids);
    auto add = [&](const char* key, const char* value)
    { preset->createNewChildElement("PresetAttributes")->setAttribute(key, value); };
    add("instrument_name", instrument);
    add("preset_type", "Bass");
    add("preset_name", name);
    return preset;
}

// The installation: engines 0 and 1 are sine test engines, the others missing; "0.wvdtb"
// holds presets S1 and S2 of engine 0, "1.wvdtb" preset H1 of engine 1.
inline juce::File stageInstallation(ScopedTestEnvironment& env)
{
    auto install = TestEngines::stage(
        env, {{"solvane.dll", TestEngines::sineEngine()}, {"hl70.dll", TestEngines::sineEngine()}});
    juce::XmlElement list0("PresetList"), list1("PresetList");
    list0.addChildElement(presetElement("S1", "Alpha", "SOLVANE", 0, 0).release());
    list0.addChildElement(presetElement("S2", "Bravo", "SOLVANE", 1, 0).release());
    list1.addChildElement(presetElement("H1", "Charlie", "HL-70", 0, 0).release());
    EXPECT_TRUE(PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(0), list0));
    EXPECT_TRUE(PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(1), list1));
    return install;
}

// "plugin.prefs" as a previous session left it: the master tune and, when given, the
// preset the player starts with.
inline void writePreferences(double tune, const char* lastPresetId)
{
    juce::XmlElement root("WavoriumPreferences");
    if (lastPresetId != nullptr)
        root.createNewChildElement("lastpreset")->setAttribute("presetid", lastPresetId);
    root.setAttribute("tune", tune);
    EXPECT_TRUE(PlayerDataStream::writeFile(PlayerFiles::pluginPrefsFile(), root));
}

// The state chunk as the player's state element; null when it is not one.
inline std::unique_ptr<juce::XmlElement> chunkElement(const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() == 0)
        return nullptr;
    return PlayerDataStream::fromMemory(chunk.getData(), chunk.getSize());
}

inline double channelRms(const std::vector<std::vector<float>>& out)
{
    return out.empty() ? 0.0 : audio_analysis::rms(out[0]);
}

// The sine test engine's voice: amplitude 0.25, so rms 0.25/sqrt(2).
static constexpr double kSineRms = 0.17677669529663687;

inline double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
} // namespace WavoriumPluginTest
