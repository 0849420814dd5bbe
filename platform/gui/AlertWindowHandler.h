#pragma once

// Makes Alert::show() open a JUCE message box in this program or plug-in (and, through
// the exported symbol, in the engine files it loads). Call once at start-up.
void installAlertWindowHandler();

extern "C" void velmora_platform_show_alert(const char* title, const char* text);
