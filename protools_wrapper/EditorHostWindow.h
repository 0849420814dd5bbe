#pragma once

// The child window that holds the VST build's editor inside the Pro Tools window: placed at
// the bottom of the host window's client area, centred horizontally unless exactly as wide.
// Windows of this kind share one window class, "TemplateLocal", registered while at least
// one of them is attached. Host user-interface thread only.

#include "platform/protools/WindowLayer.h"

#include <cstdint>

class CVST2HostLinker;

class EditorHostWindow
{
public:
    static constexpr const char* kClassName = "TemplateLocal";

    explicit EditorHostWindow(CVST2HostLinker* owner);
    ~EditorHostWindow(); // closes and releases

    // Stores the parent, adds clip-children to its style, registers the class for the
    // first attached window. Throws the system error code (as CDAEError) when registration
    // fails.
    void attach(PTNativeWindow parentWindow);
    // The child window for the editor rectangle; throws the system error code when it
    // cannot be created.
    PTNativeWindow createChild(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Destroys the child window; release then clears the handles and, for the last attached
    // window, unregisters the class.
    void close();
    void release();

    // Attached windows in this process.
    static int32_t liveCount() noexcept;

private:
    PTWindowLayer* layer() const noexcept;

    CVST2HostLinker* owner;
    uintptr_t module = 0;
    PTNativeWindow parent = 0;
    PTNativeWindow child = 0;
    int32_t verticalOffset = 0;
    int32_t parentWidth = 0;
    bool attached = false;
};

// The VST virtual key of a character: '+' add, '-' subtract, '1'..'3' numeric pad 1..3,
// 0 for any other. Nothing is written for a null output.
void VstAsciiToVirtualKey(char character, int32_t* virtualKey) noexcept;
