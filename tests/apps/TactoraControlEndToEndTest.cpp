// TactoraControl from outside, under the display the test script provides: its window
// found by title, screenshots with pixel probes, synthetic clicks (XTEST), the simulated
// keyboard through VELMORA_SIMULATED_TACTORA, and SIGTERM. Every wait is bounded.

#include "tests/support/ProcessSupport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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
using EndToEnd::waitFor;

constexpr const char* title = "Wavorium Tactora MIDI Control Center";
constexpr auto startTimeout = 20s;
constexpr auto exitTimeout = 10s;

struct Area
{
    int x, y, width, height;
};

struct WindowInfo
{
    Window id;
    int x, y, width, height;
};

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class XConnection
{
public:
    // Windows come and go while the test looks at them (a splash closing): a window gone
    // between listing and reading is no failure, so X errors are not fatal here.
    XConnection()
        : display(XOpenDisplay(nullptr))
    {
        XSetErrorHandler(ignoreXError);
    }
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isOpen() const { return display != nullptr; }

    // Every mapped window of this name, with its place on the screen.
    std::vector<WindowInfo> windowsNamed(const juce::String& name)
    {
        std::vector<WindowInfo> found;
        collect(DefaultRootWindow(display), name, found);
        return found;
    }

    // The screen's pixels of the area, as 0xRRGGBB.
    std::vector<juce::uint32> grab(int x, int y, int width, int height)
    {
        std::vector<juce::uint32> pixels;
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                pixels.push_back(static_cast<juce::uint32>(XGetPixel(image, col, row)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    void click(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, True, 10);
        XTestFakeButtonEvent(display, 1, False, 30);
        XSync(display, False);
    }

private:
    // The window's title: JUCE sets WM_NAME as UTF8_STRING, which XFetchName does not read.
    juce::String nameOf(Window window)
    {
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024,
                                   False, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data != nullptr)
            {
                const auto name = juce::String::fromUTF8(reinterpret_cast<const char*>(data),
                                                         static_cast<int>(count));
                XFree(data);
                if (name.isNotEmpty())
                    return name;
            }
        }
        return {};
    }

    void collect(Window window, const juce::String& name, std::vector<WindowInfo>& found)
    {
        if (nameOf(window) == name)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes) != 0 &&
                attributes.map_state == IsViewable)
            {
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y,
                                      &child);
                found.push_back({window, x, y, attributes.width, attributes.height});
            }
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count; ++i)
                collect(children[i], name, found);
            if (children != nullptr)
                XFree(children);
        }
    }

    Display* display;
};

// Pixels darker than mid-grey inside an area of the window: text, where there is text.
int darkPixels(XConnection& x, const WindowInfo& w, const Area& area)
{
    int count = 0;
    for (auto p : x.grab(w.x + area.x, w.y + area.y, area.width, area.height))
    {
        const auto r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        count += (r + g + b) < 3 * 0x60 ? 1 : 0;
    }
    return count;
}

// The window's picture, kept beside the build as a test artifact (binary PPM).
void saveScreenshot(XConnection& x, const WindowInfo& w, const juce::String& name)
{
    const char* binary = std::getenv("WAVORIUM_BINARY_DIR");
    const auto folder = juce::File(binary != nullptr && *binary != 0
                                       ? juce::String(binary)
                                       : juce::File::getCurrentWorkingDirectory().getFullPathName())
                            .getChildFile("test-artifacts");
    folder.createDirectory();
    juce::FileOutputStream out(folder.getChildFile(name + ".ppm"));
    if (!out.openedOk())
        return;
    out.setPosition(0);
    out.truncate();
    out << "P6\n" << w.width << " " << w.height << "\n255\n";
    for (auto p : x.grab(w.x, w.y, w.width, w.height))
    {
        out.writeByte(static_cast<char>((p >> 16) & 0xFF));
        out.writeByte(static_cast<char>((p >> 8) & 0xFF));
        out.writeByte(static_cast<char>(p & 0xFF));
    }
}

// The page is on the screen: an unpainted window reads black. Probes the gradient near the
// top and the frame around the picker.
bool pagePainted(XConnection& x, const WindowInfo& w)
{
    const auto top = x.grab(w.x + 330, w.y + 4, 1, 1);
    const auto frame = x.grab(w.x + 14, w.y + 200, 1, 1);
    return top.size() == 1 && frame.size() == 1 && ((top[0] >> 16) & 0xFF) > 0xE0 &&
           frame[0] == 0x69686C;
}

// Text areas of the page's combos (left of their arrow buttons).
const Area channelText{140, 36, 50, 16};
const Area knobModeText{140, 68, 50, 16};
const Area controllerText{404, 68, 180, 16};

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

    std::optional<WindowInfo> waitForWindows(size_t count, ChildProcess& program)
    {
        std::vector<WindowInfo> windows;
        waitFor(
            [&]
            {
                windows = x.windowsNamed(title);
                return windows.size() >= count || !program.isRunning();
            },
            startTimeout);
        if (windows.size() < count)
            return std::nullopt;
        return windows.front();
    }

    void quitWithSigterm(ChildProcess& program)
    {
        program.sendSignal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(exitTimeout)) << "no exit after SIGTERM\n" << program.log();
        EXPECT_TRUE(program.exitedCleanly()) << program.describeExit() << "\n" << program.log();
    }

    XConnection x;
    juce::File logs;
};

TEST_F(TactoraControlEndToEnd, ReadsTheSimulatedKeyboardShowsItsChannelAndPicksAControl)
{
    auto program = start({{"VELMORA_SIMULATED_TACTORA", "1:3"}, {"VELMORA_NONINTERACTIVE", "1"}});
    ASSERT_TRUE(program->started());
    const auto window = waitForWindows(1, *program);
    ASSERT_TRUE(window.has_value()) << program->log();
    EXPECT_EQ(window->width, 682);
    EXPECT_EQ(window->height, 325);

    ASSERT_TRUE(waitFor([&] { return pagePainted(x, *window); }, startTimeout));
    // The channel ("1") and the knob mode ("Absolute") appear once the keyboard is read.
    EXPECT_TRUE(waitFor([&] { return darkPixels(x, *window, channelText) > 5; }, startTimeout));
    saveScreenshot(x, *window, "tactora-control-read");
    EXPECT_GT(darkPixels(x, *window, knobModeText), 20);
    EXPECT_EQ(darkPixels(x, *window, controllerText), 0);

    // Picking "Level" on the picture shows its controller, "7 - Channel Volume".
    x.click(window->x + 16 + 119 + 13, window->y + 144 + 21 + 12);
    EXPECT_TRUE(waitFor([&] { return darkPixels(x, *window, controllerText) > 40; }, 5s));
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
