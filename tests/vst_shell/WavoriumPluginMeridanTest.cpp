// The deliverable with engine F: "Wavorium.dll" over a private installation holding the real
// engine file "meridan6.dll", engine F's staged player database "6.wvdtb" and its factory
// library. The player starts on engine F's "Warm Pad" multi and plays a note at its pitch;
// the preset-stepping controllers step away from it (the other multi sounds) and back to
// it, and the note still has its pitch. The held notes render on the test's thread: there
// the plug-in allocates nothing and makes no call that could wait on another thread.

#include "tests/support/AllocationCounter.h"
#include "tests/support/WaitCounter.h"
#include "tests/vst_shell/WavoriumEnginePresetSupport.h"

using namespace WavoriumPluginTest;

namespace
{
// The player's identity of "Warm Pad", the seventh multi of the library's description.
constexpr const char* kWarmPad = "MD6F0_6";

// Engine F's file in "database", its database, and its library "Meridan-6" (the folder that
// holds "Factory") under its registry key.
const EngineInstall kMeridan{
    "meridan6.dll", WAVORIUM_MERIDAN_ENGINE, "Meridan-6", "Meridan-6", 6, ""};
} // namespace

TEST(WavoriumPluginWithEngineF, PlaysAnEngineFMultiAtItsPitchBeforeAndAfterSteppingBackToIt)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageEngine(env, kMeridan));
    writePreferences(0.5, kWarmPad);

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(512);
    host->render(512);
    ASSERT_EQ(presetOf(*host), kWarmPad);

    const double first = countedHeldPitch(*host, 4);
    EXPECT_NEAR(audio_analysis::centsBetween(first, 440.0), 0.0, 5.0) << first << " Hz";

    // The list runs in name order: from "Warm Pad" step to the multi before it and back.
    ASSERT_TRUE(step(*host, kPreviousPresetController, kWarmPad)) << presetOf(*host);
    const auto other = presetOf(*host);
    EXPECT_TRUE(other.startsWith("MD6F0_")) << other;
    const double otherHz = heldPitch(*host);
    ASSERT_GT(otherHz, 0.0) << other;
    RecordProperty("stepped_to", other.toStdString());
    ASSERT_TRUE(step(*host, kNextPresetController, other)) << presetOf(*host);
    EXPECT_EQ(presetOf(*host), kWarmPad) << "after " << other;
    const double again = countedHeldPitch(*host, 4);
    EXPECT_NEAR(audio_analysis::centsBetween(again, 440.0), 0.0, 5.0) << again << " Hz";
    RecordProperty("pitch_hz", juce::String(again, 2).toStdString());
}
