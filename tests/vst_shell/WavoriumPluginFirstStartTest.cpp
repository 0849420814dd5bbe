// The deliverable's first start: "Wavorium.dll" loaded by our host over a private
// installation with engine E's staged factory library and no engine 0, with fresh
// preferences, no state restored and no controller sent. Without a start-up preset no
// engine would be current and a note would give silence; the player selects the first
// preset it read and the note sounds.

#include "platform/Registry.h"
#include "tests/vst_shell/WavoriumPluginSupport.h"

#include <string>

using namespace WavoriumPluginTest;

namespace
{
struct StagedModel
{
    const char* folder;   // the model's store in the staged installation
    const char* database; // its preset database
};
constexpr StagedModel stagedModels[] = {{"Dovrel3", "5.wvdtb"}, {"DovrelQX", "4.wvdtb"}};

// Copies engine E's staged stores and databases into the private installation and points
// each model's registry key at its copy. False when the stage lacks them.
bool stageFactoryLibrary(ScopedTestEnvironment& env)
{
    const auto install = env.makeInstallFolder();
    const auto stage = stagedInstallFolder();
    bool ok = true;
    for (const auto& model : stagedModels)
    {
        const auto folder = install.getChildFile(model.folder);
        ok = stage.getChildFile(model.folder).copyDirectoryTo(folder) && ok;
        Registry::writeString(RegistryHive::LocalMachine,
                              std::string("SOFTWARE\\Velmora\\Wavorium\\") + model.folder,
                              "installdir", folder.getFullPathName().toStdString() + "/");
        ok = stage.getChildFile("database")
                 .getChildFile(model.database)
                 .copyFileTo(install.getChildFile("database").getChildFile(model.database)) &&
             ok;
    }
    return ok;
}

// The identifier of the first preset of model 3's database (model 3 loads before QX).
juce::String firstPresetRead()
{
    const auto root = PlayerDataStream::readFile(PlayerFiles::presetDatabaseFile(5));
    if (root == nullptr)
        return {};
    for (auto* preset : root->getChildWithTagNameIterator("Preset"))
        if (auto* id = preset->getChildByName("PresetId"))
            return id->getStringAttribute("ids");
    return {};
}
} // namespace

TEST(WavoriumPluginFirstStart, WithNoStateTheFirstPresetReadIsSelectedAndANoteSounds)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageFactoryLibrary(env)) << "staged store missing: build wavorium_factory";
    const auto expected = firstPresetRead();
    ASSERT_TRUE(expected.isNotEmpty());
    ASSERT_FALSE(PlayerFiles::pluginPrefsFile().exists()) << "fresh preferences";

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(2048); // any switch still under way completes

    host->noteOn(60, 100);
    const auto out = host->renderSamples(44100);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_GT(channelRms(out), 0.003); // audible, about -50 dBFS
    EXPECT_LT(audio_analysis::peak(out[0]), 1.0);

    const auto state = chunkElement(host->getChunk());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("preset_identifier"), expected);
}
