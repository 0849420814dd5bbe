/*
 * Places a child window for an editor inside a host's native window and shares one window class
 * among such windows. A caller attaches to a parent first, then creates the child, whose style,
 * position and parent depend on what attach stored. A process-wide count of attached windows
 * decides when the class is registered and unregistered. Teardown runs in the opposite order,
 * close before release.
 */
#include "protools_wrapper/EditorHostWindow.h"

#include "platform/protools/HostServices.h"
#include "platform/protools/ProToolsTypes.h"
#include "platform/vst2/VstAbi.h"

#include <atomic>

namespace
{
// Attached windows of the process; the class is registered while it is above 0.
std::atomic<int32_t> attachedWindows{0};
// The module the class was registered under, kept process-wide because the last window to release
// need not be the one that registered it.
uintptr_t classModule = 0;
} // namespace

EditorHostWindow::EditorHostWindow(CVST2HostLinker* linker)
    : owner(linker)
{
}

EditorHostWindow::~EditorHostWindow()
{
    // The child goes first: release may unregister the class, which must have no windows left by
    // then.
    close();
    release();
}

int32_t EditorHostWindow::liveCount() noexcept
{
    return attachedWindows.load();
}

PTWindowLayer* EditorHostWindow::layer() const noexcept
{
    const auto* services = ptHostServices();
    return services != nullptr ? services->windows : nullptr;
}

void EditorHostWindow::attach(PTNativeWindow parentWindow)
{
    auto* windows = layer();
    if (windows == nullptr || parentWindow == 0)
        throw CDAEError(PTError::kBadParameter);
    parent = parentWindow;
    // A style of 0 is left alone, so a failed read cannot replace the parent's style with the clip
    // flag alone.
    if (const uint32_t style = windows->getStyle(parent); style != 0)
        windows->setStyle(parent, style | PTWindowStyle::kClipChildren);
    if (module == 0)
        module = ptHostServices()->hostModule;

    if (attachedWindows.fetch_add(1) == 0)
    {
        PTWindowClass windowClass;
        windowClass.name = kClassName;
        windowClass.module = module;
        windowClass.classStyle = 0;
        windowClass.defaultProcedure = true;
        windowClass.hasIcon = false;
        windowClass.hasCursor = false;
        windowClass.background = kPTButtonFaceColour;
        const int32_t result = windows->registerClass(windowClass);
        // A class that already exists counts as success; any other error undoes the count, so the
        // next attach tries to register again.
        if (result != 0 && result != kPTClassAlreadyExists)
        {
            attachedWindows.fetch_sub(1);
            parent = 0;
            module = 0;
            throw CDAEError(result);
        }
        classModule = module;
    }
    attached = true;
}

PTNativeWindow EditorHostWindow::createChild(int32_t left, int32_t top, int32_t right,
                                             int32_t bottom)
{
    auto* windows = layer();
    if (windows == nullptr || parent == 0)
        throw CDAEError(PTError::kBadParameter);
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    PTClientRect client;
    if (!windows->getClientRect(parent, client))
    {
        const int32_t error = windows->lastError();
        release();
        throw CDAEError(error != 0 ? error : PTError::kSystemError);
    }
    // For a client area 1000 x 600 from 0,0 and an 800 x 400 editor, the offset is 200, x is 100,
    // y is 200 and the height 400.
    verticalOffset = (client.bottom - client.top) - h;
    parentWidth = client.right - client.left;
    const int32_t x = w == parentWidth ? left : (parentWidth - w) / 2;
    const int32_t y = client.top + verticalOffset;
    const int32_t height = client.bottom - verticalOffset;

    child = windows->createChildWindow(kClassName, "Window",
                                       PTWindowStyle::kChild | PTWindowStyle::kVisible |
                                           PTWindowStyle::kClipChildren,
                                       x, y, w, height, parent, module);
    if (child == 0)
    {
        // Read before release, whose own window calls could replace the error. After release the
        // parent is gone, so another try needs attach again.
        const int32_t error = windows->lastError();
        release();
        throw CDAEError(error != 0 ? error : PTError::kSystemError);
    }
    windows->setUserData(child, owner);
    windows->showWindow(child);
    windows->updateWindow(child);
    windows->bringWindowToTop(child);
    return child;
}

void EditorHostWindow::close()
{
    if (child != 0)
    {
        if (auto* windows = layer())
            windows->destroyWindow(child);
        child = 0;
    }
}

void EditorHostWindow::release()
{
    if (!attached)
    {
        parent = 0;
        module = 0;
        return;
    }
    attached = false;
    parent = 0;
    module = 0;
    // The loop never takes the count below 0. On success count holds the value before the
    // decrement, so 1 means this was the last attached window.
    int32_t count = attachedWindows.load();
    while (count > 0 && !attachedWindows.compare_exchange_weak(count, count - 1))
    {
    }
    if (count == 1)
        if (auto* windows = layer())
            windows->unregisterClass(kClassName, classModule);
}

void VstAsciiToVirtualKey(char character, int32_t* virtualKey) noexcept
{
    if (virtualKey == nullptr)
        return;
    switch (character)
    {
    case '+':
        *virtualKey = VKEY_ADD;
        break;
    case '-':
        *virtualKey = VKEY_SUBTRACT;
        break;
    case '1':
        *virtualKey = VKEY_NUMPAD1;
        break;
    case '2':
        *virtualKey = VKEY_NUMPAD2;
        break;
    case '3':
        *virtualKey = VKEY_NUMPAD3;
        break;
    default:
        *virtualKey = 0;
        break;
    }
}
