// The deliverable with engine B: "Wavorium.dll" over a private installation holding the real
// engine file "bxm.dll", engine B's staged player database "2.wvdtb" and its factory store.
// The player starts on engine B's first factory preset and plays a note at its pitch; the
// preset-stepping controllers step away from it and back to it, and the note still has its
// pitch.

#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

using namespace WavoriumPluginTest;

TEST(WavoriumPluginWithEngineB, PlaysAnEngineBPresetAtItsPitchBeforeAndAfterSteppingBackToIt)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, {"bxm.dll", WAVORIUM_BXM_ENGINE, "Brex2", "Brex2", 2}));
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
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.86f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.22f);

    EXPECT_NEAR(audio_analysis::centsBetween(heldPitch(*host), 440.0), 0.0, 5.0);

    // Step to the next preset and back to this one with the stepping controllers.
    ASSERT_TRUE(step(*host, kNextPresetController, "BXF0_0")) << presetOf(*host);
    const auto next = presetOf(*host);
    ASSERT_TRUE(step(*host, kPreviousPresetController, next)) << presetOf(*host);
    EXPECT_EQ(presetOf(*host), "BXF0_0") << "after " << next;
    EXPECT_NEAR(audio_analysis::centsBetween(heldPitch(*host), 440.0), 0.0, 5.0);
}
