#pragma once

// User-facing notices ("Alert !", "Keyboard Problem"). Programs with a display show a
// message box; without one (tests, VELMORA_NONINTERACTIVE set) the title and text go to
// the standard output and nothing blocks. Engine files reach the program's message box
// through the exported symbol below, so they need no GUI code of their own.
// Any thread may call show(); off the message thread the box is shown asynchronously.

#include <string>

class Alert
{
public:
    using Handler = void (*)(const char* title, const char* text);

    static void show(const std::string& title, const std::string& text);

    // Installed by the GUI layer of a program or plug-in; null restores the default.
    static void setHandler(Handler handler) noexcept;

    // The plain fallback: "title: text" on the standard output.
    static void print(const char* title, const char* text);
};

// Exported by programs that link the GUI alert layer; looked up at run time.
#define VELMORA_ALERT_SYMBOL "velmora_platform_show_alert"
