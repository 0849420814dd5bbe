// The tests run on a bare virtual display with no window manager. JUCE's windows name
// window-manager atoms (WM_PROTOCOLS, WM_STATE...) that only exist once some client has
// created them, as a window manager always has. A JUCE application installs an X error
// handler that ignores such errors; a test process does not, and the default handler ends
// the process. This environment does what the application and the window manager would:
// it creates the atoms (keeping its connection open, since the server forgets atoms when
// its last client leaves) and ignores X errors.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class BareDisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        for (const char* name :
             {"WM_PROTOCOLS", "WM_STATE", "WM_CHANGE_STATE", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW"})
            XInternAtom(display, name, False);
        XSync(display, False);
        XSetErrorHandler(ignoreXError);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
    }

private:
    Display* display = nullptr;
};

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new BareDisplayEnvironment());
} // namespace
