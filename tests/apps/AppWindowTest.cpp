// The standalone player's window end to end: WavoriumApp over the staged installation under
// the test display, its three views chosen with the tool bar's view buttons (synthetic X
// pointer events), screenshots of each (kept as test artifacts), the LCD colour of the
// stored "lcd" preference where the preset list shows, and a clean quit. Then the browser
// over a library of 10,000 presets: filter, reset and sort clicks change the rows on screen,
// and a row clicked becomes the player's current preset.

#include "player/PlayerDataStream.h"
#include "tests/player/engines/TestEngines.h"
#include "tests/support/ProcessSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>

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

// The stored window preferences: an LCD scheme, views changed at once, the value bubble on
// pointer rest and click or never. False when the file could not be written.
bool writeWindowPreferences(const ScopedTestEnvironment& env, int lcd, bool bubbles)
{
    juce::XmlElement prefs("WavoriumPreferences");
    auto* ui = prefs.createNewChildElement("ui_prefs");
    ui->setAttribute("lcd", lcd);
    ui->setAttribute("anim", 0);
    ui->setAttribute("over", bubbles ? 1 : 0);
    ui->setAttribute("clic", bubbles ? 1 : 0);
    ui->setAttribute("assign", 1);
    env.playerDataFolder().createDirectory();
    return PlayerDataStream::writeFile(env.playerDataFolder().getChildFile("plugin.prefs"), prefs);
}

// The program's environment: the private installation, no dialogs, and a JACK server name
// nobody serves and none started, so no audio device opens.
std::map<std::string, std::string> windowProgramVariables(const ScopedTestEnvironment& env)
{
    return {{"VELMORA_APPDATA", env.appDataFolder().getFullPathName().toStdString()},
            {"VELMORA_REGISTRY", env.registryFile().getFullPathName().toStdString()},
            {"VELMORA_NONINTERACTIVE", "1"},
            {"JACK_DEFAULT_SERVER", "wavorium-nobody-" + std::to_string(::getpid())},
            {"JACK_NO_START_SERVER", "1"}};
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
        ASSERT_TRUE(writeWindowPreferences(env, GetParam().lcd, true));
    }

    std::map<std::string, std::string> programVariables() const
    {
        return windowProgramVariables(env);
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
    // The pointer where an earlier test left it could raise a tool tip over the probes.
    x.moveTo({0, 0});

    // The full view first: the content is 800 x 700 at the bottom of the window, inside its
    // frame; the preset list's area shows the display colour.
    juce::Rectangle<int> frame;
    juce::Point<int> origin;
    juce::Image shot;
    const auto contentAt = [&](int cx, int cy)
    { return shot.getPixelAt(origin.x + cx, origin.y + cy); };
    const bool fullViewShown = waitFor(
        [&]
        {
            frame = x.boundsOnScreen(window);
            if (frame.getHeight() < 700 || frame.getWidth() < kContentWidth)
                return false;
            const int border = (frame.getWidth() - kContentWidth) / 2;
            origin = {border, frame.getHeight() - 700 - border};
            shot = x.screenshot(window);
            if (!shot.isValid())
                return false;
            // Plain display areas around the preset list; one may be covered for a moment.
            int shown = 0;
            for (const auto& p : {juce::Point<int>{250, 100}, juce::Point<int>{250, 250},
                                  juce::Point<int>{100, 250}, juce::Point<int>{720, 300}})
                shown += near(contentAt(p.x, p.y), lcd.display) ? 1 : 0;
            return shown >= 3;
        },
        startTimeout);
    if (!fullViewShown && shot.isValid())
        keep(shot, "full-lcd" + juce::String(lcd.lcd) + "-failed.png");
    ASSERT_TRUE(fullViewShown) << "display colour " << contentAt(250, 100).toDisplayString(false)
                               << " / " << contentAt(250, 250).toDisplayString(false) << ", window "
                               << frame.toString() << "\n"
                               << app.log();
    keep(shot, "full-lcd" + juce::String(lcd.lcd) + ".png");
    const int chrome = frame.getHeight() - 700;

    // Nothing of the start-up splashes is left on the display once they have gone: what
    // shows in the middle of the LCD area, where the closing splash shrinks away, is what
    // the window paints there when asked to again.
    ASSERT_TRUE(waitFor([&] { return x.countNarrowWindows() == 0; }, startTimeout))
        << x.describeWindows();
    const juce::Rectangle<int> middle{340, 290, 120, 70};
    const auto middleNow = [&]
    { return x.screenshot(window).getClippedImage(middle.translated(origin.x, origin.y)); };
    const auto sameImage = [](const juce::Image& a, const juce::Image& b)
    {
        for (int py = 0; py < a.getHeight(); ++py)
            for (int px = 0; px < a.getWidth(); ++px)
                if (a.getPixelAt(px, py) != b.getPixelAt(px, py))
                    return false;
        return true;
    };
    // Settled: unchanged over a second.
    auto settled = middleNow().createCopy();
    waitFor(
        [&]
        {
            juce::Thread::sleep(1000);
            auto again = middleNow().createCopy();
            const bool same = sameImage(again, settled);
            settled = again;
            return same;
        },
        viewTimeout);
    x.exposeArea(middle.translated(frame.getX() + origin.x, frame.getY() + origin.y));
    juce::Image repainted;
    waitFor(
        [&]
        {
            juce::Thread::sleep(300);
            repainted = middleNow().createCopy();
            return sameImage(repainted, settled);
        },
        viewTimeout / 4);
    if (!sameImage(repainted, settled))
    {
        keep(settled, "middle-lcd" + juce::String(lcd.lcd) + "-left-behind.png");
        keep(repainted, "middle-lcd" + juce::String(lcd.lcd) + "-repainted.png");
    }
    EXPECT_TRUE(sameImage(repainted, settled)) << "a piece of the splash is left on the display";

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
        // On a loaded machine the last view's transition may still be playing and take the
        // click: a view that has not started changing after a while gets the click again
        // (a click on the view being shown changes nothing).
        bool reached = false;
        for (int attempt = 0; attempt < 4 && !reached; ++attempt)
        {
            const auto screenFrame = x.boundsOnScreen(window);
            x.click(
                {screenFrame.getX() + origin.x + v.buttonX, screenFrame.getY() + origin.y + 14});
            reached =
                waitFor([&] { return x.boundsOnScreen(window).getHeight() == chrome + v.height; },
                        viewTimeout / 4);
        }
        ASSERT_TRUE(reached) << "content height " << x.boundsOnScreen(window).getHeight() - chrome
                             << "\n"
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

namespace
{
constexpr int kBulkPresets = 10000;
constexpr int kFavouriteEvery = 1000;
// Where the browser's parts sit in the content (the preset panel lies at y = 30).
constexpr int kListX = 260, kRowsY = 30 + 38 + 15, kRowHeight = 15;

juce::String bulkNumber(int i)
{
    return juce::String(i).paddedLeft('0', 5);
}

// A factory database of 10,000 engine A presets, "!Bulk 00000" to "!Bulk 09999" (the "!"
// sorts them before any other name), every thousandth a favourite (engine E's factory
// presets are none).
std::unique_ptr<juce::XmlElement> bulkDatabase()
{
    auto root = std::make_unique<juce::XmlElement>("PresetList");
    for (int i = kBulkPresets - 1; i >= 0; --i)
    {
        auto* preset = new juce::XmlElement("Preset");
        auto* id = preset->createNewChildElement("PresetId");
        id->setAttribute("id1", 0);
        id->setAttribute("id2", 0);
        id->setAttribute("ids", "B" + bulkNumber(i));
        auto add = [&](const char* key, const juce::String& value)
        { preset->createNewChildElement("PresetAttributes")->setAttribute(key, value); };
        add("instrument_name", "SOLVANE");
        add("preset_type", i % 2 == 0 ? "Bass" : "Pad");
        add("preset_name", "!Bulk " + bulkNumber(i));
        if (i % kFavouriteEvery == 0)
            add("favourite", "yes");
        auto* parameter = preset->createNewChildElement("Parameter");
        parameter->setAttribute("param1", 0);
        parameter->setAttribute("param2", 1);
        root->prependChildElement(preset);
    }
    return root;
}

class BrowserWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == 0)
            FAIL() << "the window test needs a display: run it under Xvfb";
        install = TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()}});
        // Engine E's factory library beside the bulk one, as a real installation holds it.
        ASSERT_TRUE(copyStagedFactoryLibrary(install))
            << "staged store missing: build wavorium_factory";
        const auto database = install.getChildFile("database");
        database.createDirectory();
        ASSERT_TRUE(PlayerDataStream::writeFile(database.getChildFile("0.wvdtb"), *bulkDatabase()));
        ASSERT_TRUE(writeWindowPreferences(env, 0, false));
    }

    std::map<std::string, std::string> programVariables() const
    {
        return windowProgramVariables(env);
    }

    ScopedTestEnvironment env;
    juce::File install;
};
} // namespace

TEST_F(BrowserWindowTest, FilterResetAndSortClicksChangeTheRowsAndAClickedRowBecomesCurrent)
{
    const juce::Colour lcd(196, 197, 157);
    TestDisplay x;
    ASSERT_TRUE(x.isOpen());
    ChildProcess app({WAVORIUM_APP}, EndToEnd::environmentWith(programVariables()),
                     env.root().getChildFile("app-browser.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    ASSERT_TRUE(app.waitForLogText("Wavorium: ", startTimeout)) << app.log();
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return (window = x.findWindow()) != 0; }, startTimeout))
        << x.describeWindows() << app.log();
    ASSERT_TRUE(waitFor([&] { return x.boundsOnScreen(window).getHeight() >= 700; }, startTimeout));
    // The start-up splashes close by themselves; the rows must not be covered.
    ASSERT_TRUE(waitFor([&] { return x.countNarrowWindows() == 0; }, startTimeout))
        << x.describeWindows();
    auto frame = x.boundsOnScreen(window);
    const int border = (frame.getWidth() - kContentWidth) / 2;
    const int chrome = frame.getHeight() - 700;
    juce::Point<int> origin{border, frame.getHeight() - 700 - border};

    // The browser view, by the tool bar's browser button; on a loaded machine the start's
    // last transition may take the click, so a view that has not started changing gets it
    // again (a click on the browser button while the browser shows changes nothing).
    bool browsing = false;
    for (int attempt = 0; attempt < 4 && !browsing; ++attempt)
    {
        x.click({frame.getX() + origin.x + 753 + 23, frame.getY() + origin.y + 14});
        browsing = waitFor([&] { return x.boundsOnScreen(window).getHeight() == chrome + 360; },
                           viewTimeout / 4);
    }
    ASSERT_TRUE(browsing) << app.log();
    origin.y = x.boundsOnScreen(window).getHeight() - 360 - border;

    juce::Image shot;
    const auto take = [&]
    {
        juce::Thread::sleep(400); // the click's notification, then one repaint
        shot = x.screenshot(window);
    };
    // Pixels of a row's name cell that are not the display colour: its text.
    const auto inked = [&](int row)
    {
        int count = 0;
        for (int px = 4; px < 120; ++px)
            for (int py = 3; py < 12; ++py)
            {
                const auto c = shot.getPixelAt(origin.x + kListX + px,
                                               origin.y + kRowsY + row * kRowHeight + py);
                if (!near(c, lcd, 40))
                    ++count;
            }
        return count;
    };
    const auto rowImage = [&](int row)
    {
        return shot.getClippedImage(
            {origin.x + kListX + 4, origin.y + kRowsY + row * kRowHeight, 120, kRowHeight});
    };
    const auto sameImage = [](const juce::Image& a, const juce::Image& b)
    {
        for (int py = 0; py < a.getHeight(); ++py)
            for (int px = 0; px < a.getWidth(); ++px)
                if (a.getPixelAt(px, py) != b.getPixelAt(px, py))
                    return false;
        return true;
    };
    const auto clickContent = [&](int cx, int cy)
    {
        const auto f = x.boundsOnScreen(window);
        x.click({f.getX() + origin.x + cx, f.getY() + origin.y + cy});
    };

    ASSERT_TRUE(waitFor(
        [&]
        {
            shot = x.screenshot(window);
            return inked(0) > 10 && inked(12) > 10;
        },
        startTimeout))
        << "rows " << inked(0) << " / " << inked(12) << "\n"
        << app.log();
    keep(shot, "browser-bulk.png");
    const auto firstRow = rowImage(0).createCopy();

    // "Favorites" (the filter bar at (55, 38) of the panel): ten rows remain.
    clickContent(55 + 63 + 27, 30 + 38 + 3 + 4);
    take();
    keep(shot, "browser-favourites.png");
    EXPECT_GT(inked(9), 10);
    EXPECT_EQ(inked(10), 0) << "ten favourites, then blank rows";
    EXPECT_EQ(inked(12), 0);

    // The PRESET NAME title: descending, so the last favourite comes first.
    clickContent(kListX + 40, 30 + 38 + 7);
    take();
    keep(shot, "browser-favourites-descending.png");
    EXPECT_FALSE(sameImage(rowImage(0), firstRow)) << "another preset leads";

    // The third row, "!Bulk 07000", chosen with the mouse.
    clickContent(kListX + 60, kRowsY + 2 * kRowHeight + 7);
    take();

    // "Reset": every preset again.
    clickContent(55 + 3 + 27, 30 + 38 + 3 + 4);
    take();
    keep(shot, "browser-reset.png");
    EXPECT_GT(inked(12), 10) << "all presets listed again";

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << app.log();
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();
    const auto prefs =
        PlayerDataStream::readFile(env.playerDataFolder().getChildFile("plugin.prefs"));
    ASSERT_NE(prefs, nullptr);
    auto* last = prefs->getChildByName("lastpreset");
    ASSERT_NE(last, nullptr) << prefs->toString();
    EXPECT_EQ(last->getStringAttribute("presetid"), "B07000");
}

namespace
{
// The window from its first frame on, then against a maximise and another client's resize.
class FixedWindowTest : public testing::Test
{
protected:
    static constexpr int kLcd = 1;
    const juce::Colour lcd{207, 224, 240};

    void SetUp() override
    {
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == 0)
            FAIL() << "the window test needs a display: run it under Xvfb";
        install = TestEngines::stage(env, {{"solvane.dll", TestEngines::sineEngine()}});
        ASSERT_TRUE(writeWindowPreferences(env, kLcd, false));
    }

    ScopedTestEnvironment env;
    juce::File install;
};

// The share of a window's screenshot, outside the splashes over it, that is plain black.
float blackShare(const juce::Image& shot, juce::Rectangle<int> frame,
                 const std::vector<juce::Rectangle<int>>& splashes)
{
    int black = 0, seen = 0;
    for (int y = 0; y < shot.getHeight(); y += 4)
        for (int x = 0; x < shot.getWidth(); x += 4)
        {
            const juce::Point<int> onScreen{frame.getX() + x, frame.getY() + y};
            if (std::any_of(splashes.begin(), splashes.end(),
                            [&](const auto& s) { return s.contains(onScreen); }))
                continue;
            ++seen;
            black += shot.getPixelAt(x, y).getARGB() == 0xff000000 ? 1 : 0;
        }
    return seen > 0 ? static_cast<float>(black) / static_cast<float>(seen) : 0.0f;
}
} // namespace

TEST_F(FixedWindowTest, TheFirstFrameShowsTheEditorAndTheWindowKeepsItsSize)
{
    TestDisplay x;
    ASSERT_TRUE(x.isOpen());
    ChildProcess app({WAVORIUM_APP}, EndToEnd::environmentWith(windowProgramVariables(env)),
                     env.root().getChildFile("app-fixed.log"));
    ASSERT_TRUE(app.started()) << "could not start " << WAVORIUM_APP;
    x.moveTo({0, 0});

    // From the moment the window is on the screen, a screenshot every 100 ms for three
    // seconds: none is the unpainted black of a window that waits for its first paint, as
    // one left black until the rest of the start is over (seconds) would be. The program
    // paints the frame as it maps the window, but on a busy machine it may be descheduled
    // between the two: shots in the first half second do not count.
    constexpr juce::uint32 firstPaintAllowanceMs = 500;
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return (window = x.findWindow()) != 0; }, startTimeout))
        << x.describeWindows() << app.log();
    const auto mapped = juce::Time::getMillisecondCounter();
    juce::Image worst;
    float worstShare = 0.0f;
    bool firstKept = false;
    for (int i = 0; i < 30; ++i)
    {
        const auto frame = x.boundsOnScreen(window);
        const auto splashes = x.narrowWindowBounds();
        const auto shot = x.screenshot(window);
        if (!shot.isValid())
            continue;
        const bool counts = juce::Time::getMillisecondCounter() - mapped >= firstPaintAllowanceMs;
        if (counts && !std::exchange(firstKept, true))
            keep(shot, "first-frame.png");
        const float share = blackShare(shot, frame, splashes);
        if (counts && share > worstShare)
        {
            worstShare = share;
            worst = shot.createCopy();
        }
        juce::Thread::sleep(100);
    }
    if (worst.isValid())
        keep(worst, "first-frames-darkest.png");
    EXPECT_LT(worstShare, 0.2f) << "the window showed unpainted black";

    ASSERT_TRUE(waitFor([&] { return x.countNarrowWindows() == 0; }, startTimeout))
        << x.describeWindows();
    const auto frame = x.boundsOnScreen(window);
    ASSERT_GE(frame.getWidth(), kContentWidth);
    const int border = (frame.getWidth() - kContentWidth) / 2;
    const juce::Point<int> origin{border, frame.getHeight() - 700 - border};
    const auto showsTheEditor = [&](const juce::Image& shot)
    {
        // The display colour where the preset list shows, and nothing of an empty field right
        // of or below the content.
        return near(shot.getPixelAt(origin.x + 250, origin.y + 100), lcd) &&
               shot.getWidth() == frame.getWidth() && shot.getHeight() == frame.getHeight();
    };

    // A double-click on the title bar, which maximises a window that may.
    x.doubleClick({frame.getCentreX(), frame.getY() + border + 8});
    juce::Thread::sleep(700);
    auto shot = x.screenshot(window);
    keep(shot, "after-title-double-click.png");
    EXPECT_EQ(x.boundsOnScreen(window), frame) << "a double-click on the title changed the size";
    EXPECT_TRUE(showsTheEditor(shot));

    // Another client makes the window 1000 x 900: it comes back to its size.
    x.resize(window, 1000, 900);
    const bool restored =
        waitFor([&] { return x.boundsOnScreen(window).withZeroOrigin() == frame.withZeroOrigin(); },
                viewTimeout);
    juce::Thread::sleep(300); // one repaint after the size came back
    shot = x.screenshot(window);
    keep(shot, "after-outside-resize.png");
    EXPECT_TRUE(restored) << "window " << x.boundsOnScreen(window).toString() << ", was "
                          << frame.toString();
    EXPECT_TRUE(showsTheEditor(shot));

    // A Ctrl-click on the cutoff knob opens its MIDI assignment bubble beside it: an opaque
    // body in the display's colour, whatever lies under it.
    const auto knob =
        juce::Point<int>{frame.getX() + origin.x + 150, frame.getY() + origin.y + 440};
    x.key(XK_Control_L, true);
    x.click(knob);
    x.key(XK_Control_L, false);
    juce::Thread::sleep(500);
    shot = x.screenshot(window);
    keep(shot, "midi-bubble-lcd1.png");
    const auto bodyPixel = shot.getPixelAt(origin.x + 195, origin.y + 484);
    EXPECT_TRUE(near(bodyPixel, lcd)) << "the bubble's body is " << bodyPixel.toDisplayString(true);

    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(exitTimeout)) << app.log();
    EXPECT_TRUE(app.exitedCleanly()) << app.describeExit() << "\n" << app.log();
}
