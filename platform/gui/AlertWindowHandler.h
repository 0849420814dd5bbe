#pragma once

// Makes Alert::show() open a JUCE message box in this program or plug-in (and, through
// the exported symbol, in the engine files it loads). Call once at start-up.
//
// A box asked for on the message thread is modal (the caller waits for its button) unless
// modal is false: a plug-in shows every box without waiting, since a modal loop on its
// message thread would run its host's calls (closing the effect among them) inside
// whatever asked for the box.

#include <juce_core/juce_core.h>

void installAlertWindowHandler(bool modal = true);

extern "C" void velmora_platform_show_alert(const char* title, const char* text);

// An information box with one button of the given text, shown without blocking; the
// title and text also go to the standard output, and only there without a display (or
// with VELMORA_NONINTERACTIVE set). Message thread.
void showInformationBox(const juce::String& title, const juce::String& text,
                        const juce::String& buttonText);
