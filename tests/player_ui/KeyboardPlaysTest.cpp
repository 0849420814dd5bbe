// The on-screen keyboard plays engine E through the player: a press on the middle C of the
// window's keyboard reaches the player's audio processing through the MIDI manager, sounds
// at 261.6 Hz while held and lights the key from the manager's report; the release ends the
// note and darkens the key.

#include "player/CreatePluginFilter.h"
#include "player/PlayerFiles.h"
#include "player/Tonedeck.h"
#include "player/presets/IPresetManager.h"
#include "player_ui/PlayerUserInterface.h"
#include "player_ui/TonedeckEditor.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kBlock = 256;
constexpr double kRate = 44100.0;

void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<int> p)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {},
                            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), p.toFloat(),
                            juce::Time(), 1, false);
}

class KeyboardPlaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        installed = copyStagedFactoryLibrary(env.makeInstallFolder());
        installPlayerUserInterface();
        PlayerFiles::pluginPrefsFile().deleteFile();
    }
    void TearDown() override { setPlayerUiHooks({}); }

    // Blocks as a host runs them, the message loop between them; the left channel.
    std::vector<float> render(AudioFilterBase& filter, double seconds)
    {
        std::vector<float> left;
        juce::AudioSampleBuffer output(2, kBlock);
        const juce::AudioSampleBuffer noInput;
        for (int done = 0; done < static_cast<int>(seconds * kRate); done += kBlock)
        {
            juce::MidiBuffer none;
            {
                const juce::ScopedLock lock(filter.getCallbackLock());
                filter.processBlock(noInput, output, false, none);
            }
            left.insert(left.end(), output.getReadPointer(0), output.getReadPointer(0) + kBlock);
            pump(1);
        }
        return left;
    }

    ScopedTestEnvironment env;
    bool installed = false;
};
} // namespace

TEST_F(KeyboardPlaysTest, MiddleCSoundsWhileHeldAndLightsItsKey)
{
    ASSERT_TRUE(installed) << "staged store missing: build wavorium_factory";
    std::unique_ptr<AudioFilterBase> filter(createPluginFilter());
    auto* player = dynamic_cast<Tonedeck*>(filter.get());
    ASSERT_NE(player, nullptr);
    testing::internal::CaptureStdout();
    filter->prepareToPlay(kRate, kBlock);
    testing::internal::GetCapturedStdout();
    // Square-Solo: a steady tone whose pitch is easy to measure.
    auto* preset = player->getPresetManager()->getPresetById("D3F0_4");
    ASSERT_NE(preset, nullptr);
    player->selectPreset(preset);
    for (int i = 0;
         i < 400 && (player->getCurrentPreset() != preset || player->isSelectionPending()); ++i)
        render(*filter, 0.01);
    ASSERT_EQ(player->getCurrentPreset(), preset);

    std::unique_ptr<AudioFilterEditor> editor(filter->createEditor());
    auto* window = dynamic_cast<TonedeckEditor*>(editor.get());
    ASSERT_NE(window, nullptr);
    player->setActiveEditor(editor.get());
    auto& keys = window->getControlPanel().getKeyboard();
    auto& middleC = keys.getKey(7);
    const auto at = middleC.getBounds().getCentre().translated(0, 60);

    const auto before = render(*filter, 0.3);
    EXPECT_LT(audio_analysis::rms(before), 1.0e-4) << "silent before the press";

    keys.mouseDown(mouseAt(keys, at));
    const auto held = render(*filter, 1.0);
    ASSERT_TRUE(audio_analysis::allFinite(held));
    EXPECT_GT(audio_analysis::rms(held), 0.003) << "audible while held";
    const size_t n = 8192;
    const double hz =
        audio_analysis::estimatePitchHz(held.data() + held.size() - n, n, kRate, 40.0, 2000.0);
    EXPECT_LT(std::fabs(audio_analysis::centsBetween(hz, 261.6255653)), 10.0) << hz << " Hz";
    pump(120); // the manager reports played notes every 50 ms
    EXPECT_EQ(keys.getNoteState(60), 1);
    EXPECT_EQ(middleC.frame(), 1) << "lit from the manager's report";

    keys.mouseUp(mouseAt(keys, at));
    render(*filter, 2.0);
    const auto after = render(*filter, 0.3);
    EXPECT_LT(audio_analysis::rms(after), 0.1 * audio_analysis::rms(held)) << "released";
    pump(120);
    EXPECT_EQ(middleC.frame(), 0);

    player->setActiveEditor(nullptr);
    editor.reset();
    filter->releaseResources();
    filter.reset();
    pump(50);
}
