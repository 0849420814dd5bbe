// The user interface as the player core reaches it through its hooks: one install call,
// then the player's initialisation shows the splash and createEditor builds the editor.

#include "player_ui/PlayerUserInterface.h"
#include "player/Tonedeck.h"
#include "player_ui/CSplashScreen.h"
#include "player_ui/TonedeckEditor.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/player_ui/PlayerUiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Each test starts from a staged environment with the hooks installed and no splash showing. The
// splash and the hook table belong to the process, not to the fixture, so TearDown has to put both
// back or the next test would inherit them.
class PlayerUserInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()}});
        installPlayerUserInterface();
    }
    void TearDown() override
    {
        // The splash goes first, then the hooks are replaced by an empty set, and the short run of
        // the message loop delivers what the test left queued before the environment is torn down.
        CSplashScreen::deleteCurrentSplash();
        setPlayerUiHooks({});
        pump(50);
    }

    // A member rather than a local of SetUp, so the staged environment outlasts the test body and
    // TearDown.
    ScopedTestEnvironment env;
};
} // namespace

TEST_F(PlayerUserInterfaceTest, InstallingFillsEveryHook)
{
    const auto& hooks = getPlayerUiHooks();
    EXPECT_NE(hooks.createEditor, nullptr);
    EXPECT_NE(hooks.showSplash, nullptr);
    EXPECT_NE(hooks.deleteCurrentSplash, nullptr);
    installPlayerUserInterface(); // again: the same hooks
    EXPECT_EQ(getPlayerUiHooks().createEditor, hooks.createEditor);
}

TEST_F(PlayerUserInterfaceTest, TheFirstEditorRequestShowsTheSplashThenBuildsTheEditor)
{
    // The factory returns a raw pointer that the test owns. Creating the player must not bring up
    // the splash yet, which the null check below confirms.
    auto player = std::unique_ptr<AudioFilterBase>(createPluginFilter());
    auto* tonedeck = dynamic_cast<Tonedeck*>(player.get());
    ASSERT_NE(tonedeck, nullptr);
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);

    // Captures what the player prints while it initialises and drops it, so that it stays out of
    // the test log.
    testing::internal::CaptureStdout();
    std::unique_ptr<AudioFilterEditor> editor(player->createEditor());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<IVelmoraEditor*>(editor.get()), nullptr);
    auto* window = dynamic_cast<TonedeckEditor*>(editor.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getViewMode(), 2) << "the full view";
    EXPECT_EQ(editor->getWidth(), 800);
    EXPECT_EQ(editor->getHeight(), 700);

    // The message loop has not run since createEditor returned, so the closing timer is running
    // but cannot have fired yet.
    auto* splash = CSplashScreen::getCurrentSplash();
    ASSERT_NE(splash, nullptr) << "still up while it waits to fade";
    EXPECT_EQ(splash->getStatusText(), "Initialization complete");
    EXPECT_EQ(splash->getWidth(), 472);
    EXPECT_TRUE(splash->isTimerRunning()) << "closing";

    // Waits at most 300 rounds of 10 ms, about three seconds, and stops as soon as the splash is
    // gone.
    for (int i = 0; i < 300 && CSplashScreen::getCurrentSplash() != nullptr; ++i)
        pump(10);
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);

    // The player notifies the editor it finds behind its active editor.
    tonedeck->setActiveEditor(editor.get());
    tonedeck->setParameter(1, 0.5f);
    tonedeck->setParameter(37, 1.0f);
    // The expected scheme is read back from the player, so the check holds whichever scheme the
    // value 1.0 selects.
    EXPECT_EQ(window->getPlayerLookAndFeel()->getLcdScheme(), tonedeck->getLcdColour());
    // The player must let go of the editor before the editor is destroyed, and the editor goes
    // before the player it was built for.
    tonedeck->setActiveEditor(nullptr);
    editor.reset();
    player.reset();
    pump(1100);
}

// The splash's first painted frame already carries the line it was opened with: the
// status area is the same as that of a splash painted with that line set afterwards.
TEST_F(PlayerUserInterfaceTest, TheSplashOpensOnItsFirstLineNotAPlaceholder)
{
    ASSERT_NE(getPlayerUiHooks().showSplash("Initialize solvane presets"), nullptr);
    auto* splash = CSplashScreen::getCurrentSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->getStatusText(), "Initialize solvane presets");
    const auto opened = splash->createComponentSnapshot(splash->getLocalBounds());
    splash->setStatusText("base text");
    const auto placeholder = splash->createComponentSnapshot(splash->getLocalBounds());
    // Counts differing pixels in the status strip. A first frame that showed "base text" would
    // match the second snapshot there and give zero.
    int differing = 0;
    for (int y = 175; y < 194; ++y)
        for (int x = 253; x < splash->getWidth(); ++x)
            differing += opened.getPixelAt(x, y) != placeholder.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differing, 20) << "the first frame's line is the placeholder's";
}

TEST_F(PlayerUserInterfaceTest, TeardownDeletesASplashStillShowing)
{
    auto player = std::unique_ptr<AudioFilterBase>(createPluginFilter());
    testing::internal::CaptureStdout();
    // No editor is requested here: preparing for playback is enough to initialise the player and
    // bring up the splash.
    player->prepareToPlay(44100.0, 256);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(CSplashScreen::getCurrentSplash(), nullptr);
    player.reset();
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);
    pump(1100);
}

TEST_F(PlayerUserInterfaceTest, ReleasingResourcesDeletesTheSplash)
{
    auto player = std::unique_ptr<AudioFilterBase>(createPluginFilter());
    testing::internal::CaptureStdout();
    // Reading one parameter also triggers initialisation. The capture stays open past
    // releaseResources so that its line is the last one in the text.
    player->getParameter(0);
    ASSERT_NE(CSplashScreen::getCurrentSplash(), nullptr);
    player->releaseResources();
    const juce::String printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed.endsWith("releaseResources\n")) << printed;
    EXPECT_EQ(CSplashScreen::getCurrentSplash(), nullptr);
    pump(1100);
}
