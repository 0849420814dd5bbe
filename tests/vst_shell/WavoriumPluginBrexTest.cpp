// The deliverable with engine B: "Wavorium.dll" over a private installation holding the real
// engine file "bxm.dll", engine B's staged player database "2.wvdtb" and its factory store.
// The player starts on engine B's first factory preset and plays a note at its pitch; the
// preset-stepping controllers step away from it and back to it, and the note still has its
// pitch.

#include "platform/Registry.h"
#include "tests/support/ProcessSupport.h"
#include "tests/vst_shell/WavoriumPluginSupport.h"

using namespace WavoriumPluginTest;

namespace
{
// The player's default controllers for "next preset" and "previous preset".
constexpr uint8_t kNextPresetController = 21;
constexpr uint8_t kPreviousPresetController = 20;

juce::String presetOf(VstPluginHost& host)
{
    const auto state = chunkElement(host.getChunk());
    return state != nullptr ? state->getStringAttribute("preset_identifier") : juce::String();
}

// One press of a stepping controller (it acts on the rise above one half), then the wait
// until the player's message thread has selected another preset than `from`.
bool step(VstPluginHost& host, uint8_t controller, const juce::String& from)
{
    host.queueMidi(0, 0xB0, controller, 127);
    host.render(512);
    host.queueMidi(0, 0xB0, controller, 0);
    host.render(512);
    return EndToEnd::waitFor(
        [&]
        {
            host.render(512);
            return presetOf(host) != from;
        },
        std::chrono::seconds(10));
}

// Note 69 held for a second; the pitch of its second half on the left channel.
double heldPitch(VstPluginHost& host)
{
    host.noteOn(69, 100);
    const auto out = host.renderSamples(44100);
    host.noteOff(69);
    host.renderSamples(44100);
    EXPECT_EQ(out.size(), 2u);
    if (out.size() != 2u)
        return 0.0;
    EXPECT_TRUE(audio_analysis::allFinite(out[0]));
    EXPECT_TRUE(audio_analysis::allFinite(out[1]));
    EXPECT_FALSE(audio_analysis::hasDenormals(out[0]));
    const size_t half = out[0].size() / 2;
    EXPECT_GT(audio_analysis::rms(out[0].data() + half, half), 0.01);
    return audio_analysis::estimatePitchHz(out[0].data() + half, half, 44100.0);
}
} // namespace

TEST(WavoriumPluginWithEngineB, PlaysAnEngineBPresetAtItsPitchBeforeAndAfterSteppingBackToIt)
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
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.456f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.5f);

    EXPECT_NEAR(audio_analysis::centsBetween(heldPitch(*host), 440.0), 0.0, 5.0);

    // Step to the next preset and back to this one with the stepping controllers.
    ASSERT_TRUE(step(*host, kNextPresetController, "BXF0_0")) << presetOf(*host);
    const auto next = presetOf(*host);
    ASSERT_TRUE(step(*host, kPreviousPresetController, next)) << presetOf(*host);
    EXPECT_EQ(presetOf(*host), "BXF0_0") << "after " << next;
    EXPECT_NEAR(audio_analysis::centsBetween(heldPitch(*host), 440.0), 0.0, 5.0);
}
