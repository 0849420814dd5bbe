#pragma once

// The window layer on an X11 display: child windows are X11 windows inside the host's
// window, so an editor embeds itself in them as in any X11 parent. X11 has no window
// classes: the layer keeps its own table (name, module, background colour) and paints a
// class's background into each window of it. Styles are kept beside the windows.

#include "platform/protools/WindowLayer.h"

#include <map>

class X11WindowLayer : public PTWindowLayer
{
public:
    // Opens its own connection to the display (null: $DISPLAY). isOpen() tells whether it
    // did.
    explicit X11WindowLayer(const char* displayName = nullptr);
    ~X11WindowLayer() override;

    bool isOpen() const noexcept { return display != nullptr; }

    // A mapped top-level window with a client area of width x height, and the style word a
    // host's window carries.
    PTNativeWindow makeHostWindow(int32_t width, int32_t height, uint32_t style = 0);
    // Processes pending events and waits until the server has handled every request.
    void sync();
    // The colour (0x00RRGGBB) of one pixel of a window, read from the server; -1 when the
    // window cannot be read.
    int64_t pixel(PTNativeWindow window, int32_t x, int32_t y);

    int32_t registerClass(const PTWindowClass& windowClass) override;
    bool unregisterClass(const std::string& name, uintptr_t module) override;
    bool isClassRegistered(const std::string& name) const override;
    uint32_t getStyle(PTNativeWindow window) override;
    void setStyle(PTNativeWindow window, uint32_t style) override;
    bool getClientRect(PTNativeWindow window, PTClientRect& rect) override;
    PTNativeWindow createChildWindow(const std::string& className, const std::string& title,
                                     uint32_t style, int32_t x, int32_t y, int32_t width,
                                     int32_t height, PTNativeWindow parent,
                                     uintptr_t module) override;
    void setUserData(PTNativeWindow window, void* data) override;
    void* getUserData(PTNativeWindow window) override;
    void showWindow(PTNativeWindow window) override;
    void updateWindow(PTNativeWindow window) override;
    void bringWindowToTop(PTNativeWindow window) override;
    bool destroyWindow(PTNativeWindow window) override;
    int32_t lastError() const override { return error; }

private:
    struct Extra
    {
        uint32_t style = 0;
        void* userData = nullptr;
    };

    struct _XDisplay* display = nullptr;
    std::map<std::string, PTWindowClass> classes;
    std::map<PTNativeWindow, Extra> extras;
    int32_t error = 0;
};
