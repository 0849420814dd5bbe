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
bool stageMeridan(ScopedTestEnvironment& env)
{
    const auto install =
        TestEngines::stage(env, {{"meridan6.dll", juce::File(WAVORIUM_MERIDAN_ENGINE)}});
    const auto library = install.getChildFile("Meridan-6");
    if (!stagedInstallFolder().getChildFile("Meridan-6").copyDirectoryTo(library))
        return false;
    Registry::writeString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium\\Meridan-6",
                          "installdir", library.getFullPathName().toStdString() + "/");
    return stagedInstallFolder()
        .getChildFile("database/6.wvdtb")
        .copyFileTo(PlayerFiles::presetDatabaseFile(6));
}

// Note 69 held for a second: its onset block, then blocks that carry no events, counted;
// the pitch of the held second's second half.
double countedHeldPitch(VstPluginHost& host)
{
    host.noteOn(69, 100);
    host.render(512);
    std::vector<float> left;
    left.reserve(44100);
    AllocationCounter::resetThreadCount();
    WaitCounter::resetThreadCount();
    for (int block = 0; block < 86; ++block)
    {
        AllocationCounter::startOnThisThread();
        WaitCounter::startOnThisThread();
        const auto& out = host.render(512);
        WaitCounter::stopOnThisThread();
        AllocationCounter::stopOnThisThread();
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    EXPECT_EQ(AllocationCounter::threadCount(), 0);
    EXPECT_EQ(WaitCounter::threadCount(), 0);
    host.noteOff(69);
    host.renderSamples(4 * 44100);
    EXPECT_TRUE(audio_analysis::allFinite(left));
    EXPECT_FALSE(audio_analysis::hasDenormals(left));
    const size_t half = left.size() / 2;
    EXPECT_GT(audio_analysis::rms(left.data() + half, half), 0.01);
    EXPECT_LT(audio_analysis::peak(left), 1.0);
    return audio_analysis::estimatePitchHz(left.data() + half, half, 44100.0);
}
} // namespace

TEST(WavoriumPluginWithEngineF, PlaysAnEngineFMultiAtItsPitchBeforeAndAfterSteppingBackToIt)
{
    ScopedTestEnvironment env;
    ASSERT_TRUE(stageMeridan(env));
    writePreferences(0.5, kWarmPad);

    auto host = loadPlayer();
    ASSERT_NE(host, nullptr);
    host->start();
    host->render(512);
    host->render(512);
    ASSERT_EQ(presetOf(*host), kWarmPad);

    const double first = countedHeldPitch(*host);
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
    const double again = countedHeldPitch(*host);
    EXPECT_NEAR(audio_analysis::centsBetween(again, 440.0), 0.0, 5.0) << again << " Hz";
    RecordProperty("pitch_hz", juce::String(again, 2).toStdString());
}
