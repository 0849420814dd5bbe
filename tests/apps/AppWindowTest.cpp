// The standalone player's window end to end: WavoriumApp over the staged installation under
// the test display, its three views chosen with the tool bar's view buttons (synthetic X
// pointer events), screenshots of each (kept as test artifacts), the LCD colour of the
// stored "lcd" preference where the preset list shows, and a clean quit.

#include "player/PlayerDataStream.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/ProcessSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// Xlib's macros after everything else.
#include "tests/apps/TestDisplay.h"

namespace
{
using namespace std::chrono_literals;
using EndToEnd::ChildProcess;
using EndToEnd::kContentWidth;
using EndToEnd::near;
using EndToEnd::TestDisplay;
using EndToEnd::waitFor;

constexpr auto startTimeout = 30s;
constexpr auto viewTimeout = 10s;
constexpr auto exitTimeout = 15s;

juce::File artifacts()
{
    juce::File folder(WAVORIUM_TEST_ARTIFACTS);
    folder.createDirectory();
    return folder;
}

void keep(const juce::Image& image, const juce::String& name)
{
    juce::PNGImageFormat png;
    juce::FileOutputStream out(artifacts().getChildFile(name));
    if (out.openedOk())
    {
        out.setPosition(0);
        out.truncate();
        png.writeImageToStream(image, out);
    }
}

struct LcdCase
{
    int lcd;
    juce::Colour display;
};

class AppWindowTest : public testing::TestWithParam<LcdCase>
{
protected:
    void SetUp() override
    {
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == 0)
            FAIL() << "the window test needs a display: run it under Xvfb";
        install = TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()}});
        // The stored window preferences: the LCD scheme under test, views changed at once.
        juce::XmlElement prefs("WavoriumPreferences");
        auto* ui = prefs.createNewChildElement("ui_prefs");
        ui->setAttribute("lcd", GetParam().lcd);
        ui->setAttribute("anim", 0);
        ui->setAttribute("over", 1);
        ui->setAttribute("clic", 1);
        ui->setAttribute("assign", 1);
        env.playerDataFolder().createDirectory();
        ASSERT_TRUE(PlayerDataStream::writeFile(env.playerDataFolder().getChildFile("plugin.prefs"),
                                                prefs));
    }

    std::map<std::string, std::string> programVariables() const
    {
        return {{"VELMORA_APPDATA", env.appDataFolder().getFullPathName().toStdString()},
                {"VELMORA_REGISTRY", env.registryFile().getFullPathName().toStdString()},
                {"VELMORA_NONINTERACTIVE", "1"},
                {"JACK_DEFAULT_SERVER", "wavorium-nobody-" + std::to_string(::getpid())},
                {"JACK_NO_START_SERVER", "1"}};
    }

    ScopedTestEnvironment env;
    juce::File install;
};
} // namespace

TEST_P(AppWindowTest, ThreeViewsByTheirButtonsInTheStoredLcdColourThenACleanQuit)
{
    const auto lcd = GetParam();
    TestDisplay x;
    ASSERT_TRUE(x.isOpen());
    ChildProcess app({WAVORIUM_APP}, EndToEnd::environmentWith(programVariables()),
                     env.root().getChildFile("app-window.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    ASSERT_TRUE(app.waitForLogText("Wavorium: ", startTimeout)) << app.log();

    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return (window = x.findWindow()) != 0; }, startTimeout))
        << "no window among\n"
        << x.describeWindows() << app.log();

    // The full view first: the content is 800 x 700 at the bottom of the window, inside its
    // frame; the preset list's area shows the display colour.
    juce::Rectangle<int> frame;
    juce::Point<int> origin;
    juce::Image shot;
    const auto contentAt = [&](int cx, int cy)
    { return shot.getPixelAt(origin.x + cx, origin.y + cy); };
    ASSERT_TRUE(waitFor(
        [&]
        {
            frame = x.boundsOnScreen(window);
            if (frame.getHeight() < 700 || frame.getWidth() < kContentWidth)
                return false;
            const int border = (frame.getWidth() - kContentWidth) / 2;
            origin = {border, frame.getHeight() - 700 - border};
            shot = x.screenshot(window);
            return shot.isValid() && near(contentAt(250, 100), lcd.display) &&
                   near(contentAt(250, 250), lcd.display);
        },
        startTimeout))
        << "display colour " << contentAt(250, 100).toDisplayString(false) << " / "
        << contentAt(250, 250).toDisplayString(false) << ", window " << frame.toString() << "\n"
        << app.log();
    keep(shot, "full-lcd" + juce::String(lcd.lcd) + ".png");
    const int chrome = frame.getHeight() - 700;

    struct ViewCase
    {
        const char* name;
        int buttonX; // the view button's centre in the content, on the tool bar's row 14
        int height;
    };
    const ViewCase views[] = {
        {"controls", 704 + 23, 400}, {"browser", 753 + 23, 360}, {"full", 655 + 23, 700}};
    for (const auto& v : views)
    {
        SCOPED_TRACE(v.name);
        const auto screenFrame = x.boundsOnScreen(window);
        x.click({screenFrame.getX() + origin.x + v.buttonX, screenFrame.getY() + origin.y + 14});
        ASSERT_TRUE(waitFor(
            [&] { return x.boundsOnScreen(window).getHeight() == chrome + v.height; }, viewTimeout))
            << "content height " << x.boundsOnScreen(window).getHeight() - chrome << "\n"
            << app.log();
        origin.y = x.boundsOnScreen(window).getHeight() - v.height - origin.x;
        juce::Thread::sleep(300); // one repaint after the resize
        shot = x.screenshot(window);
        keep(shot, juce::String(v.name) + "-lcd" + juce::String(lcd.lcd) + ".png");
        EXPECT_EQ(shot.getWidth() - 2 * origin.x, kContentWidth);
        if (v.height != 400)
        {
            EXPECT_TRUE(near(contentAt(250, 100), lcd.display))
                << contentAt(250, 100).toDisplayString(false);
        }
        else
        {
            // The control panel's dark keyboard bed stands where the list was (beside the
            // keyboard, whose white keys are bright).
            EXPECT_LT(contentAt(120, 250).getPerceivedBrightness(), 0.25f)
                << contentAt(120, 250).toDisplayString(false);
        }
    }

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << app.log();
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();
}

INSTANTIATE_TEST_SUITE_P(StoredLcd, AppWindowTest,
                         testing::Values(LcdCase{0, juce::Colour(196, 197, 157)},
                                         LcdCase{1, juce::Colour(207, 224, 240)}),
                         [](const testing::TestParamInfo<LcdCase>& param)
                         { return "lcd" + std::to_string(param.param.lcd); });
