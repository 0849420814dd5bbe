#pragma once

// A window layer without a display: windows are records, every call is kept in the order it
// came, and registration or creation can be made to fail. Tests make host windows with
// makeHostWindow and read what the plug-in did from calls() and windowRecord().

#include "platform/protools/WindowLayer.h"

#include <map>
#include <vector>

class RecordingWindowLayer : public PTWindowLayer
{
public:
    struct WindowRecord
    {
        PTNativeWindow parent = 0;
        std::string className, title;
        uint32_t style = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
        void* userData = nullptr;
        bool shown = false, onTop = false;
    };

    // A top-level host window whose client area is width x height.
    PTNativeWindow makeHostWindow(int32_t width, int32_t height, uint32_t style = 0);

    const std::vector<std::string>& calls() const noexcept { return log; }
    void clearCalls() { log.clear(); }
    const WindowRecord* windowRecord(PTNativeWindow window) const;

    // Failure injection: the next registration answers this code (0: none), creation fails
    // with createFailure as the error code while it is non-zero.
    int32_t registerFailure = 0;
    int32_t createFailure = 0;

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
    void note(const std::string& text);

    std::map<PTNativeWindow, WindowRecord> windows;
    std::map<std::string, PTWindowClass> classes;
    std::vector<std::string> log;
    PTNativeWindow nextHandle = 0x1000;
    int32_t error = 0;
};
