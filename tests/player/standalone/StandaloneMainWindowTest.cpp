// The main window with the test filter, under a display, with no audio device
// available (no JACK server answers under the private name, and test machines
// have no sound card).

#include "player/standalone/StandaloneMainWindow.h"
#include "keyboard/StandaloneFlag.h"
#include "platform/gui/DialogLookAndFeel.h"
#include "player/standalone/JUCEHelloWorldApplication.h"
#include "player/standalone/StandaloneAudioPreferences.h"
#include "player/standalone/StandalonePreferences.h"
#include "tests/player/standalone/app/StandaloneTestFilter.h"

#include "tests/player_ui/KeptScreenshots.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// Xlib's macros after everything else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// JUCE installs its forgiving X error handlers only in a standalone program. A bare X server
// (Xvfb without a window manager) lacks atoms such as WM_STATE that JUCE reads from new
// windows, and Xlib's default handler would end the test process; these tests stand in for
// the program, as far as that decision goes, before their first window exists.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

class StandaloneMainWindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { juce::JUCEApplicationBase::createInstance = &noApplication; }

    void SetUp() override
    {
        const auto server = "wavorium-no-server-" + std::to_string(::getpid());
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        Standalone::setIsStandalone(false);
    }

    juce::File prefsFile() const
    {
        return env.playerDataFolder().getChildFile(StandalonePreferences::fileName);
    }

    std::unique_ptr<StandaloneMainWindow> makeWindow()
    {
        return std::make_unique<StandaloneMainWindow>(JUCEHelloWorldApplication::applicationName,
                                                      prefsFile());
    }

    static StandaloneTestFilter& testFilter(StandaloneMainWindow& w)
    {
        auto* f = dynamic_cast<StandaloneTestFilter*>(w.getFilter());
        EXPECT_NE(f, nullptr);
        return *f;
    }

    ScopedTestEnvironment env;
};

struct MenuEntry
{
    int id;
    juce::String text;
};

std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            entries.push_back({it.getItem().itemID, it.getItem().text});
    return entries;
}

// Closes whatever modal window is up once the message loop runs, noting what it
// was.
class ModalCloser : private juce::Timer
{
public:
    ModalCloser() { startTimer(50); }
    juce::String title;
    int contentWidth = 0, contentHeight = 0;
    juce::Image shot; // the dialog as it showed

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr)
            return;
        if (auto* dialog = dynamic_cast<juce::DialogWindow*>(modal))
        {
            title = dialog->getName();
            if (auto* content = dialog->getContentComponent())
            {
                contentWidth = content->getWidth();
                contentHeight = content->getHeight();
            }
            shot = dialog->createComponentSnapshot(dialog->getLocalBounds());
        }
        stopTimer();
        modal->exitModalState(0);
    }
};
} // namespace

TEST(JUCEHelloWorldApplicationNames, AreWavoriumAndItsVersion)
{
    EXPECT_STREQ(JUCEHelloWorldApplication::applicationName, "Wavorium");
    EXPECT_STREQ(JUCEHelloWorldApplication::applicationVersion, "2.5.1");
}

TEST_F(StandaloneMainWindowTest, IsTitledWithTheProductAndHasTheFileMenu)
{
    auto window = makeWindow();
    EXPECT_EQ(window->getName(), "Wavorium");
    ASSERT_NE(window->getMenuBarComponent(), nullptr);
    EXPECT_EQ(window->getMenuBarComponent()->getHeight(), StandaloneMainWindow::menuBarHeight);
    EXPECT_EQ(StandaloneMainWindow::menuBarHeight, 20);
    EXPECT_EQ(window->getMenuBarNames(), juce::StringArray{"File"});

    const auto entries = entriesOf(window->getMenuForIndex(0, "File"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[0].text, "Audio & Midi Preferences...");
    EXPECT_EQ(entries[1].id, 2);
    EXPECT_EQ(entries[1].text, "Options...");
    EXPECT_EQ(entries[2].id, 4);
    EXPECT_EQ(entries[2].text, "Quit");

    // Dark like the player's panels, the bar and the menu it opens (which takes the bar's
    // look), with light text.
    auto& bar = *window->getMenuBarComponent();
    const auto shot = bar.createComponentSnapshot(bar.getLocalBounds());
    EXPECT_LT(shot.getPixelAt(bar.getWidth() - 5, bar.getHeight() / 2).getPerceivedBrightness(),
              0.25f);
    float brightest = 0.0f;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < bar.getHeight(); ++y)
            brightest = juce::jmax(brightest, shot.getPixelAt(x, y).getPerceivedBrightness());
    EXPECT_GT(brightest, 0.6f) << "the title File";
    const auto& look = bar.getLookAndFeel();
    EXPECT_LT(look.findColour(juce::PopupMenu::backgroundColourId).getPerceivedBrightness(), 0.25f);
    EXPECT_GT(look.findColour(juce::PopupMenu::textColourId).getPerceivedBrightness(), 0.6f);
}

TEST_F(StandaloneMainWindowTest, MarksTheProcessStandaloneBeforeTheFilterExists)
{
    auto window = makeWindow();
    EXPECT_TRUE(Standalone::isStandalone());
    EXPECT_TRUE(testFilter(*window).sawStandaloneFlagAtConstruction);
}

TEST_F(StandaloneMainWindowTest, ShowsTheFiltersEditorAsItsActiveEditor)
{
    auto window = makeWindow();
    auto& filter = testFilter(*window);
    ASSERT_NE(window->getEditor(), nullptr);
    EXPECT_EQ(filter.getActiveEditor(), window->getEditor());
    EXPECT_EQ(window->getContentComponent(), window->getEditor());
    EXPECT_EQ(window->getContentComponent()->getWidth(), 320);
    EXPECT_TRUE(window->isVisible());
    // The streamer is the filter's host side.
    EXPECT_EQ(filter.getCallbacks(), window->getDeviceManager().getStreamer());
}

TEST_F(StandaloneMainWindowTest, WithoutAnAudioDeviceKeepsRunningAndSaysWhy)
{
    auto window = makeWindow();
    if (window->getDeviceManager().getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has a sound device: " << window->getAudioDeviceReport();
    EXPECT_TRUE(window->getAudioDeviceReport().startsWith("no audio device opened"))
        << window->getAudioDeviceReport();
    EXPECT_EQ(testFilter(*window).prepares.load(), 0);
}

TEST_F(StandaloneMainWindowTest, ShutdownWritesThePreferencesAndTearsDownInOrder)
{
    auto window = makeWindow();
    window.reset();

    const auto document = juce::parseXML(prefsFile());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasTagName("StandalonePreferences"));
    EXPECT_NE(document->getChildByName("Audio"), nullptr);

    // The editor was no longer the filter's when the filter went away.
    const auto report = StandaloneTestFilter::lastReport();
    EXPECT_TRUE(report.contains("editorActiveAtDestruction=0")) << report;
    EXPECT_TRUE(report.contains("standaloneFlag=1")) << report;
}

TEST_F(StandaloneMainWindowTest, ClosingTheAudioPreferencesAsksForAKeyboardSearch)
{
    auto window = makeWindow();
    auto& filter = testFilter(*window);
    ModalCloser closer;
    window->menuItemSelected(StandaloneMainWindow::audioMidiPreferencesCommand, 0);

    EXPECT_EQ(closer.title, "Audio Preferences");
    EXPECT_EQ(closer.contentWidth, StandaloneAudioPreferences::contentWidth);
    EXPECT_EQ(closer.contentHeight, StandaloneAudioPreferences::contentHeight);
    EXPECT_EQ(filter.keyboardSearches, 1);
    EXPECT_EQ(filter.optionsToggles, 0);
}

// The dialog in the colours the player's display gives the dialogs (here the dark blue
// scheme's), not the library's light grey: its body, its lists and its fields.
TEST_F(StandaloneMainWindowTest, TheAudioPreferencesTakeTheDialogsColours)
{
    const juce::Colour background(8, 24, 40), text(224, 227, 232);
    DialogLookAndFeel::getInstance().setColours(background, text);
    auto window = makeWindow();
    ModalCloser closer;
    window->menuItemSelected(StandaloneMainWindow::audioMidiPreferencesCommand, 0);
    ASSERT_TRUE(closer.shot.isValid());
    keepShot(closer.shot, "audio-preferences-lcd2.png");

    int dark = 0, light = 0, total = 0;
    for (int y = 0; y < closer.shot.getHeight(); y += 3)
        for (int x = 0; x < closer.shot.getWidth(); x += 3)
        {
            const float b = closer.shot.getPixelAt(x, y).getPerceivedBrightness();
            dark += b < 0.25f ? 1 : 0;
            light += b > 0.8f ? 1 : 0;
            ++total;
        }
    EXPECT_GT(dark, total * 8 / 10) << "the dialog is not in the display's background";
    EXPECT_GT(light, 0) << "no text in the display's text colour";
    // Light dialogs again for the other tests.
    DialogLookAndFeel::getInstance().setColours(juce::Colour(0xffededed), juce::Colours::black);
}

// The window keeps its editor's size: no maximise button, and neither a full-screen request
// nor a size given from outside changes it; the editor's own size change still does.
TEST_F(StandaloneMainWindowTest, KeepsItsEditorsSizeAgainstMaximiseAndOutsideResizes)
{
    auto window = makeWindow();
    EXPECT_EQ(window->getMaximiseButton(), nullptr);
    EXPECT_NE(window->getCloseButton(), nullptr);
    EXPECT_FALSE(window->isResizable());
    const auto size = window->getBounds().withZeroOrigin();
    auto* editor = window->getEditor();
    ASSERT_NE(editor, nullptr);

    window->maximiseButtonPressed();
    EXPECT_EQ(window->getBounds().withZeroOrigin(), size);
    window->setFullScreen(true);
    EXPECT_EQ(window->getBounds().withZeroOrigin(), size) << "full screen";
    window->setSize(1000, 900);
    EXPECT_EQ(window->getBounds().withZeroOrigin(), size) << "an outside resize";
    EXPECT_EQ(editor->getWidth(), 320) << "the editor is not stretched";

    editor->setSize(editor->getWidth(), editor->getHeight() - 40);
    EXPECT_EQ(window->getHeight(), size.getHeight() - 40) << "the editor's own change is followed";
}

// The share of a window's pixels, read through a connection of the test's own, that are
// plain black (every fourth pixel of every fourth row); -1 when the window cannot be read.
float blackShareOnTheDisplay(Display* display, Window window)
{
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0 || a.map_state != IsViewable)
        return -1.0f;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1.0f;
    int black = 0, seen = 0;
    for (int y = 0; y < a.height; y += 4)
        for (int x = 0; x < a.width; x += 4, ++seen)
            black += (XGetPixel(image, x, y) & 0xffffff) == 0 ? 1 : 0;
    XDestroyImage(image);
    return seen > 0 ? static_cast<float>(black) / static_cast<float>(seen) : -1.0f;
}

// The first frame reaches the display while the message loop has not run yet (what is left of
// the start keeps it waiting): the window that has just been made is not the unpainted black
// of a mapped window whose drawing still waits in the program's connection. The loop does not
// run during the wait below, so a frame that waits for it never comes.
TEST_F(StandaloneMainWindowTest, ItsFirstFrameReachesTheDisplayBeforeTheMessageLoopRuns)
{
    auto window = makeWindow();
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto id = reinterpret_cast<Window>(peer->getNativeHandle());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    float share = -1.0f;
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    do
    {
        share = blackShareOnTheDisplay(display, id);
        if (share >= 0.0f && share < 0.2f)
            break;
        juce::Thread::sleep(20);
    } while (juce::Time::getMillisecondCounter() < until);
    XCloseDisplay(display);
    EXPECT_GE(share, 0.0f) << "the window is not on the display";
    EXPECT_LT(share, 0.2f) << "the window shows unpainted black";
}

TEST_F(StandaloneMainWindowTest, OptionsTogglesTheFiltersOptionsPage)
{
    auto window = makeWindow();
    auto& filter = testFilter(*window);
    window->menuItemSelected(StandaloneMainWindow::optionsCommand, 0);
    window->menuItemSelected(StandaloneMainWindow::optionsCommand, 0);
    EXPECT_EQ(filter.optionsToggles, 2);
    EXPECT_EQ(filter.keyboardSearches, 0);
}

TEST_F(StandaloneMainWindowTest, QuitWithoutAnApplicationObjectDoesNothing)
{
    auto window = makeWindow();
    window->menuItemSelected(StandaloneMainWindow::quitCommand, 0);
    EXPECT_TRUE(window->isVisible());
}

// Damaged or foreign settings never stop the program; the next shutdown writes
// good ones.
struct BadPrefsCase
{
    const char* name;
    const char* content;
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const BadPrefsCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandaloneMainWindowBadPrefs : public StandaloneMainWindowTest,
                                     public testing::WithParamInterface<BadPrefsCase>
{
};

TEST_P(StandaloneMainWindowBadPrefs, StartsAndRewritesThePreferences)
{
    ASSERT_TRUE(prefsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(prefsFile().replaceWithText(GetParam().content));

    auto window = makeWindow();
    EXPECT_NE(window->getFilter(), nullptr);
    EXPECT_TRUE(window->getAudioDeviceReport().isNotEmpty());
    window.reset();

    const auto document = juce::parseXML(prefsFile());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasTagName("StandalonePreferences"));
}

INSTANTIATE_TEST_SUITE_P(StandaloneMainWindow, StandaloneMainWindowBadPrefs,
                         testing::Values(BadPrefsCase{"empty", ""},
                                         BadPrefsCase{"truncated",
                                                      "<StandalonePreferences><Audio><DEVICESE"},
                                         BadPrefsCase{"foreign", "<WavoriumMidi version=\"1\"/>"},
                                         BadPrefsCase{"garbage", "\x7f\x01 not xml at all"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(StandaloneMainWindowTest, ASavedDeviceThatIsGoneIsKeptForTheNextStart)
{
    ASSERT_TRUE(prefsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(prefsFile().replaceWithText(
        "<StandalonePreferences><Audio><DEVICESETUP deviceType=\"JACK\" "
        "audioOutputDeviceName=\"studio\" audioInputDeviceName=\"\"/></Audio>"
        "</StandalonePreferences>"));

    auto window = makeWindow();
    window.reset();

    const auto state = StandalonePreferences::readDeviceState(prefsFile());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("deviceType"), "JACK");
    EXPECT_EQ(state->getStringAttribute("audioOutputDeviceName"), "studio");
}
