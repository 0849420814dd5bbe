#pragma once

// What the window's tests share: running the message loop for a while, so that posted
// updates, timers and repaints happen, and a plain click on a component.

#include <juce_gui_basics/juce_gui_basics.h>

// Runs the message loop of the test's thread for the given milliseconds.
inline void pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// A press of the main mouse at the component's origin, no modifier keys.
inline juce::MouseEvent pressOn(juce::Component& c)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), {}, juce::Time(), 1, false);
}
