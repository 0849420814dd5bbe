#pragma once

// The few windowing calls a plug-in makes on its host's windows: walking up from a window
// to its parents, reading their outer rectangles, resizing one in place and raising one.
// They stand for the original platform's window calls; on Linux they are Xlib calls on a
// connection of their own.
//
// X11 differences, by design: a top-level window (its parent is the root window, or it
// carries WM_STATE, the mark a window manager leaves on the client windows it frames) has
// no parent here, so a climb stops there as it stops at a top-level window elsewhere;
// windows have no class name (always ""); dialog frames are drawn by the window manager
// outside the client, so their height is 0. A window that has gone (its owner destroyed
// it) answers as no window, never as an X error that ends the process.
//
// Message thread (the plug-in's): one object per user, not shared across threads.

#include <cstdint>
#include <memory>
#include <string>

using NativeWindowId = uintptr_t; // 0 is no window

struct NativeWindowRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const noexcept { return right - left; }
    int32_t height() const noexcept { return bottom - top; }
};

class NativeWindowTree
{
public:
    virtual ~NativeWindowTree() = default;

    // False for 0 or a window that does not exist (any more).
    virtual bool exists(NativeWindowId window) = 0;
    // The parent window; 0 for a top-level window or one that has gone.
    virtual NativeWindowId parentOf(NativeWindowId window) = 0;
    // The window's class name, at most maxChars characters.
    virtual std::string classNameOf(NativeWindowId window, int maxChars) = 0;
    // The outer rectangle in the parent's coordinates (borders included); false when the
    // window has gone.
    virtual bool outerRect(NativeWindowId window, NativeWindowRect& rect) = 0;
    // New width and height (pixels, at least 1); position and stacking stay, the window is
    // not activated.
    virtual void resizeInPlace(NativeWindowId window, int32_t width, int32_t height) = 0;
    // To the top of its siblings, without moving or sizing it.
    virtual void raise(NativeWindowId window) = 0;
    // The height of a dialog window's frame, pixels.
    virtual int32_t dialogFrameHeight() = 0;

    // The system's tree: on Linux an X11 connection to $DISPLAY (a tree that answers "no
    // window" to everything when there is no display).
    static std::unique_ptr<NativeWindowTree> openSystemTree();

    // X reports failed requests (a window that vanished, a property of an atom the server
    // does not know) to one handler per process, and Xlib's default one ends the process. A
    // plug-in's windows must not end its host: when the host left that default in place,
    // this puts in one that ignores errors; a host's own handler stays. Any thread.
    static void keepWindowErrorsFromEndingTheProcess();
    // Puts Xlib's default back if ours is still in place. Call before the code of ours goes
    // away (the plug-in file is unloaded): a handler left behind would point into nothing.
    static void restoreWindowErrorHandling();
};
