/*
 * Plays the part of a host for a plug-in's editor on an X11 display and prints what it observes to
 * stdout as short "key: value" lines. runEditorMode drives the run: it starts the plug-in, asks
 * for the editor's size, opens the editor in a window of its own, clicks, stretches or just idles,
 * then closes it and may repeat opening and closing. An EditorSession owns that window and
 * supplies the idle calls the editor lives on. Meanwhile a recorder collects the plug-in's idle
 * requests through the host's listener, and a watcher thread polls the screen for the splash. The
 * recorder's listener and the watcher are in place before the plug-in starts, so that early events
 * are caught.
 */
#include "tools/vsthost/VstEditorHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int kIdleIntervalMs = 20;
// Spans about 15 idle intervals, which leaves the plug-in time to make idle calls while the button
// is down.
constexpr int kClickHoldMs = 300;
// A host idle call that the plug-in started while the button was down may arrive a little
// after the release.
constexpr double kReleaseGraceMs = 100.0;
// The splash is recognised by this size alone, so another top-level window of exactly 472x265
// would count as well.
constexpr int kSplashWidth = 472;
constexpr int kSplashHeight = 265;

// Xlib's default handler ends the process on a protocol error. With this one the failing call just
// reports failure or has no effect; Xlib ignores the returned value.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The host idle calls (opcode 3) as they arrive, on the plug-in's message thread.
class IdleRecorder
{
public:
    // Runs on the thread that makes the call, while the session's thread sets the interval and
    // reports, hence the lock.
    void record()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        times.push_back(juce::Time::getMillisecondCounterHiRes());
    }

    // Set once the click is over, so calls are recorded unsorted and only report() decides which
    // fell within the interval.
    void setButtonInterval(double down, double up)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pressed = down;
        released = up;
    }

    void report()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        int withoutButton = 0;
        double closest = -1.0;
        for (size_t i = 0; i < times.size(); ++i)
        {
            // With the button down at 1000 and up at 1300, a call at 1390 still belongs to the
            // click and one at 1401 does not. Without a click, pressed stays at -1 and each call
            // counts as made without the button.
            if (pressed < 0.0 || times[i] < pressed || times[i] > released + kReleaseGraceMs)
                ++withoutButton;
            // The gap needs two calls; with fewer, -1.0 is printed.
            if (i > 0 && (closest < 0.0 || times[i] - times[i - 1] < closest))
                closest = times[i] - times[i - 1];
        }
        std::printf("host idle calls: %zu\n", times.size());
        std::printf("host idle without button: %d\n", withoutButton);
        std::printf("host idle closest gap ms: %.1f\n", closest);
    }

private:
    std::mutex mutex;
    std::vector<double> times;
    double pressed = -1.0;
    double released = -1.0;
};

// Watches the screen for the plug-in's splash window on a connection of its own.
class SplashWatcher
{
public:
    SplashWatcher()
        : thread([this] { run(); })
    {
    }

    ~SplashWatcher() { stop(); }

    // May be called twice, here by runEditorMode and again by the destructor: after the join the
    // thread is no longer joinable. Joining first makes the answer of wasSeen() final.
    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }

    bool wasSeen() const noexcept { return seen; }

private:
    void run()
    {
        // A separate connection keeps this thread from sharing Xlib state with the session. If it
        // cannot be opened, the splash is simply reported as not seen.
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
            return;
        while (!done && !seen)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // Only direct children of the root are looked at. A window may vanish between this
            // list and the attribute query, which then fails and is skipped, provided ignoreXError
            // is already installed.
            if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0)
            {
                for (unsigned int i = 0; i < count; ++i)
                {
                    XWindowAttributes a{};
                    if (XGetWindowAttributes(d, children[i], &a) != 0 &&
                        a.map_state == IsViewable && a.width == kSplashWidth &&
                        a.height == kSplashHeight)
                        seen = true;
                }
                if (children != nullptr)
                    XFree(children);
            }
            // A splash shown for less than this pause can be missed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XCloseDisplay(d);
    }

    // Both flags must stay declared before the thread: members are initialised in this order, and
    // run() reads the flags as soon as the thread starts.
    std::atomic<bool> done{false};
    std::atomic<bool> seen{false};
    std::thread thread;
};

// Borrows the host and the display and owns only the host window, so it must be destroyed before
// the display is closed.
class EditorSession
{
public:
    EditorSession(VstPluginHost& h, Display* d)
        : host(h)
        , display(d)
    {
    }

    ~EditorSession()
    {
        // Zero means that no window was made or that forgetHostWindow() has already destroyed it.
        if (hostWindow != 0)
            XDestroyWindow(display, hostWindow);
        XSync(display, False);
    }

    // The host's window, extra pixels wider than the editor (a host's side panel), mapped.
    void makeWindow(int width, int height, int extra)
    {
        extraWidth = extra;
        const int screen = DefaultScreen(display);
        hostWindow = XCreateSimpleWindow(
            display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width + extra),
            static_cast<unsigned>(height), 0, 0, BlackPixel(display, screen));
        XStoreName(display, hostWindow, "vsthost");
        XMapWindow(display, hostWindow);
        // The server must know the window before its id is handed to the plug-in, which may look
        // it up over another connection.
        XSync(display, False);
    }

    Window getHostWindow() const noexcept { return hostWindow; }

    void forgetHostWindow()
    {
        XDestroyWindow(display, hostWindow);
        // Zero makes the later steps skip the window: idleFor() stops resizing, childCount()
        // answers 0, the cycles are left out and the destructor does not destroy it again.
        hostWindow = 0;
        XSync(display, False);
    }

    // Opcode 19 every 20 ms for ms milliseconds; a size the plug-in asked through
    // "sizeWindow" is applied to the host's window, as a host does.
    void idleFor(double ms)
    {
        const double end = juce::Time::getMillisecondCounterHiRes() + ms;
        // The body runs at least once, so even a duration of 0 delivers one idle call.
        do
        {
            host.dispatch(effEditIdle);
            const auto& o = host.getObservations();
            const int w = o.sizeWindowWidth.load(), h = o.sizeWindowHeight.load();
            // The observed size stays set after a request, so it is compared with the last one
            // applied and the window is resized once per new size. A request for 600x400 with 80
            // extra pixels gives a window of 680x400.
            if (w > 0 && h > 0 && (w != appliedWidth || h != appliedHeight) && hostWindow != 0)
            {
                appliedWidth = w;
                appliedHeight = h;
                // The host keeps its own extra width beside the editor.
                std::printf("host window resized: %dx%d\n", w + extraWidth, h);
                XResizeWindow(display, hostWindow, static_cast<unsigned>(w + extraWidth),
                              static_cast<unsigned>(h));
            }
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleIntervalMs));
        } while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    // The host's window and the editor's own window inside it resized from outside, as a
    // host that stretches its plug-in windows does.
    void stretch(int width, int height)
    {
        const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
        XResizeWindow(display, hostWindow, w, h);
        if (const Window editor = firstChild(hostWindow); editor != 0)
            XResizeWindow(display, editor, w, h);
        XSync(display, False);
        std::printf("stretched: %dx%d\n", width, height);
    }

    // Button 1 pressed at (x, y) of the host's window, held, released.
    void click(int x, int y, IdleRecorder& idle)
    {
        // XTest moves the pointer in screen coordinates, and a window manager may have placed the
        // window away from 0, 0, so the point is translated first.
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, hostWindow, DefaultRootWindow(display), x, y, &rx, &ry,
                              &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, CurrentTime);
        XSync(display, False);
        // Gives the editor about 60 ms to take in the pointer's move before the press arrives.
        idleFor(3 * kIdleIntervalMs);
        const double down = juce::Time::getMillisecondCounterHiRes();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        // Idling goes on while the button is held, as the editor would otherwise get no idle calls
        // during the press.
        idleFor(kClickHoldMs);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        // Both ends use the clock that IdleRecorder::record() uses, so the times can be compared
        // directly.
        idle.setButtonInterval(down, juce::Time::getMillisecondCounterHiRes());
        std::printf("clicked: %d %d\n", x, y);
    }

    int childCount(Window w)
    {
        // A missing window and a failed query both count as no children, which is what the
        // printout after a destroyed host window relies on.
        if (w == 0)
            return 0;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        return static_cast<int>(count);
    }

    Window firstChild(Window w)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window first = 0;
        // X lists children from the bottom of the stack upwards, so this is the lowest one; with a
        // single editor window it is the editor.
        if (XQueryTree(display, w, &root, &parent, &children, &count) != 0 && count > 0)
            first = children[0];
        if (children != nullptr)
            XFree(children);
        return first;
    }

    // Every window on the screen, at any depth.
    int windowsBelow(Window w)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &count) == 0)
            return 0;
        // Counts the windows below w without w itself: two children, one of which has three of its
        // own, make 5. A window that vanishes during the walk still counts once, but adds nothing
        // below it.
        int total = static_cast<int>(count);
        for (unsigned int i = 0; i < count; ++i)
            total += windowsBelow(children[i]);
        if (children != nullptr)
            XFree(children);
        return total;
    }

    void printSize(const char* key, Window w)
    {
        XWindowAttributes a{};
        if (w != 0 && XGetWindowAttributes(display, w, &a) != 0)
            std::printf("%s: %dx%d\n", key, a.width, a.height);
        else
            std::printf("%s: none\n", key);
    }

    bool screenshot(const juce::File& file)
    {
        XWindowAttributes a{};
        if (hostWindow == 0 || XGetWindowAttributes(display, hostWindow, &a) == 0)
            return false;
        // The window must be mapped and lie wholly on the screen; otherwise the server refuses,
        // null comes back and the screenshot counts as failed.
        XImage* image = XGetImage(display, hostWindow, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const auto w = static_cast<size_t>(a.width);
        std::vector<unsigned char> rgb(w * static_cast<size_t>(a.height) * 3);
        auto channel = [](unsigned long pixel, unsigned long mask)
        {
            // A zero mask has no lowest set bit, and the loop below would never end.
            if (mask == 0)
                return static_cast<unsigned char>(0);
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            const unsigned long max = mask >> shift;
            // Scales a channel of any width to 0..255. With mask 0xF800, shift is 11 and max is
            // 31, so a field of 16 becomes 16 * 255 / 31 = 131; an 8-bit field comes out
            // unchanged.
            return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
        };
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                const unsigned long p = XGetPixel(image, x, y);
                // Rows are packed without padding: at a width of 100, pixel (5, 2) starts at byte
                // (2 * 100 + 5) * 3 = 615. The row stride given to libpng below must match this.
                unsigned char* out =
                    &rgb[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3];
                out[0] = channel(p, image->red_mask);
                out[1] = channel(p, image->green_mask);
                out[2] = channel(p, image->blue_mask);
            }
        XDestroyImage(image);

        png_image png{};
        // libpng's simplified interface refuses an image whose version is not set; the other
        // fields must start as zero.
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(a.width);
        png.height = static_cast<png_uint_32>(a.height);
        png.format = PNG_FORMAT_RGB;
        const bool written = png_image_write_to_file(&png, file.getFullPathName().toRawUTF8(), 0,
                                                     rgb.data(), a.width * 3, nullptr) != 0;
        png_image_free(&png);
        return written;
    }

private:
    VstPluginHost& host;
    Display* display;
    Window hostWindow = 0;
    int extraWidth = 0;
    // The last size applied on the plug-in's request, without the extra width; 0 until there has
    // been one.
    int appliedWidth = 0;
    int appliedHeight = 0;
};
} // namespace

// Returns 0 when the run went through, and 1 without a display or an editor size, when an open in
// the host's window is not answered with 1, or when a requested screenshot fails. The other
// findings are only printed and do not change the status.
int runEditorMode(VstPluginHost& host, const VstEditorOptions& options)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "vsthost: no X display for the editor\n");
        return 1;
    }
    // A window the plug-in destroys first must not end the host.
    XSetErrorHandler(&ignoreXError);

    IdleRecorder idle;
    host.setCallListener(
        [&idle](VstInt32 opcode, VstInt32, VstIntPtr)
        {
            if (opcode == audioMasterIdle)
                idle.record();
        });

    int status = 0;
    {
        // Created before host.start(), so that a splash shown while the plug-in starts is not
        // missed.
        SplashWatcher splash;
        host.start();

        ERect* rect = nullptr;
        const VstIntPtr rectAnswer = host.dispatch(effEditGetRect, 0, 0, &rect);
        // The plug-in points rect at a structure of its own, which is not freed here. A zero
        // answer or an untouched pointer means there is no editor to show.
        if (rect == nullptr || rectAnswer == 0)
        {
            std::printf("rect: none\n");
            XCloseDisplay(display);
            host.stop();
            return 1;
        }
        std::printf("rect: %d %d %d %d\n", rect->top, rect->left, rect->bottom, rect->right);
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;

        // Opcode 14 with no window, and with a window that has gone.
        std::printf("open without window: %ld\n",
                    static_cast<long>(host.dispatch(effEditOpen, 0, 0, nullptr)));
        {
            const Window gone =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            // The sync makes sure the server has really destroyed the window before the plug-in
            // receives its id. The answer is printed and does not affect the status.
            XDestroyWindow(display, gone);
            XSync(display, False);
            std::printf(
                "open in a window that has gone: %ld\n",
                static_cast<long>(host.dispatch(
                    effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(gone)))));
        }

        EditorSession session(host, display);
        session.makeWindow(width, height, options.windowExtra);
        // The format passes the parent window as a pointer, so the X id itself travels as the
        // pointer's value.
        void* const windowPointer =
            reinterpret_cast<void*>(static_cast<uintptr_t>(session.getHostWindow()));
        // Zero or less still opens once. Higher values open again without a close between, and
        // each of these opens must answer 1.
        for (int i = 0; i < std::max(1, options.opens); ++i)
        {
            const VstIntPtr opened = host.dispatch(effEditOpen, 0, 0, windowPointer);
            std::printf("open: %ld\n", static_cast<long>(opened));
            if (opened != 1)
                status = 1;
        }

        // A click takes precedence over a stretch. The time is split around the action: with 2
        // seconds, 1000 ms pass before it and 1000 ms after, so its effects show in the sizes and
        // the screenshot below.
        if (options.clickAt)
        {
            session.idleFor(options.seconds * 500.0);
            session.click(options.clickX, options.clickY, idle);
            session.idleFor(options.seconds * 500.0);
        }
        else if (options.stretchWidth > 0)
        {
            session.idleFor(options.seconds * 500.0);
            session.stretch(options.stretchWidth, options.stretchHeight);
            session.idleFor(options.seconds * 500.0);
        }
        else
            session.idleFor(options.seconds * 1000.0);
        session.idleFor(3 * kIdleIntervalMs); // a size asked at the very end is applied too

        std::printf("editor windows: %d\n", session.childCount(session.getHostWindow()));
        session.printSize("editor window", session.firstChild(session.getHostWindow()));
        session.printSize("host window", session.getHostWindow());
        const auto& o = host.getObservations();
        std::printf("size window asked: %d %d\n", o.sizeWindowWidth.load(),
                    o.sizeWindowHeight.load());
        // A default-constructed File stands for no screenshot requested.
        if (options.screenshot != juce::File())
        {
            const bool written = session.screenshot(options.screenshot);
            std::printf("screenshot: %s\n", written ? "written" : "failed");
            if (!written)
                status = 1;
        }

        if (options.destroyFirst)
        {
            // Comes before effEditClose on purpose, so that the plug-in has to close an editor
            // whose parent window is already gone.
            session.forgetHostWindow();
            std::printf("host window destroyed first\n");
        }
        std::printf("close: %ld\n", static_cast<long>(host.dispatch(effEditClose)));
        session.idleFor(5 * kIdleIntervalMs);
        std::printf("editor windows after close: %d\n",
                    session.childCount(session.getHostWindow()));

        if (options.cycles > 0 && session.getHostWindow() != 0)
        {
            // Taken with the editor closed, so a larger count after the cycles points to windows
            // left behind.
            const int before = session.windowsBelow(DefaultRootWindow(display));
            int most = 0;
            for (int i = 0; i < options.cycles; ++i)
            {
                if (host.dispatch(effEditOpen, 0, 0, windowPointer) != 1)
                    status = 1;
                session.idleFor(2 * kIdleIntervalMs);
                // Sampled while the editor is open; a peak above the usual count means that
                // windows of an earlier cycle were still there.
                most = std::max(most, session.childCount(session.getHostWindow()));
                host.dispatch(effEditClose);
                session.idleFor(kIdleIntervalMs);
            }
            session.idleFor(5 * kIdleIntervalMs);
            std::printf("cycles: %d, most editor windows: %d\n", options.cycles, most);
            std::printf("windows before cycles: %d, after: %d\n", before,
                        session.windowsBelow(DefaultRootWindow(display)));
        }

        splash.stop();
        std::printf("splash seen: %s\n", splash.wasSeen() ? "472x265" : "no");
    }

    // Reported before host.stop(), so idle calls made during the shutdown are not in the figures.
    idle.report();
    host.stop();
    host.setCallListener(nullptr);
    // The session ended with the block above, so its window was destroyed while the connection was
    // still open.
    XCloseDisplay(display);
    std::fflush(stdout);
    return status;
}
