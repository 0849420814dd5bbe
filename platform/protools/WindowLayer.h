#pragma once

// The host's window layer as a plug-in sees it: window classes registered by name and
// module, child windows inside a host window, their styles, client rectangles and user data.
// It stands for the operating system's windowing calls of the original platform.
//
// Two implementations: RecordingWindowLayer (no display; windows are records, every call is
// logged, failures can be injected) and X11WindowLayer (real X11 child windows, for hosts
// with a display). All calls come from the host's user-interface thread.

#include <cstdint>
#include <string>

using PTNativeWindow = uintptr_t; // 0 is no window

namespace PTWindowStyle
{
constexpr uint32_t kChild = 0x40000000u;
constexpr uint32_t kVisible = 0x10000000u;
constexpr uint32_t kClipChildren = 0x02000000u;
} // namespace PTWindowStyle

// The system's button-face colour (0x00RRGGBB), the background of classes that ask for it.
constexpr uint32_t kPTButtonFaceColour = 0x00F0F0F0u;

// Results of class registration beside 0 (registered) and system error codes.
constexpr int32_t kPTClassAlreadyExists = 1410;

struct PTWindowClass
{
    std::string name;
    uintptr_t module = 0;
    uint32_t classStyle = 0;
    bool defaultProcedure = true;
    bool hasIcon = false;
    bool hasCursor = false;
    uint32_t background = kPTButtonFaceColour;
};

struct PTClientRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class PTWindowLayer
{
public:
    virtual ~PTWindowLayer() = default;

    // 0 when registered, kPTClassAlreadyExists for a name already registered, else the
    // system error code.
    virtual int32_t registerClass(const PTWindowClass& windowClass) = 0;
    virtual bool unregisterClass(const std::string& name, uintptr_t module) = 0;
    virtual bool isClassRegistered(const std::string& name) const = 0;

    // A window's style word; 0 for a window with none (or no window).
    virtual uint32_t getStyle(PTNativeWindow window) = 0;
    virtual void setStyle(PTNativeWindow window, uint32_t style) = 0;
    virtual bool getClientRect(PTNativeWindow window, PTClientRect& rect) = 0;

    // A child of parent of a registered class; 0 on failure (lastError tells why).
    virtual PTNativeWindow createChildWindow(const std::string& className, const std::string& title,
                                             uint32_t style, int32_t x, int32_t y, int32_t width,
                                             int32_t height, PTNativeWindow parent,
                                             uintptr_t module) = 0;
    virtual void setUserData(PTNativeWindow window, void* data) = 0;
    virtual void* getUserData(PTNativeWindow window) = 0;
    virtual void showWindow(PTNativeWindow window) = 0;
    virtual void updateWindow(PTNativeWindow window) = 0;
    virtual void bringWindowToTop(PTNativeWindow window) = 0;
    virtual bool destroyWindow(PTNativeWindow window) = 0;
    virtual int32_t lastError() const = 0;
};
