// The deliverable with engine B: "Wavorium.dll" over a private installation holding the real
// engine file "bxm.dll", engine B's staged player database "2.wvdtb" and its factory store.
// The player starts on engine B's first factory preset, takes a note and renders finite
// output. (Whether the note has its pitch is for when engine B's voices sound.)

#include "platform/Registry.h"
#include "tests/vst_shell/WavoriumPluginSupport.h"

using namespace WavoriumPluginTest;

TEST(WavoriumPluginWithEngineB, StartsOnAnEngineBPresetAndRendersANote)
{
    ScopedTestEnvironment env;
    const auto install = TestEngines::stage(env, {{"bxm.dll", juce::File(WAVORIUM_BXM_ENGINE)}});
    const auto store = install.getChildFile("Brex2");
    ASSERT_TRUE(stagedInstallFolder()
                    .getChildFile("Brex2/save")
                    .copyDirectoryTo(store.getChildFile("save")));
    Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\Brex2",
                          "installdir", store.getFullPathName().toStdString() + "/");
    ASSERT_TRUE(stagedInstallFolder()
                    .getChildFile("database/2.wvdtb")
                    .copyFileTo(PlayerFiles::presetDatabaseFile(2)));
    writePreferences(0.5, "BXF0_0"); // Analog-Chorus-Poly

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(512);
    host->render(512);
    const auto state = chunkElement(host->getChunk());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("preset_identifier"), "BXF0_0");
    // The player's level and cutoff read engine B's parameters 342 and 40: the preset's text.
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.75f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.5f);

    host->noteOn(60, 100);
    const auto out = host->renderSamples(8192);
    EXPECT_EQ(host->lastEventsAnswer(), 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_TRUE(audio_analysis::allFinite(out[1]));
    EXPECT_FALSE(audio_analysis::hasDenormals(out[0]));
    host->noteOff(60);
    host->renderSamples(2048);
}
