// TactoraControl from outside, under the display the test script provides: its window
// found by title, screenshots with pixel probes, synthetic clicks (XTEST), the simulated
// keyboard through VELMORA_SIMULATED_TACTORA, and SIGTERM. Every wait is bounded.

#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// After the test framework: the X headers define macros (Bool, None) its names would meet.
#include "tests/apps/TestDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using EndToEnd::ChildProcess;
using EndToEnd::environmentWith;
using EndToEnd::ScreenWindow;
using EndToEnd::TestDisplay;
using EndToEnd::waitFor;

constexpr const char* title = "Wavorium Tactora MIDI Control Center";
constexpr auto startTimeout = 20s;
constexpr auto exitTimeout = 10s;

// Pixels darker than mid-grey inside an area of the window: text, where there is text.
int darkPixels(TestDisplay& x, const ScreenWindow& w, juce::Rectangle<int> area)
{
    const auto image = x.screenshot(w.id);
    int count = 0;
    for (int py = area.getY(); py < area.getBottom(); ++py)
        for (int px = area.getX(); px < area.getRight(); ++px)
        {
            const auto p = image.getPixelAt(px, py);
            count += (p.getRed() + p.getGreen() + p.getBlue()) < 3 * 0x60 ? 1 : 0;
        }
    return count;
}

// The window's picture, kept beside the build as a test artifact.
void saveScreenshot(TestDisplay& x, const ScreenWindow& w, const juce::String& name)
{
    const auto folder = buildFolder().getChildFile("test-artifacts");
    folder.createDirectory();
    juce::FileOutputStream out(folder.getChildFile(name + ".png"));
    if (!out.openedOk())
        return;
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(x.screenshot(w.id), out);
}

// The page is on the screen: an unpainted window reads black. Probes the gradient near the
// top and the frame around the picker.
bool pagePainted(TestDisplay& x, const ScreenWindow& w)
{
    const auto image = x.screenshot(w.id);
    return image.isValid() && image.getPixelAt(330, 4).getRed() > 0xE0 &&
           image.getPixelAt(14, 200) == juce::Colour(0x69, 0x68, 0x6C) &&
           image.getPixelAt(330, 327).getRed() > 0xC0; // the page's last row
}

// Text areas of the page's combos (left of their arrow buttons).
const juce::Rectangle<int> channelText{140, 36, 50, 16};
const juce::Rectangle<int> knobModeText{140, 68, 50, 16};
const juce::Rectangle<int> controllerText{404, 68, 180, 16};

class TactoraControlEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(x.isOpen());
        logs = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("tactora-e2e", "", false);
        logs.createDirectory();
    }

    void TearDown() override { logs.deleteRecursively(); }

    std::unique_ptr<ChildProcess> start(const std::map<std::string, std::string>& variables,
                                        int number = 0)
    {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{WAVORIUM_TACTORA_CONTROL}, environmentWith(variables),
            logs.getChildFile("tactora-" + juce::String(number) + ".log"));
    }

    // The first of count windows of the program, once each has taken the program's width.
    // JUCE maps a new window at its default 128 x 128 at the top left of the screen and
    // gives it the program's bounds only at its first paint, a few milliseconds later: a
    // place read before that is not where the window stands, and clicks there miss it.
    std::optional<ScreenWindow> waitForWindows(size_t count, ChildProcess& program)
    {
        std::vector<ScreenWindow> windows;
        const auto placed = [&]
        {
            return std::all_of(windows.begin(), windows.end(),
                               [](const ScreenWindow& w) { return w.bounds.getWidth() == 682; });
        };
        waitFor(
            [&]
            {
                windows = x.windowsNamed(title);
                return (windows.size() >= count && placed()) || !program.isRunning();
            },
            startTimeout);
        if (windows.size() < count || !placed())
            return std::nullopt;
        return windows.front();
    }

    void quitWithSigterm(ChildProcess& program)
    {
        program.sendSignal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << program.log();
        EXPECT_TRUE(program.exitedCleanly()) << program.describeExit() << "\n" << program.log();
    }

    TestDisplay x;
    juce::File logs;
};

TEST_F(TactoraControlEndToEnd, ReadsTheSimulatedKeyboardShowsItsChannelAndPicksAControl)
{
    auto program = start({{"VELMORA_SIMULATED_TACTORA", "1:3"}, {"VELMORA_NONINTERACTIVE", "1"}});
    ASSERT_TRUE(program->started());
    const auto window = waitForWindows(1, *program);
    ASSERT_TRUE(window.has_value()) << program->log();
    EXPECT_EQ(window->bounds.getWidth(), 682);
    EXPECT_EQ(window->bounds.getHeight(), 328);

    ASSERT_TRUE(waitFor([&] { return pagePainted(x, *window); }, startTimeout));
    // The channel ("1") and the knob mode ("Absolute") appear once the keyboard is read.
    EXPECT_TRUE(waitFor([&] { return darkPixels(x, *window, channelText) > 5; }, startTimeout));
    saveScreenshot(x, *window, "tactora-control-read");
    EXPECT_GT(darkPixels(x, *window, knobModeText), 20);
    // The page opens on the LFO rate knob, picked: its controller, "76 - Vibrato Rate".
    EXPECT_TRUE(waitFor([&] { return darkPixels(x, *window, controllerText) > 40; }, 5s));
    const int lfoRateText = darkPixels(x, *window, controllerText);

    // Picking "Level" on the picture shows its controller, "7 - Channel Volume".
    x.click(window->bounds.getPosition() + juce::Point<int>(16 + 119 + 13, 144 + 21 + 12));
    EXPECT_TRUE(waitFor(
        [&]
        {
            const int level = darkPixels(x, *window, controllerText);
            return level > 40 && level != lfoRateText;
        },
        5s));
    saveScreenshot(x, *window, "tactora-control-picked");
    EXPECT_FALSE(program->log().contains("Keyboard Problem")) << program->log();

    quitWithSigterm(*program);
}

TEST_F(TactoraControlEndToEnd, WithoutAKeyboardSaysSoStaysUpAndQuitsOnSigterm)
{
    // A real message box this time; the computer's MIDI ports hold no Tactora.
    auto program = start({{"VELMORA_NONINTERACTIVE", ""}, {"VELMORA_SIMULATED_TACTORA", ""}});
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(waitForWindows(1, *program).has_value()) << program->log();
    ASSERT_TRUE(program->waitForLogText(
        "Keyboard Problem: The keyboard has not been detected. Please correct the problem and "
        "try again.",
        startTimeout))
        << program->log();
    EXPECT_TRUE(waitFor([&] { return !x.windowsNamed("Keyboard Problem").empty(); }, 5s));

    std::this_thread::sleep_for(1s);
    if (const auto boxes = x.windowsNamed("Keyboard Problem"); !boxes.empty())
        saveScreenshot(x, boxes.front(), "tactora-control-no-keyboard");
    ASSERT_TRUE(program->isRunning()) << program->describeExit() << "\n" << program->log();
    EXPECT_EQ(program->log().indexOf("Keyboard Problem"),
              program->log().lastIndexOf("Keyboard Problem"));
    quitWithSigterm(*program);
}

TEST_F(TactoraControlEndToEnd, TwoCopiesRunAtOnce)
{
    auto first = start({{"VELMORA_SIMULATED_TACTORA", "1:1"}, {"VELMORA_NONINTERACTIVE", "1"}}, 1);
    auto second = start({{"VELMORA_SIMULATED_TACTORA", "1:3"}, {"VELMORA_NONINTERACTIVE", "1"}}, 2);
    ASSERT_TRUE(first->started() && second->started());
    EXPECT_TRUE(waitForWindows(2, *second).has_value()) << first->log() << second->log();
    EXPECT_TRUE(first->isRunning()) << first->log();
    EXPECT_TRUE(second->isRunning()) << second->log();
    quitWithSigterm(*first);
    quitWithSigterm(*second);
}
} // namespace
