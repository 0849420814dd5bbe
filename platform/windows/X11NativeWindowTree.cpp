#include "platform/windows/NativeWindowTree.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>

namespace
{
// X reports a request on a vanished window through the process's error handler, whose
// default ends the process. Around our own requests a handler of ours counts the error
// instead; the one installed before (the GUI library's) comes back afterwards. Only one
// such section runs at a time in the process.
std::mutex errorSectionMutex;
int errorsSeen = 0;

int countError(Display*, XErrorEvent*)
{
    ++errorsSeen;
    return 0;
}

int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

class ErrorSection
{
public:
    explicit ErrorSection(Display* d)
        : display(d)
        , lock(errorSectionMutex)
    {
        XSync(display, False);
        errorsSeen = 0;
        previous = XSetErrorHandler(&countError);
    }

    ~ErrorSection()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
    }

    // True when no request of the section failed so far (waits for the server's answers).
    bool ok()
    {
        XSync(display, False);
        return errorsSeen == 0;
    }

private:
    Display* display;
    std::lock_guard<std::mutex> lock;
    XErrorHandler previous = nullptr;
};

class X11NativeWindowTree : public NativeWindowTree
{
public:
    X11NativeWindowTree()
        : display(XOpenDisplay(nullptr))
    {
        if (display != nullptr)
            wmState = XInternAtom(display, "WM_STATE", False);
    }

    ~X11NativeWindowTree() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    bool exists(NativeWindowId window) override
    {
        if (display == nullptr || window == 0)
            return false;
        ErrorSection errors(display);
        XWindowAttributes a{};
        return XGetWindowAttributes(display, static_cast<Window>(window), &a) != 0 && errors.ok();
    }

    NativeWindowId parentOf(NativeWindowId window) override
    {
        if (display == nullptr || window == 0)
            return 0;
        ErrorSection errors(display);
        if (isTopLevelClient(static_cast<Window>(window)))
            return 0;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status st =
            XQueryTree(display, static_cast<Window>(window), &root, &parent, &children, &count);
        if (children != nullptr)
            XFree(children);
        if (st == 0 || !errors.ok() || parent == root)
            return 0;
        return parent;
    }

    std::string classNameOf(NativeWindowId, int) override
    {
        return {}; // X11 windows have no class in this sense
    }

    bool outerRect(NativeWindowId window, NativeWindowRect& rect) override
    {
        if (display == nullptr || window == 0)
            return false;
        ErrorSection errors(display);
        Window root = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(display, static_cast<Window>(window), &root, &x, &y, &w, &h, &border,
                         &depth) == 0 ||
            !errors.ok())
            return false;
        const auto b = static_cast<int32_t>(border);
        rect = {x, y, x + static_cast<int32_t>(w) + 2 * b, y + static_cast<int32_t>(h) + 2 * b};
        return true;
    }

    void resizeInPlace(NativeWindowId window, int32_t width, int32_t height) override
    {
        if (display == nullptr || window == 0 || width < 1 || height < 1)
            return;
        ErrorSection errors(display);
        XResizeWindow(display, static_cast<Window>(window), static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    }

    void raise(NativeWindowId window) override
    {
        if (display == nullptr || window == 0)
            return;
        ErrorSection errors(display);
        XRaiseWindow(display, static_cast<Window>(window));
    }

    int32_t dialogFrameHeight() override { return 0; }

private:
    // A window manager marks the client windows it manages with WM_STATE.
    bool isTopLevelClient(Window window)
    {
        if (wmState == 0)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int st = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType,
                                          &type, &format, &items, &after, &data);
        if (data != nullptr)
            XFree(data);
        return st == Success && type != None;
    }

    Display* display = nullptr;
    Atom wmState = 0;
};
} // namespace

std::unique_ptr<NativeWindowTree> NativeWindowTree::openSystemTree()
{
    return std::make_unique<X11NativeWindowTree>();
}

void NativeWindowTree::keepWindowErrorsFromEndingTheProcess()
{
    const std::lock_guard<std::mutex> lock(errorSectionMutex);
    // A null handler puts Xlib's default in place; the next call hands it back, so that it
    // can be told apart from a host's own.
    const XErrorHandler current = XSetErrorHandler(nullptr);
    const XErrorHandler xlibDefault = XSetErrorHandler(current);
    if (current == xlibDefault || current == nullptr)
        XSetErrorHandler(&ignoreError);
}

void NativeWindowTree::restoreWindowErrorHandling()
{
    const std::lock_guard<std::mutex> lock(errorSectionMutex);
    const XErrorHandler current = XSetErrorHandler(nullptr);
    if (current != &ignoreError)
        XSetErrorHandler(current); // someone else's since: theirs stays
}
