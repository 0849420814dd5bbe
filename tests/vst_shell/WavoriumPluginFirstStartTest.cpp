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
    ASSERT_TRUE(copyStagedFactoryLibrary(env.makeInstallFolder()))
        << "staged store missing: build wavorium_factory";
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
