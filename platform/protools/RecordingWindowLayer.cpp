/*
 * Simulates the window layer in memory: windows live in a map by handle and classes in a map by
 * name. Calls that change something, setUserData and makeHostWindow apart, first go through note,
 * so even a failing attempt is logged; plain queries leave no trace. A child needs a registered
 * class and an existing parent, so a test makes a host window and registers the class before
 * creating one.
 */
#include "platform/protools/RecordingWindowLayer.h"

#include "platform/protools/HostServices.h"

#include <cinttypes>

namespace
{
constexpr int32_t kInvalidWindowError = 1400;
constexpr int32_t kClassNotFoundError = 1411;
} // namespace

void RecordingWindowLayer::note(const std::string& text)
{
    log.push_back(text);
    // The host's record may cut a long text, but the log above keeps it whole.
    ptRecord("window %s", text.c_str());
}

PTNativeWindow RecordingWindowLayer::makeHostWindow(int32_t width, int32_t height, uint32_t style)
{
    // Handles count up from 0x1000 and are not reused, so a destroyed window's handle stays
    // unknown and 0 keeps meaning no window.
    const PTNativeWindow handle = nextHandle++;
    WindowRecord r;
    r.style = style;
    r.width = width;
    r.height = height;
    r.shown = true;
    windows[handle] = r;
    return handle;
}

const RecordingWindowLayer::WindowRecord*
RecordingWindowLayer::windowRecord(PTNativeWindow window) const
{
    auto it = windows.find(window);
    // The pointer leads into the map and holds until that window is destroyed; adding other
    // windows does not move it.
    return it != windows.end() ? &it->second : nullptr;
}

int32_t RecordingWindowLayer::registerClass(const PTWindowClass& windowClass)
{
    note("registerClass " + windowClass.name);
    // The injected failure works once: it is cleared here, so a second attempt with the same class
    // can succeed. It also comes before the duplicate check.
    if (registerFailure != 0)
    {
        error = registerFailure;
        registerFailure = 0;
        return error;
    }
    // The earlier registration stays as it was. Only the return value reports this case; lastError
    // keeps its previous code.
    if (classes.count(windowClass.name) != 0)
        return kPTClassAlreadyExists;
    classes[windowClass.name] = windowClass;
    return 0;
}

bool RecordingWindowLayer::unregisterClass(const std::string& name, uintptr_t module)
{
    note("unregisterClass " + name);
    auto it = classes.find(name);
    // A class can be removed only with the module it was registered with, so one module cannot
    // drop another's class of the same name.
    if (it == classes.end() || it->second.module != module)
        return false;
    classes.erase(it);
    return true;
}

bool RecordingWindowLayer::isClassRegistered(const std::string& name) const
{
    return classes.count(name) != 0;
}

uint32_t RecordingWindowLayer::getStyle(PTNativeWindow window)
{
    auto it = windows.find(window);
    return it != windows.end() ? it->second.style : 0;
}

void RecordingWindowLayer::setStyle(PTNativeWindow window, uint32_t style)
{
    note("setStyle " + std::to_string(style));
    auto it = windows.find(window);
    if (it != windows.end())
        it->second.style = style;
}

bool RecordingWindowLayer::getClientRect(PTNativeWindow window, PTClientRect& rect)
{
    auto it = windows.find(window);
    if (it == windows.end())
    {
        error = kInvalidWindowError;
        return false;
    }
    // Client coordinates start at 0,0 whatever the window's place in its parent, so a 640x480
    // window gives right 640 and bottom 480.
    rect = {0, 0, it->second.width, it->second.height};
    return true;
}

PTNativeWindow RecordingWindowLayer::createChildWindow(const std::string& className,
                                                       const std::string& title, uint32_t style,
                                                       int32_t x, int32_t y, int32_t width,
                                                       int32_t height, PTNativeWindow parent,
                                                       uintptr_t /*module*/)
{
    note("createChildWindow " + className + " " + std::to_string(x) + "," + std::to_string(y) +
         " " + std::to_string(width) + "x" + std::to_string(height));
    // Unlike registerFailure this is not cleared, so each creation fails until the test resets it.
    // It is tested first and so hides a missing class or parent.
    if (createFailure != 0)
    {
        error = createFailure;
        return 0;
    }
    if (classes.count(className) == 0)
    {
        error = kClassNotFoundError;
        return 0;
    }
    if (windows.count(parent) == 0)
    {
        error = kInvalidWindowError;
        return 0;
    }
    const PTNativeWindow handle = nextHandle++;
    WindowRecord r;
    r.parent = parent;
    r.className = className;
    r.title = title;
    r.style = style;
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    // The record's shown flag is still false here, even if the style carries kVisible; showWindow
    // sets it.
    windows[handle] = r;
    return handle;
}

void RecordingWindowLayer::setUserData(PTNativeWindow window, void* data)
{
    auto it = windows.find(window);
    if (it != windows.end())
        it->second.userData = data;
}

void* RecordingWindowLayer::getUserData(PTNativeWindow window)
{
    auto it = windows.find(window);
    return it != windows.end() ? it->second.userData : nullptr;
}

void RecordingWindowLayer::showWindow(PTNativeWindow window)
{
    note("showWindow");
    auto it = windows.find(window);
    if (it != windows.end())
        it->second.shown = true;
}

void RecordingWindowLayer::updateWindow(PTNativeWindow /*window*/)
{
    note("updateWindow");
}

void RecordingWindowLayer::bringWindowToTop(PTNativeWindow window)
{
    note("bringWindowToTop");
    auto it = windows.find(window);
    if (it != windows.end())
        it->second.onTop = true;
}

bool RecordingWindowLayer::destroyWindow(PTNativeWindow window)
{
    note("destroyWindow");
    // Children go with their parent, as the system's windows do.
    for (auto it = windows.begin(); it != windows.end();)
    {
        // erase returns the next iterator, which keeps the loop valid while entries are removed.
        if (it->second.parent == window)
            it = windows.erase(it);
        else
            ++it;
    }
    // The answer depends on the window itself having had a record, not on whether children were
    // removed.
    return windows.erase(window) != 0;
}
