// The deliverable with engine A: "Wavorium.dll" over a private installation holding the real
// engine file "solvane.dll", engine A's staged player database "0.wvdtb" and its factory
// store. The player starts on engine A's first factory preset, steps to the next one with the
// preset-stepping controller (controller 21, "Next Preset" by default) and plays a note at
// its pitch.

#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

#include <cmath>

using namespace WavoriumPluginTest;

TEST(WavoriumPluginWithEngineA, StepsToAnEngineAPresetAndPlaysANoteAtItsPitch)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(
        stageEngine(env, {"solvane.dll", WAVORIUM_SOLVANE_ENGINE, "Solvane", "solvane", 0}));
    writePreferences(0.5, "SVF0_0"); // Analog-Poly-Chorus

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(512);
    host->render(512);
    ASSERT_EQ(presetOf(*host), "SVF0_0");

    // The controller crosses the middle upwards: the player steps on its message thread.
    ASSERT_TRUE(step(*host, kNextPresetController, "SVF0_0")) << presetOf(*host);
    const juce::String stepped = presetOf(*host);
    ASSERT_TRUE(stepped.startsWith("SVF0_")) << stepped;

    host->noteOn(69, 100);
    const auto out = host->renderSamples(16384);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_TRUE(audio_analysis::allFinite(out[1]));
    EXPECT_GT(audio_analysis::rms(out[0]), 1e-3);
    EXPECT_LT(audio_analysis::peak(out[0]), 1.0);
    // The oscillators sound the key or octaves below it (the basses): 440 Hz times 2^-k.
    const std::vector<float> window(out[0].begin() + 2048, out[0].begin() + 10240);
    const double hz = audio_analysis::estimatePitchHz(window.data(), window.size(), 44100.0);
    ASSERT_GT(hz, 0.0) << stepped;
    const double octaves = std::log2(440.0 / hz);
    EXPECT_NEAR(octaves, std::round(octaves), 10.0 / 1200.0) << hz << " Hz, " << stepped;
    EXPECT_GE(std::round(octaves), 0.0) << hz << " Hz";
    RecordProperty("stepped_to", stepped.toStdString());
    RecordProperty("pitch_hz", juce::String(hz, 2).toStdString());
    host->noteOff(69);
    host->renderSamples(2048);
}
