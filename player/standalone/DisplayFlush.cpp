// Built without the shared precompiled header: the GUI library declares its X11 window
// system, whose display connection is flushed here, only with the X headers included first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "player/standalone/DisplayFlush.h"

void flushDrawingToDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return;
    if (auto* display = windowSystem->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush(display);
    }
#endif
}
