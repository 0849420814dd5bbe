/*
 * Carries out the window layer's calls on one Xlib connection, opened by the constructor and
 * closed by the destructor. X11 keeps the windows themselves, while two maps hold what it has no
 * place for: classes by name, and the style and user data by window. createChildWindow joins them,
 * taking the background from the class table and filing the style under the new window. Without a
 * display, creation, registration and reading a window fail, while styles and user data still work
 * from the map.
 */
#include "platform/protools/X11WindowLayer.h"

#include "platform/protools/HostServices.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
constexpr int32_t kNoDisplayError = 1400;
constexpr int32_t kClassNotFoundError = 1411;

unsigned long pixelOf(Display* d, uint32_t rgb)
{
    // X colours have 16 bits a channel. Multiplying by 257 repeats the byte and so maps the full
    // range: 0xF0 becomes 0xF0F0 and 0xFF becomes 0xFFFF.
    XColor c{};
    c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    // If the colormap cannot supply the colour, the window gets a white background instead of
    // failing.
    if (XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c) == 0)
        return WhitePixel(d, DefaultScreen(d));
    return c.pixel;
}
} // namespace

X11WindowLayer::X11WindowLayer(const char* displayName)
    : display(XOpenDisplay(displayName))
{
}

X11WindowLayer::~X11WindowLayer()
{
    // XCloseDisplay needs an open connection. By default, closing it also makes the server destroy
    // the windows created through it.
    if (display != nullptr)
        XCloseDisplay(display);
}

PTNativeWindow X11WindowLayer::makeHostWindow(int32_t width, int32_t height, uint32_t style)
{
    if (display == nullptr)
        return 0;
    const int screen = DefaultScreen(display);
    const Window w = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, 0, BlackPixel(display, screen));
    XStoreName(display, w, "Pro Tools");
    XMapRaised(display, w);
    sync();
    extras[w].style = style;
    return w;
}

void X11WindowLayer::sync()
{
    if (display == nullptr)
        return;
    // False leaves arrived events in the queue; the loop then takes them off one by one and drops
    // them without acting on them.
    XSync(display, False);
    while (XPending(display) > 0)
    {
        XEvent e;
        XNextEvent(display, &e);
    }
}

int64_t X11WindowLayer::pixel(PTNativeWindow window, int32_t x, int32_t y)
{
    if (display == nullptr)
        return -1;
    // XGetImage needs a mapped window and a pixel that lies inside it and on the screen; otherwise
    // the server raises an X error.
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    const unsigned long p = XGetPixel(image, 0, 0);
    // The image is client memory owned by this call, so it is freed once the pixel value has been
    // read.
    XDestroyImage(image);
    XColor c{};
    c.pixel = p;
    XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &c);
    // Keeping each channel's high byte undoes the scaling in pixelOf: 0xF0F0 becomes 0xF0 again,
    // so a grey of 0x00F0F0F0 reads back unchanged if the display can show it exactly.
    return static_cast<int64_t>(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8));
}

int32_t X11WindowLayer::registerClass(const PTWindowClass& windowClass)
{
    ptRecord("window registerClass %s", windowClass.name.c_str());
    if (display == nullptr)
        return error = kNoDisplayError;
    if (classes.count(windowClass.name) != 0)
        return kPTClassAlreadyExists;
    classes[windowClass.name] = windowClass;
    return 0;
}

bool X11WindowLayer::unregisterClass(const std::string& name, uintptr_t module)
{
    ptRecord("window unregisterClass %s", name.c_str());
    auto it = classes.find(name);
    if (it == classes.end() || it->second.module != module)
        return false;
    // Windows already created keep their background, since its pixel was handed to the server at
    // creation.
    classes.erase(it);
    return true;
}

bool X11WindowLayer::isClassRegistered(const std::string& name) const
{
    return classes.count(name) != 0;
}

uint32_t X11WindowLayer::getStyle(PTNativeWindow window)
{
    auto it = extras.find(window);
    return it != extras.end() ? it->second.style : 0;
}

void X11WindowLayer::setStyle(PTNativeWindow window, uint32_t style)
{
    // Changes only the stored word and sends nothing to the server; setting kVisible here does not
    // map the window. A window not yet in the map gets an entry.
    extras[window].style = style;
}

bool X11WindowLayer::getClientRect(PTNativeWindow window, PTClientRect& rect)
{
    if (display == nullptr)
    {
        error = kNoDisplayError;
        return false;
    }
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0)
        return false;
    // The attributes also hold the position in the parent, which is left out because client
    // coordinates start at 0,0.
    rect = {0, 0, a.width, a.height};
    return true;
}

PTNativeWindow X11WindowLayer::createChildWindow(const std::string& className,
                                                 const std::string& title, uint32_t style,
                                                 int32_t x, int32_t y, int32_t width,
                                                 int32_t height, PTNativeWindow parent,
                                                 uintptr_t /*module*/)
{
    ptRecord("window createChildWindow %s %d,%d %dx%d", className.c_str(), x, y, width, height);
    if (display == nullptr)
    {
        error = kNoDisplayError;
        return 0;
    }
    auto it = classes.find(className);
    // X11 refuses windows of zero size, and a negative size would turn into a huge one in the
    // unsigned casts below.
    if (it == classes.end() || width <= 0 || height <= 0)
    {
        error = kClassNotFoundError;
        return 0;
    }
    const Window w = XCreateSimpleWindow(display, parent, x, y, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, 0,
                                         pixelOf(display, it->second.background));
    XStoreName(display, w, title.c_str());
    // A child created without kVisible stays unmapped until showWindow.
    if ((style & PTWindowStyle::kVisible) != 0)
        XMapWindow(display, w);
    // Waits until the server has handled the creation, so that another connection, such as an
    // editor's, can use the handle as a parent.
    XSync(display, False);
    extras[w].style = style;
    return w;
}

void X11WindowLayer::setUserData(PTNativeWindow window, void* data)
{
    // Only the pointer is kept; what it points to remains the caller's to free.
    extras[window].userData = data;
}

void* X11WindowLayer::getUserData(PTNativeWindow window)
{
    auto it = extras.find(window);
    return it != extras.end() ? it->second.userData : nullptr;
}

void X11WindowLayer::showWindow(PTNativeWindow window)
{
    if (display != nullptr)
        XMapWindow(display, window);
}

void X11WindowLayer::updateWindow(PTNativeWindow /*window*/)
{
    // Sends buffered requests without waiting for the server and causes no repaint by itself.
    if (display != nullptr)
        XFlush(display);
}

void X11WindowLayer::bringWindowToTop(PTNativeWindow window)
{
    if (display != nullptr)
        XRaiseWindow(display, window);
}

bool X11WindowLayer::destroyWindow(PTNativeWindow window)
{
    ptRecord("window destroyWindow");
    if (display == nullptr)
        return false;
    // The server destroys the window's subwindows with it, and the XSync makes sure that has
    // happened before the caller goes on.
    XDestroyWindow(display, window);
    XSync(display, False);
    extras.erase(window);
    return true;
}
