#pragma once

// A client of the test display for the program's window tests: finds the program's
// top-level window, takes screenshots, and moves, clicks and types as a user would
// (synthetic X events through the XTEST extension).

#include <juce_graphics/juce_graphics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

namespace EndToEnd
{
constexpr int kContentWidth = 800;

inline int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A mapped window and its place on the screen.
struct ScreenWindow
{
    Window id;
    juce::Rectangle<int> bounds;
};

// A client of the test display: finds the program's top-level window, takes screenshots
// and moves and clicks the pointer as a user would. Windows come and go while the test looks
// at them (a splash closing): a window gone between listing and reading is no failure, so X
// errors are not fatal here.
class TestDisplay
{
public:
    // A virtual display that its last client has just left may be resetting for a moment and
    // refuse the connection: tried again for up to two seconds.
    TestDisplay()
    {
        for (int attempt = 0; attempt < 40 && display == nullptr; ++attempt)
        {
            display = XOpenDisplay(nullptr);
            if (display == nullptr)
                juce::Thread::sleep(50);
        }
        XSetErrorHandler(ignoreXError);
    }
    ~TestDisplay()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool isOpen() const { return display != nullptr; }

    // The top-level windows as "name WxH mapped|unmapped", for a failure's message.
    juce::String describeWindows()
    {
        juce::String out;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count);
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a{};
            XGetWindowAttributes(display, children[i], &a);
            const auto name = nameOf(children[i]);
            out << (name.isNotEmpty() ? name : "-") << " " << a.width << "x" << a.height << " "
                << (a.map_state == IsViewable ? "mapped" : "unmapped") << "\n";
        }
        if (children != nullptr)
            XFree(children);
        return out;
    }

    // The program's main window: the mapped top-level window at least content-wide (its
    // name is a UTF-8 property that XFetchName does not read).
    Window findWindow()
    {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children,
                       &count) == 0)
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable ||
                a.width < kContentWidth)
                continue;
            // The program's only window this wide (the splashes are narrower).
            found = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // Mapped top-level windows narrower than the content: splashes still showing.
    int countNarrowWindows() { return static_cast<int>(narrowWindowBounds().size()); }

    // Where those windows stand on the screen.
    std::vector<juce::Rectangle<int>> narrowWindowBounds()
    {
        std::vector<juce::Rectangle<int>> found;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children,
                       &count) == 0)
            return found;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable &&
                a.width < kContentWidth && a.width > 1)
                found.push_back(boundsOnScreen(children[i]));
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // Another client's resize of a window, as a window manager or a tiling tool gives one.
    void resize(Window w, int width, int height)
    {
        XResizeWindow(display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }

    // Every mapped window of this title, at any depth, with its place on the screen.
    std::vector<ScreenWindow> windowsNamed(const juce::String& name)
    {
        std::vector<ScreenWindow> found;
        collect(DefaultRootWindow(display), name, found);
        return found;
    }

    juce::Rectangle<int> boundsOnScreen(Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(display, w, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    juce::Image screenshot(Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(display, w, &a);
        XImage* x = XGetImage(display, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (x == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, a.width, a.height, false);
        for (int py = 0; py < a.height; ++py)
            for (int px = 0; px < a.width; ++px)
            {
                const unsigned long p = XGetPixel(x, px, py);
                image.setPixelAt(px, py,
                                 juce::Colour(static_cast<juce::uint8>((p >> 16) & 0xff),
                                              static_cast<juce::uint8>((p >> 8) & 0xff),
                                              static_cast<juce::uint8>(p & 0xff)));
            }
        XDestroyImage(x);
        return image;
    }

    // Has the windows under an area of the screen paint it again, as a window that covered
    // it and went would: a small window mapped over it, then destroyed.
    void exposeArea(juce::Rectangle<int> onScreen)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window cover = XCreateWindow(
            display, DefaultRootWindow(display), onScreen.getX(), onScreen.getY(),
            static_cast<unsigned>(onScreen.getWidth()), static_cast<unsigned>(onScreen.getHeight()),
            0, CopyFromParent, InputOutput, nullptr, CWOverrideRedirect, &attributes);
        XMapWindow(display, cover);
        XSync(display, False);
        juce::Thread::sleep(100);
        XDestroyWindow(display, cover);
        XSync(display, False);
    }

    void click(juce::Point<int> onScreen)
    {
        XTestFakeMotionEvent(display, -1, onScreen.x, onScreen.y, CurrentTime);
        XFlush(display);
        juce::Thread::sleep(50);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        juce::Thread::sleep(50);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    void doubleClick(juce::Point<int> onScreen)
    {
        moveTo(onScreen);
        for (int i = 0; i < 2; ++i)
        {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
            juce::Thread::sleep(30);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            juce::Thread::sleep(60);
        }
    }

    void moveTo(juce::Point<int> onScreen)
    {
        XTestFakeMotionEvent(display, -1, onScreen.x, onScreen.y, CurrentTime);
        XFlush(display);
        juce::Thread::sleep(50);
    }
    // The left button pressed or released where the pointer stands.
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
        juce::Thread::sleep(50);
    }
    void key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False,
                          CurrentTime);
        XFlush(display);
        juce::Thread::sleep(50);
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

    void collect(Window window, const juce::String& name, std::vector<ScreenWindow>& found)
    {
        if (nameOf(window) == name)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found.push_back({window, boundsOnScreen(window)});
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

    Display* display = nullptr;
};

inline bool near(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace EndToEnd
