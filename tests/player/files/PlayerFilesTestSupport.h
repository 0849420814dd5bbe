#pragma once

// What the tests of the player's presets, snapshots, files and host state share: a private
// installation with the sine test engines as engines 0 (SOLVANE), 1 (HL-70) and 2 (BREX),
// engine 3 (KOV3400) missing, and preset databases written for them; a message loop on the
// test's main thread; an editor that records what the player tells it; and a file asker
// that answers the player's file choosers without a window.

#include "keyboard/sim/SimulatedMidiPorts.h"
#include "player/IVelmoraEditor.h"
#include "player/PlayerDataStream.h"
#include "player/PlayerFiles.h"
#include "player/Tonedeck.h"
#include "player/presets/CVPreset.h"
#include "tests/player/RecordingEditor.h"
#include "tests/player/engines/TestEngines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PlayerFilesTest
{
inline void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

template <typename Condition>
bool pumpUntil(Condition condition, int limitMs = 3000)
{
    for (int waited = 0; waited < limitMs && !condition(); waited += 10)
        pumpMessages(10);
    return condition();
}

// A file's bytes as they stand on disk (empty if it cannot be read).
inline juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

struct TestPreset
{
    const char* ids;
    const char* name;
    const char* instrument;
    const char* type;
    int32_t id1, id2;
};

// The staged factory presets; the browser's list sorts them by name, so this is also
// their list order.
inline const std::vector<TestPreset>& factoryPresets()
{
    static const std::vector<TestPreset> presets{
        {"S1", "Alpha", "SOLVANE", "Bass", 0, 0}, {"S2", "Bravo", "SOLVANE", "Pad", 5, 1},
        {"H1", "Charlie", "HL-70", "Lead", 1, 0}, {"H2", "Delta", "HL-70", "Bass", 2, 0},
        {"K1", "Echo", "KOV3400", "Bass", 0, 0},  {"S3", "Foxtrot", "SOLVANE", "Organ", 3, 0},
    };
    return presets;
}

inline std::unique_ptr<juce::XmlElement> presetElement(const TestPreset& p)
{
    auto preset = std::make_unique<juce::XmlElement>("Preset");
    auto* id = preset->createNewChildElement("PresetId");
    id->setAttribute("id1", p.id1);
    id->setAttribute("id2", p.id2);
    id->setAttribute("idj", juce::String(p.name));
    id->setAttribute("ids", p.ids);
    auto add = [&](const char* key, const char* value)
    { preset->createNewChildElement("PresetAttributes")->setAttribute(key, value); };
    add("instrument_name", p.instrument);
    add("preset_type", p.type);
    add("preset_name", p.name);
    // Cutoff (performance parameter 1) goes to engine parameter 40 in every test preset.
    auto* mapping = preset->createNewChildElement("Parameter");
    mapping->setAttribute("param1", 1);
    mapping->setAttribute("param2", 40);
    return preset;
}

// "0.wvdtb" holds the SOLVANE and KOV3400 presets, "1.wvdtb" the HL-70 ones.
inline void writeDatabases()
{
    juce::XmlElement list0("PresetList"), list1("PresetList");
    for (const auto& p : factoryPresets())
        (juce::String(p.instrument) == "HL-70" ? list1 : list0)
            .addChildElement(presetElement(p).release());
    ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(0), list0));
    ASSERT_TRUE(PlayerDataStream::writeFile(PlayerFiles::presetDatabaseFile(1), list1));
}

using player_test_support::RecordingEditor;

class PlayerFilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()},
                                 {"hl70.dll", TestEngines::sineEngine()},
                                 {"bxm.dll", TestEngines::sineEngine()}});
        writeDatabases();
    }

    void TearDown() override
    {
        for (auto& p : players)
            p->setActiveEditor(nullptr);
        while (!players.empty())
            players.pop_back(); // newest first
        pumpMessages(20);
    }

    // A player whose one-time initialisation has run; the load report is kept.
    Tonedeck& makePlayer()
    {
        players.push_back(std::make_unique<Tonedeck>(&midiPorts));
        auto& p = *players.back();
        testing::internal::CaptureStdout();
        p.createEditor();
        loadReport = testing::internal::GetCapturedStdout();
        p.setFileAsker(
            [this](const Tonedeck::FileRequest& r)
            {
                fileRequests.push_back(r);
                return nextFileAnswer;
            });
        return p;
    }

    // A player with no current preset and the staged presets only. A first start selects
    // one, so it is taken away: a user copy of Delta sorts just before Echo, which cannot
    // be selected (engine D is missing), so deleting the copy leaves none.
    Tonedeck& makePlayerWithoutPreset()
    {
        auto& p = makePlayer();
        p.selectPreset(preset(p, "H2"));
        p.storeCurrentAsPreset();
        EXPECT_TRUE(p.getCurrentPreset() != nullptr && p.getCurrentPreset()->isUser);
        p.deleteCurrentPreset();
        EXPECT_EQ(p.getCurrentPreset(), nullptr);
        EXPECT_EQ(p.getPresetManager()->getNumPresets(), 6);
        return p;
    }

    // Destroys the newest player (its teardown writes its files).
    void closePlayer()
    {
        testing::internal::CaptureStdout();
        players.pop_back();
        testing::internal::GetCapturedStdout();
        pumpMessages(20);
    }

    static CVPreset* preset(Tonedeck& p, const char* ids)
    {
        return p.getPresetManager()->getPresetById(ids);
    }

    static const char* currentIds(Tonedeck& p)
    {
        return p.getCurrentPreset() != nullptr ? p.getCurrentPreset()->ids.c_str() : "";
    }

    static TestEngineLog* logOf(Tonedeck& p, int32_t engineId)
    {
        auto* proxy = p.getProxy(engineId);
        return proxy != nullptr ? TestEngines::logOf(proxy->getEngine()) : nullptr;
    }

    ScopedTestEnvironment env;
    SimulatedMidiPorts midiPorts;
    std::vector<std::unique_ptr<Tonedeck>> players;
    std::string loadReport;
    std::vector<Tonedeck::FileRequest> fileRequests;
    juce::File nextFileAnswer;
};
} // namespace PlayerFilesTest
